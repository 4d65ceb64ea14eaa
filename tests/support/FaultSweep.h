// Sweeps a host failure through an operation: the SDK stand-in fails its first call, then
// its second, and so on, until a run completes without any fault firing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "FMWrapper/FMSim.h"

namespace velcast_test {

// Fails each host call of `run` in turn, until a run sees no fault: a run either completes
// or lets the failure out as std::bad_alloc (code 1), and one that lets it out has deleted
// every host object it made (a fault on a delete is swallowed by the handle, and the run
// completes). Answers how many runs let the failure out; a sweep that has not ended within
// `most` runs fails the test.
inline int SweepPassesOn(const std::function<void()>& run, uint64_t most = 200) {
    int passedOn = 0;
    for (uint64_t k = 1; k < most; ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        uint64_t live = fmsim::LiveObjects();
        uint64_t fired = fmsim::FaultsFired();
        fmsim::FailCall(k, 1);
        bool threw = false;
        try {
            run();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        bool faulted = fmsim::FaultsFired() > fired;
        fmsim::ClearFaults();
        if (threw) {
            ++passedOn;
            EXPECT_EQ(fmsim::LiveObjects(), live);
        }
        if (!faulted) return passedOn;
    }
    ADD_FAILURE() << "the sweep did not end";
    return passedOn;
}

}  // namespace velcast_test

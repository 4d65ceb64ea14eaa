// Sweeps a host failure through an operation: the SDK stand-in fails the operation's first
// host call, then its second, and so on, until a run completes without any fault firing.
// Every run must end in an outcome the operation allows, or let the failure out; every run
// must leave no host object and no Carbon block behind (but the one whose failed delete the
// handles pass over), and the invariant must hold after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "host/Host.h"

namespace velcast_test {

// What one run of a swept operation gave.
struct Outcome {
    bool raised = false;    // the failure left the operation: it threw (the sweep sets this), or the
                            // host reported it (a message that answered false, an evaluation that gave "?")
    std::string value{};    // what the operation gave: a result text, an answer, a reply, ...
    std::string failure{};  // how the host reported a failure that left a message (its LastError)
    bool fired = false;     // set by the sweep: the injected fault was reached
};

// Which failure the sweep injects: code 1 (allocation) and 2 (generic) in turn, or one of them.
enum class Codes { Alternate, Allocation, Generic };

struct Sweep {
    std::string name{};
    // One run. A host failure that it lets out (as std::bad_alloc for code 1, a plain
    // std::exception for code 2) is caught here and counts as raised.
    std::function<Outcome()> operation{};
    // Judges a run that did not raise: the clean run, and every faulted run that went on.
    std::function<bool(const Outcome&)> allowed{};
    // Checked after every run.
    std::function<void()> invariant = [] {};
    Codes codes = Codes::Alternate;
    // Carbon blocks that a run may make for good (the lists of a first initialise in a load).
    uint64_t keptBlocks = 0;
    uint64_t limit = 20000;  // runs after which the sweep counts as endless
    // Where given, counts the faulted runs that went on without raising (a failure passed over).
    uint64_t* passedOver = nullptr;
};

// Failures reported so far in the running test.
inline int FailuresSoFar() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
    return failed;
}

// Runs the sweep and answers how many runs met a fault. It stops at the first run that fails
// (one report per sweep), and fails when no run completes cleanly within `limit` runs.
inline uint64_t RunSweep(const Sweep& sweep) {
    const int failuresBefore = FailuresSoFar();
    for (uint64_t nth = 1; nth <= sweep.limit; ++nth) {
        SCOPED_TRACE(sweep.name + ": failing call " + std::to_string(nth));
        const uint32_t code = sweep.codes == Codes::Allocation ? 1 : sweep.codes == Codes::Generic ? 2 : 2 - nth % 2;
        const uint64_t objects = fmsim::LiveObjects();
        const uint64_t blocks = macsim::LivePtrs();
        fmsim::ClearFaults();
        fmsim::FailCall(nth, code);
        Outcome run;
        try {
            run = sweep.operation();
        } catch (const std::exception& e) {
            run.raised = true;
            EXPECT_EQ(dynamic_cast<const std::bad_alloc*>(&e) != nullptr, code == 1)
                << "code " << code << " left as " << e.what();
        }
        if (!run.failure.empty()) {
            EXPECT_EQ(run.failure.find("bad_alloc") != std::string::npos, code == 1)
                << "code " << code << " reported as " << run.failure;
        }
        run.fired = run.fired || fmsim::FaultsFired() > 0;
        fmsim::ClearFaults();
        if (sweep.passedOver && run.fired && !run.raised) ++*sweep.passedOver;
        if (!run.fired) {
            EXPECT_FALSE(run.raised) << "a failure left a run in which no fault fired";
            EXPECT_TRUE(sweep.allowed(run)) << "clean run: value [" << run.value << "]";
        } else if (!run.raised) {
            EXPECT_TRUE(sweep.allowed(run)) << "the fault neither left the run nor gave an allowed outcome: value ["
                                            << run.value << "]";
        }
        EXPECT_LE(macsim::LivePtrs(), blocks + sweep.keptBlocks);
        // A failure that left the run has deleted everything made on the way; one passed over
        // was a failed delete, whose object stays.
        EXPECT_LE(fmsim::LiveObjects(), objects + (run.fired && !run.raised ? 1 : 0));
        sweep.invariant();
        if (FailuresSoFar() > failuresBefore) return nth;
        if (!run.fired) return nth - 1;
    }
    ADD_FAILURE() << sweep.name << ": no run without a fault in " << sweep.limit << " runs";
    return sweep.limit;
}

// Sweeps `run`, which answers a text, against what a clean run answers first: a run that meets
// a host failure lets it out (or answers `failedAnswer`, where one is given: the failure as the
// host reports it), and a run that goes on (past a failed delete) answers as the clean one.
// Answers how many runs met a fault.
inline uint64_t SweepAgainstClean(const std::string& name, const std::function<std::string()>& run,
                                  Codes codes = Codes::Alternate, const char* failedAnswer = nullptr) {
    const std::string clean = run();
    return RunSweep({
        .name = name,
        .operation =
            [&] {
                Outcome r{.value = run()};
                r.raised = failedAnswer && r.value == failedAnswer;
                return r;
            },
        .allowed = [&](const Outcome& r) { return r.value == clean; },
        .codes = codes,
    });
}

// One initialise message (SDK version 53) as a swept run: raised when a failure left the entry
// point, with the host's report of it; the answer is what the entry point wrote, none then.
inline Outcome InitialiseOutcome(host::Host& host) {
    Outcome r{.raised = !host.Init(53)};
    r.value = std::to_string(host.InitAnswer());
    if (r.raised) {
        r.failure = host.LastError();
        EXPECT_EQ(r.value, "0");  // the host cleared callResult; nothing was written
    }
    return r;
}

}  // namespace velcast_test

// The loader tests' fixture: a stand-in host with the fixture bundle loaded.
#pragma once

#include "support/VelcastTest.h"

namespace velcast_test {

class FixtureTest : public BundleTest {
protected:
    std::string BundlePath() const override { return host::Host::FixtureBundlePath(); }
    // The fixture's log of the messages it got (the get-string message that reads it comes last).
    std::string Log() { return fmsim::ToUtf8(host_.GetString(200)); }
};

}  // namespace velcast_test

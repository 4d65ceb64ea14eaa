// Fixtures for the engine tests that call the access layer, the trigger database and the
// polling pass directly (the system's sources are linked into the engine test program):
// a temporary data folder with the trigger database path, both registries, the constants
// the engine reads, a call record whose environment callback fills from a test context,
// and raw connections of the test's own for setting up and inspecting rows.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "FMWrapper/FMSim.h"
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "engine/SQLiteLayer.h"
#include "engine/TriggerDatabase.h"
#include "support/RawConnection.h"
#include "support/VelcastTest.h"

namespace engine_test {

inline void Assign(fmx::Text* text, const char* bytes) {
    fmx::SdkCall(FM_Text_Assign, text, bytes, static_cast<int32_t>(fmx::kEncoding_Native));
}

inline std::string Utf8(const fmx::Text* text) { return fmsim::ToUtf8(fmsim::TextOf(text)); }

using velcast_test::Raw;

// The engine's state as the initialise message leaves it before the trigger database opens.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        setenv("TZ", "America/New_York", 1);
        tzset();
        if (!gDatabaseList) gDatabaseList = MakeNewList();
        if (!gQueryList) gQueryList = MakeNewList();
        gVars.columnSeparator = 124;
        gVars.rowSeparator = 13;
        Assign(gVars.pidText.get(), "");
        Assign(gVars.trueText.get(), "1");
        Assign(gVars.falseText.get(), "0");
        Assign(gVars.triggerDbPath.get(), DbPath().c_str());
        record_ = ExternCallRecord{};
        record_.currentEnvCallback = &FillFromContext;
        gFMX_ExternCallPtr = &record_;
        fills_ = 0;
    }
    void TearDown() override { fmsim::ClearFaults(); }

    std::string DbPath() const { return data_.path() + "/trigger.sqliteDB"; }
    std::string Pid() const { return std::to_string(getpid()); }

    static int16_t FillFromContext(fmx::ExprEnv* env) {
        ++fills_;
        fmsim::EnvContext context;
        context.fileName = u"Events";
        fmsim::FillEnv(env, context);
        return 0;
    }

    velcast_test::TempDir data_;
    ExternCallRecord record_{};
    static inline int fills_ = 0;
};

// The engine's state with the database file of the test's data folder open under its path.
class OpenDatabaseTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        name_ = DbPath();
        ASSERT_EQ(SQLite_Open(name_.c_str()), 0);
    }
    const char* Name() const { return name_.c_str(); }
    std::string name_;
};

}  // namespace engine_test

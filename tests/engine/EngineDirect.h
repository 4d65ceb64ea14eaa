// Fixtures for the engine tests that call the access layer, the trigger database and the
// polling pass directly (the system's sources are linked into the engine test program):
// a temporary data folder with the trigger database path, both registries, the constants
// the engine reads, a call record whose environment callback fills from a test context,
// and raw connections of the test's own for setting up and inspecting rows.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "engine/SQLiteLayer.h"
#include "engine/TriggerDatabase.h"
#include "support/VelcastTest.h"

namespace engine_test {

inline void Assign(fmx::Text* text, const char* bytes) {
    fmx::SdkCall(FM_Text_Assign, text, bytes, static_cast<int32_t>(fmx::kEncoding_Native));
}

inline std::string Utf8(const fmx::Text* text) { return fmsim::ToUtf8(fmsim::TextOf(text)); }

// Whether the host's calculation engine is in place (it answers "?" for everything before).
inline bool CalcEngineReady() {
    fmx::ExprEnv* env = fmsim::NewEnv();
    const bool ready = fmsim::Evaluate(env, u"1 + 1").value.text == u"2";
    fmsim::DeleteEnv(env);
    return ready;
}

// A raw connection of the test's own on a database file.
class Raw {
public:
    explicit Raw(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~Raw() { sqlite3_close(db_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    sqlite3* db() const { return db_; }
    int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // Every row of the query, cells as text ("NULL" for an SQL NULL) joined by '|'.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (c) row += '|';
                const unsigned char* cell = sqlite3_column_text(statement, c);
                row += cell ? reinterpret_cast<const char*>(cell) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }
    std::string One(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() ? std::string("<none>") : rows.front();
    }

private:
    sqlite3* db_ = nullptr;
};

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

}  // namespace engine_test

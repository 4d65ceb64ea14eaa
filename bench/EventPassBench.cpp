// The event pass per due one-shot trigger (condition "1", action a script start), with the
// trigger log off and on, against the bare SQLite statements that each such row needs on
// the same file: its update, its log row when the log is on, and its delete.
//
// Each iteration puts N due rows into the trigger database (not timed), then times one safe
// idle call that makes a pass (the idle timer is 0, so every call makes one), in processor
// time. The report takes the cost per row from a pass over N rows less a pass over none.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchSupport.h"

namespace {

host::Host* gHost = nullptr;
sqlite3* gDb = nullptr;  // the benchmark's own connection to the trigger database

void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(gDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "?";
        sqlite3_free(message);
        bench::Fail(why + " in " + sql);
    }
}

int64_t Count(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(gDb, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
}

// Inserts `rows` due one-shot triggers for this process; answers the first key.
int64_t InsertDueRows(int64_t rows) {
    if (rows == 0) return 0;
    Exec("begin");
    const std::string insert = "insert into triggers ( toPID, conditionFormula, actionFormula, interval, enabled ) "
                               "values ( " + std::to_string(getpid()) +
                               ", '1', 'Twk_Velcast ( \"Bench\" ; \"Bench\" )', 0, 1 )";
    for (int64_t i = 0; i < rows; ++i) Exec(insert);
    Exec("commit");
    return sqlite3_last_insert_rowid(gDb) - rows + 1;
}

void SetLog(bool on) { bench::Eval(*gHost, std::string("twk_vc_EnableTriggerLog ( ") + (on ? "1" : "0") + " )"); }

void EventPass(benchmark::State& state, bool log) {
    SetLog(log);
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        InsertDueRows(rows);
        gHost->ClearStarts();
        const double start = bench::ThreadSeconds();
        gHost->Idle(0);
        const double end = bench::ThreadSeconds();
        state.SetIterationTime(end - start);
        if (Count("select count(*) from triggers") != 0 || static_cast<int64_t>(gHost->Starts().size()) != rows) {
            state.SkipWithError("the pass did not run every due row");
            Exec("delete from triggers");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    SetLog(false);
}

void EventPass_LogOff(benchmark::State& state) { EventPass(state, false); }
void EventPass_LogOn(benchmark::State& state) { EventPass(state, true); }

// The statements one row needs, run on the benchmark's own connection, for N rows.
void RowStatements(benchmark::State& state, bool log) {
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        const int64_t first = InsertDueRows(rows);
        const double start = bench::ThreadSeconds();
        for (int64_t pk = first; pk < first + rows; ++pk) {
            const std::string key = std::to_string(pk);
            Exec("update triggers set lastRun = datetime('now', 'localtime'), enabled = 0 where PK = " + key);
            if (log)
                Exec("insert into log ( triggerID, message, timestamp ) values ( " + key +
                     ", '0', datetime('now', 'localtime') )");
            Exec("delete from triggers where PK = " + key);
        }
        const double end = bench::ThreadSeconds();
        state.SetIterationTime(end - start);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void Floor_RowStatements_LogOff(benchmark::State& state) { RowStatements(state, false); }
void Floor_RowStatements_LogOn(benchmark::State& state) { RowStatements(state, true); }

}  // namespace

BENCHMARK(Floor_RowStatements_LogOff)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_RowStatements_LogOn)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EventPass_LogOff)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EventPass_LogOn)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::DataFolder data;
    host::Host h;
    bench::LoadAndInit(h);
    gHost = &h;
    h.SetFileName(u"Bench");
    bench::Eval(h, "twk_vc_SetIdleTimer ( 0 )");
    if (sqlite3_open(data.TriggerDb().c_str(), &gDb) != SQLITE_OK) bench::Fail("cannot open the trigger database");
    sqlite3_busy_timeout(gDb, 5000);
    h.Idle(0);  // the first pass, with nothing due

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(gDb);
    h.Shutdown();
    return 0;
}

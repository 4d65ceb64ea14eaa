// The event pass per due one-shot trigger (condition "1", action a script start), with the
// trigger log off and on, against the bare SQLite statements that each such row needs on
// the same file: its update, its log row when the log is on, and its delete; and the cost
// per row of a pass over 1,000 due rows against one over 10.
//
// A pass is one safe idle call (the idle timer is 0, so every call makes one) after N due
// rows were put into the trigger database; it is timed in processor time, and its cost per
// row is that of a pass over N rows less that of a pass over none. The floor's statements run
// in the journal mode the plug-in's connection uses; the report names it for both sides.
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

std::string Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(gDb, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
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

// Times one safe idle call, which makes a pass over whatever is due; false (with the
// benchmark stopped) when the pass left due rows behind or started too few scripts.
bool TimedPass(benchmark::State& state, int64_t rows, double& seconds) {
    InsertDueRows(rows);
    gHost->ClearStarts();
    const double start = bench::ThreadSeconds();
    gHost->Idle(0);
    seconds = bench::ThreadSeconds() - start;
    if (Count("select count(*) from triggers") != 0 || static_cast<int64_t>(gHost->Starts().size()) != rows) {
        state.SkipWithError("the pass did not run every due row");
        Exec("delete from triggers");
        return false;
    }
    return true;
}

// The statements one row needs, run on the benchmark's own connection for `rows` rows.
double TimedRowStatements(int64_t rows, bool log) {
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
    return bench::ThreadSeconds() - start;
}

benchmark::Counter PerRow(double seconds, int64_t rows) {
    return benchmark::Counter(seconds * 1e9 / static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// Each iteration makes an empty pass, a pass over the due rows and runs the floor's statements
// for as many rows, one right after the other, so that all three see the machine alike.
void EventPass(benchmark::State& state, bool log) {
    SetLog(log);
    const int64_t rows = state.range(0);
    double empty = 0, full = 0, floor = 0;
    for (auto _ : state) {
        double e = 0, f = 0;
        if (!TimedPass(state, 0, e) || !TimedPass(state, rows, f)) break;
        empty += e;
        full += f;
        floor += TimedRowStatements(rows, log);
        state.SetIterationTime(f);
    }
    state.counters["pass_per_row_ns"] = PerRow(full - empty, rows);
    state.counters["floor_per_row_ns"] = PerRow(floor, rows);
    SetLog(false);
}

void EventPass_LogOff(benchmark::State& state) { EventPass(state, false); }
void EventPass_LogOn(benchmark::State& state) { EventPass(state, true); }

// The cost per row of a pass over many due rows against one over few, log off.
void EventPass_Linear(benchmark::State& state) {
    const int64_t few = state.range(0), many = state.range(1);
    double empty = 0, fewSeconds = 0, manySeconds = 0;
    for (auto _ : state) {
        double e = 0, f = 0, m = 0;
        if (!TimedPass(state, 0, e) || !TimedPass(state, few, f) || !TimedPass(state, many, m)) break;
        empty += e;
        fewSeconds += f;
        manySeconds += m;
        state.SetIterationTime(m);
    }
    state.counters["few_per_row_ns"] = PerRow(fewSeconds - empty, few);
    state.counters["many_per_row_ns"] = PerRow(manySeconds - empty, many);
}

}  // namespace

BENCHMARK(EventPass_LogOff)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EventPass_LogOn)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EventPass_Linear)->Args({10, 1000})->UseManualTime()->Unit(benchmark::kMillisecond);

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
    // The floor's statements run in the mode of the plug-in's connection: the journal mode its
    // start left the file in, and with the write-ahead log synchronous=NORMAL, as it sets it.
    const std::string journal = Text("PRAGMA journal_mode");
    if (journal == "wal") Exec("PRAGMA synchronous=NORMAL");
    benchmark::AddCustomContext("event_pass_journal_mode", journal);
    const char* const levels[] = {"off", "normal", "full", "extra"};
    const int64_t level = Count("PRAGMA synchronous");
    benchmark::AddCustomContext("floor_journal_mode",
                                journal + ", synchronous " + (level >= 0 && level <= 3 ? levels[level] : "?"));
    h.Idle(0);  // the first pass, with nothing due

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(gDb);
    h.Shutdown();
    return 0;
}

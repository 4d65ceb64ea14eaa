// fmhost over loopback: the client's round trip of a URL request (connect, send the line,
// read the reply, close) with fmhost idling as fast as it can, against the same round trip
// to a minimal server that makes the same socket calls and sends a fixed reply; and the
// resident memory of one fmhost process over 10,000 URL requests and 10,000 trigger runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchSupport.h"

namespace {

// The minimal server: a loop that polls the listening socket without waiting, and serves
// each connection with one accept, one recv, one send of a fixed reply, shutdown and close.
[[noreturn]] void ServeForever(int listener) {
    static const char reply[] = "<html><body><!--0--></body></html>";
    char* buffer = new char[2048]();
    for (;;) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int served = accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK);
        if (served < 0) continue;
        if (recv(served, buffer, 2047, 0) > 0) send(served, reply, sizeof reply - 1, MSG_NOSIGNAL);
        shutdown(served, SHUT_RDWR);
        close(served);
    }
}

class MinimalServer {
public:
    explicit MinimalServer(uint16_t port) {
        int listener = bench::ListenLikeThePlugin(port);
        pid_ = fork();
        if (pid_ < 0) bench::Fail("fork");
        if (pid_ == 0) ServeForever(listener);
        close(listener);
    }
    ~MinimalServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    MinimalServer(const MinimalServer&) = delete;
    void Pause(bool stop) { kill(pid_, stop ? SIGSTOP : SIGCONT); }
    MinimalServer& operator=(const MinimalServer&) = delete;

private:
    pid_t pid_ = -1;
};

// Round trips to the minimal server and to fmhost in alternating blocks, so that both see
// the machine alike; the side not measured is stopped meanwhile, so that the two never
// compete for a processor. Each side's mean wall time goes into a counter.
void RoundTrip(benchmark::State& state) {
    constexpr int kBlock = 500;
    const uint16_t serverPort = bench::FreePort();
    MinimalServer server(serverPort);
    const uint16_t fmhostPort = bench::FreePort();
    bench::Fmhost fmhost(fmhostPort, {});
    if (!bench::WaitForReplies(serverPort, 10) || !bench::WaitForReplies(fmhostPort, 20)) {
        state.SkipWithError("the minimal server or fmhost does not answer");
        return;
    }
    double floor = 0, figure = 0;
    int64_t unanswered = 0, floorUnanswered = 0;
    auto block = [](uint16_t port, int64_t& missing) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            if (!bench::RoundTrip(port)) ++missing;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        kill(fmhost.pid(), SIGSTOP);
        floor += block(serverPort, floorUnanswered);
        kill(fmhost.pid(), SIGCONT);
        server.Pause(true);
        figure += block(fmhostPort, unanswered);
        server.Pause(false);
    }
    const double trips = static_cast<double>(state.iterations()) * kBlock;
    state.counters["floor_ns"] = floor * 1e9 / trips;
    state.counters["fmhost_ns"] = figure * 1e9 / trips;
    state.counters["unanswered"] = static_cast<double>(unanswered);
    state.counters["floor_unanswered"] = static_cast<double>(floorUnanswered);
}

int64_t DueRowsLeft(sqlite3* db, pid_t pid) {
    sqlite3_stmt* statement = nullptr;
    int64_t n = -1;
    const std::string sql = "select count(*) from triggers where toPID = " + std::to_string(pid);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
}

// One batch: `rows` due one-shot triggers for fmhost and as many URL requests, then a wait
// until fmhost has run every row. False when the rows were not run within a minute.
bool Batch(sqlite3* db, pid_t pid, uint16_t port, int rows, int64_t& unanswered) {
    const std::string insert = "insert into triggers ( toPID, conditionFormula, actionFormula, interval, enabled ) "
                               "values ( " + std::to_string(pid) + ", '1', 'Twk_Velcast ( \"Bench\" )', 0, 1 )";
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    for (int i = 0; i < rows; ++i) {
        if (!bench::RoundTrip(port)) ++unanswered;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (DueRowsLeft(db, pid) != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(2000);
    }
    return true;
}

void Memory_Fmhost(benchmark::State& state) {
    constexpr int kRows = 100;
    constexpr int kWarmUpBatches = 10;  // 1,000 requests and 1,000 trigger runs
    constexpr int kBatches = 100;       // 10,000 of each
    const uint16_t port = bench::FreePort();
    bench::DataFolder data;  // a trigger database of its own
    bench::Fmhost fmhost(port, {"eval twk_vc_SetIdleTimer ( 0 )"});
    for (auto _ : state) {
        if (!bench::WaitForReplies(port, 20)) {
            state.SkipWithError("fmhost does not answer");
            return;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(data.TriggerDb().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("no trigger database");
            return;
        }
        sqlite3_busy_timeout(db, 5000);
        int64_t unanswered = 0;
        bool ran = true;
        for (int b = 0; b < kWarmUpBatches && ran; ++b) ran = Batch(db, fmhost.pid(), port, kRows, unanswered);
        const long before = bench::ResidentKiB(fmhost.pid());
        for (int b = 0; b < kBatches && ran; ++b) ran = Batch(db, fmhost.pid(), port, kRows, unanswered);
        const long after = bench::ResidentKiB(fmhost.pid());
        sqlite3_close(db);
        if (!ran) {
            state.SkipWithError("fmhost did not run the triggers");
            return;
        }
        state.counters["rss_before_kib"] = static_cast<double>(before);
        state.counters["rss_after_kib"] = static_cast<double>(after);
        state.counters["growth_kib"] = static_cast<double>(after - before);
        state.counters["unanswered"] = static_cast<double>(unanswered);
    }
}

}  // namespace

// Fixed counts keep the number of loopback connections of one run well within the
// system's port range.
BENCHMARK(RoundTrip)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Memory_Fmhost)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    signal(SIGPIPE, SIG_IGN);
    bench::DataFolder data;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The waiting safe idle call (deadline not come, nothing pending), with the listener open
// and without it, against its floors: one tick reading, and one zero-timeout poll of a
// listening socket plus one tick reading. An empty non-blocking accept is measured beside
// them, as the cost that a poll-less listener would pay on every call.
#include <benchmark/benchmark.h>

#include <Carbon/Carbon.h>

#include "BenchSupport.h"

namespace {

host::Host* gHost = nullptr;
bench::EntryPoint gEntry = nullptr;
uint16_t gPort = 0;

void Floor_TickReading(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TickCount());
}

void Floor_PollAndTick(benchmark::State& state) {
    int s = bench::ListenLikeThePlugin(bench::FreePort());
    pollfd p{s, POLLIN, 0};
    for (auto _ : state) {
        p.revents = 0;
        benchmark::DoNotOptimize(poll(&p, 1, 0));
        benchmark::DoNotOptimize(TickCount());
    }
    close(s);
}

void Info_EmptyAccept(benchmark::State& state) {
    int s = bench::ListenLikeThePlugin(bench::FreePort());
    sockaddr_in from{};
    for (auto _ : state) {
        socklen_t len = sizeof from;
        benchmark::DoNotOptimize(accept4(s, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK));
    }
    close(s);
}

// Idle calls of level 0 straight into the entry point, with the deadline far away.
void RunWaitingCalls(benchmark::State& state) {
    host::ExternCallRecord& record = bench::IdleRecord(*gHost, 0);
    const std::string before = bench::Eval(*gHost, "twk_vc_GetCounter ( \"safeidle\" )");
    for (auto _ : state) gEntry(&record);
    // A pass inside the loop would make this a different figure.
    if (bench::Eval(*gHost, "twk_vc_GetCounter ( \"safeidle\" )") != before)
        state.SkipWithError("an idle pass ran during the waiting calls");
}

void WaitingSafeIdle_NoListener(benchmark::State& state) {
    bench::Eval(*gHost, "twk_vc_SetListeningPort ( 0 )");
    RunWaitingCalls(state);
}

void WaitingSafeIdle_Listener(benchmark::State& state) {
    bench::Eval(*gHost, "twk_vc_SetListeningPort ( " + std::to_string(gPort) + " )");
    RunWaitingCalls(state);
    bench::Eval(*gHost, "twk_vc_SetListeningPort ( 0 )");
}

}  // namespace

BENCHMARK(Floor_TickReading);
BENCHMARK(Floor_PollAndTick);
BENCHMARK(Info_EmptyAccept);
BENCHMARK(WaitingSafeIdle_NoListener);
BENCHMARK(WaitingSafeIdle_Listener);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::DataFolder data;
    host::Host h;
    bench::LoadAndInit(h);
    gHost = &h;
    gEntry = bench::BundleEntryPoint();
    gPort = bench::FreePort();
    // A day between passes: after the first pass below, every idle call waits.
    bench::Eval(h, "twk_vc_SetIdleTimer ( 86400 )");
    h.Idle(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    h.Shutdown();
    return 0;
}

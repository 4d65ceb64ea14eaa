// Figures for information, without a goal: the URL calculation's evaluation alone, the socket
// calls of one request, and the whole of one request served inside the plug-in.
//
// The bundle, loaded in the stand-in host, has registered the functions that the URL
// calculation calls; the calculation itself comes from the system's own start-up (its
// sources are linked into this program, as the bundle exports only its entry point), with a
// request line placed into it as the listener places one. The socket figure is what the
// listener's socket calls cost for one request on loopback: a readiness poll, accept, recv,
// send, shutdown, close.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "core/ExternCallRecord.h"
#include "core/FMXHandles.h"
#include "core/GlobalVars.h"
#include "engine/Startup.h"

namespace {

host::Host* gHost = nullptr;
fmx::Text* gCalculation = nullptr;  // the URL calculation with the request line in place

CurrentEnvCallback HostEnvCallback() {
    return reinterpret_cast<const ::ExternCallRecord*>(&gHost->Record())->currentEnvCallback;
}

void UrlEvaluation(benchmark::State& state) {
    fmx::ExprEnvAutoPtr env;
    fmx::DataAutoPtr value;
    CurrentEnvCallback fill = HostEnvCallback();
    fill(env.get());
    fmx::SdkCall(FM_ExprEnv_Evaluate, static_cast<const fmx::ExprEnv*>(env.get()),
                 static_cast<const fmx::Text*>(gCalculation), value.get());
    const bool started = gHost->Starts().size() == 1 && gHost->Starts()[0].script == u"Bench";
    gHost->ClearStarts();
    if (!started) state.SkipWithError("the URL calculation started no script");
    int64_t n = 0;
    for (auto _ : state) {
        fill(env.get());
        fmx::SdkCall(FM_ExprEnv_Evaluate, static_cast<const fmx::ExprEnv*>(env.get()),
                     static_cast<const fmx::Text*>(gCalculation), value.get());
        if ((++n & 1023) == 0) {
            // The host keeps every script start it is asked for; not part of the figure.
            state.PauseTiming();
            gHost->ClearStarts();
            state.ResumeTiming();
        }
    }
    gHost->ClearStarts();
}

void Floor_RequestSocketCalls(benchmark::State& state) {
    const uint16_t port = bench::FreePort();
    const int listener = bench::ListenLikeThePlugin(port);
    static const std::string reply = "<html><body><!--0--></body></html>";
    char* buffer = new char[2048]();
    for (auto _ : state) {
        int client = bench::Connect(port);
        if (client < 0 || send(client, bench::Request().data(), bench::Request().size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("cannot reach the listening socket");
            break;
        }
        pollfd p{listener, POLLIN, 0};
        poll(&p, 1, 1000);

        const double start = bench::ThreadSeconds();
        pollfd pending{listener, POLLIN, 0};
        poll(&pending, 1, 0);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int served = accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK);
        recv(served, buffer, 2047, 0);
        send(served, reply.data(), reply.size(), MSG_NOSIGNAL);
        shutdown(served, SHUT_RDWR);
        close(served);
        const double end = bench::ThreadSeconds();

        bench::ReadReply(client);
        close(client);
        state.SetIterationTime(end - start);
    }
    delete[] buffer;
    close(listener);
}

// The whole of one served request inside the plug-in: the safe idle call that accepts a
// pending connection, reads the line, evaluates the URL calculation and replies.
void Info_ServeOneRequest(benchmark::State& state) {
    const uint16_t port = bench::FreePort();
    bench::Eval(*gHost, "twk_vc_SetListeningPort ( " + std::to_string(port) + " )");
    gHost->ClearStarts();
    for (auto _ : state) {
        int client = bench::Connect(port);
        if (client < 0 || send(client, bench::Request().data(), bench::Request().size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("cannot reach the listener");
            break;
        }
        // The request is on its way at once on loopback; an idle call that finds nothing yet
        // is not counted.
        double spent = 0;
        for (int tries = 0; tries < 1000 && gHost->Starts().empty(); ++tries) {
            const double start = bench::ThreadSeconds();
            gHost->Idle(0);
            spent = bench::ThreadSeconds() - start;
        }
        const bool served = !gHost->Starts().empty();
        gHost->ClearStarts();
        bench::ReadReply(client);
        close(client);
        if (!served) {
            state.SkipWithError("the listener served nothing");
            break;
        }
        state.SetIterationTime(spent);
    }
    bench::Eval(*gHost, "twk_vc_SetListeningPort ( 0 )");
}

}  // namespace

BENCHMARK(Floor_RequestSocketCalls)->UseManualTime();
BENCHMARK(UrlEvaluation);
BENCHMARK(Info_ServeOneRequest)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::DataFolder data;
    host::Host h;
    bench::LoadAndInit(h);
    gHost = &h;
    h.SetFileName(u"Bench");

    bench::Eval(h, "twk_vc_SetIdleTimer ( 86400 )");  // idle calls serve requests and make no pass
    h.Idle(0);
    Startup();  // this program's own copy of the start-up texts
    fmx::TextAutoPtr line;
    fmx::SdkCall(FM_Text_Assign, line.get(), "GET /run?script=Bench&file=Bench HTTP/1.1",
                 static_cast<int32_t>(fmx::kEncoding_Native));
    fmx::TextAutoPtr calculation;
    fmx::SdkCall(FM_Text_AppendText, calculation.get(), static_cast<const fmx::Text*>(gVars.urlRequestCalc.get()),
                 uint32_t{0}, fmx::kTextAll);
    fmx::SdkCall(FM_Text_InsertText, calculation.get(), static_cast<const fmx::Text*>(line.get()), uint32_t{18});
    gCalculation = calculation.get();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    h.Shutdown();
    return 0;
}

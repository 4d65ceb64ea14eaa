// One host process of the multi-process soak (tests/soak/soak.py): loads the Velcast bundle,
// prints {"event":"ready"} and waits for a line on its standard input, so that every process
// of the soak sends the initialise message at the same instant; then sets its one-shot and
// repeating event triggers and sends idle messages for the given time, timing each idle call.
// Prints one JSON line per event (init answer, each set's answer, each script start) and, at
// the end, the wall time of every idle call in microseconds.
//
// Usage: soak_host ONE_SHOT REPEATING SECONDS TIMERS [RETRIES]   (TIMERS: zero or default;
// RETRIES: how often a refused initialise is followed by a shutdown and a new initialise, as a
// user switches the plug-in off and on; 0 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "host/Host.h"

namespace {

using Clock = std::chrono::steady_clock;

void Line(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The texts printed here are keys, numbers and the soak's own script names: no escaping needed.
// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + string at -O3.
std::string Quoted(const std::u16string& text) { return std::string("\"").append(fmsim::ToUtf8(text)).append("\""); }

void Set(host::Host& h, const char* kind, int i, const std::string& calculation) {
    const auto before = Clock::now();
    const fmsim::EvalResult r = h.Eval(calculation);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
    Line(std::string("{\"event\":\"set\",\"kind\":\"") + kind + "\",\"i\":" + std::to_string(i) +
         ",\"text\":" + Quoted(r.value.text) + ",\"code\":" + std::to_string(r.code) +
         ",\"micros\":" + std::to_string(micros) + "}");
}

void PrintStarts(host::Host& h) {
    for (const host::ScriptStart& start : h.Starts())
        Line("{\"event\":\"script\",\"script\":" + Quoted(start.script) +
             ",\"parameter\":" + Quoted(start.parameter ? start.parameter->text : u"") + "}");
    h.ClearStarts();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: soak_host ONE_SHOT REPEATING SECONDS zero|default [RETRIES]\n");
        return 2;
    }
    const int oneShot = std::atoi(argv[1]);
    const int repeating = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const bool zeroTimers = std::string(argv[4]) == "zero";
    const int retries = argc > 5 ? std::atoi(argv[5]) : 0;

    host::Host h;
    std::string error;
    if (!h.Load(host::Host::DefaultBundlePath(), &error)) {
        std::fprintf(stderr, "soak_host: %s\n", error.c_str());
        return 2;
    }
    Line("{\"event\":\"ready\"}");
    char go[16];
    if (!std::fgets(go, sizeof go, stdin)) return 2;

    bool sent = h.Init(53);
    Line("{\"event\":\"init\",\"answer\":" + std::to_string(sent ? h.InitAnswer() : 0) + "}");
    for (int retry = 0; retry < retries && sent && h.InitAnswer() == -2; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sent = h.Shutdown() && h.Init(53);
        Line("{\"event\":\"retry\",\"answer\":" + std::to_string(sent ? h.InitAnswer() : 0) + "}");
    }
    if (!sent || h.InitAnswer() != 53) return 1;
    h.SetFileName(u"Soak");
    if (zeroTimers) {
        for (const char* handler : {"safeidle", "semisafeidle", "unsafeidle"})
            h.Eval(std::string("twk_vc_SetIdleTimer ( 0 ; \"") + handler + "\" )");
    }
    for (int i = 0; i < oneShot; ++i)
        Set(h, "one", i, "twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"one\\\" ; \\\"Soak\\\" ; " +
                             std::to_string(i) + " )\" )");
    for (int i = 0; i < repeating; ++i)
        Set(h, "rep", i, "twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"rep\\\" ; \\\"Soak\\\" ; " +
                             std::to_string(i) + " )\" ; 1 )");
    PrintStarts(h);

    // Idle messages at 100 a second, as fmhost sends them; each one timed on its own.
    std::vector<int64_t> micros;
    const auto period = std::chrono::milliseconds(10);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = Clock::now();
    while (Clock::now() < end) {
        const auto before = Clock::now();
        if (!h.Idle(0)) Line("{\"event\":\"error\",\"text\":" + Quoted(fmsim::FromUtf8(h.LastError())) + "}");
        micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count());
        PrintStarts(h);
        next += period;
        if (next < Clock::now()) next = Clock::now();  // late: carry on from now rather than catch up
        std::this_thread::sleep_until(next);
    }
    std::string list;
    for (int64_t m : micros) list += (list.empty() ? "" : ",") + std::to_string(m);
    Line("{\"event\":\"idle\",\"micros\":[" + list + "]}");
    h.Shutdown();
    Line("{\"event\":\"done\"}");
    return 0;
}

// Load, initialise, work, shut down and unload the bundle, again and again, for the leak run
// (scripts/leaks.sh runs it under valgrind). Prints the live host objects and Carbon blocks
// after each cycle; exits 1 when a step fails.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "host/Host.h"

namespace {

// One round of use for an initialised host. The results of most calls are dropped, as the point is
// to make the bundle allocate. It fails when an idle call fails, when the first trigger returned
// no key, or when the host saw no script start.
bool Work(host::Host& h) {
    auto eval = [&](const std::string& c) { return fmsim::ToUtf8(h.Eval(c).value.text); };
    eval("twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )");
    eval("twk_vc_EnableTriggerLog ( 1 )");
    std::string key = eval("twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"Leak\\\" ; \\\"F\\\" )\" )");
    eval("twk_vc_SetEventTrigger ( 1 ; 2 ; 5 )");
    eval("twk_vc_GetEventTriggerData");
    eval("twk_vc_SetAlarm ( 1 ; \"safeidle\" )");
    eval("twk_vc_SetTriggerEval ( \"Twk_Velcast ( \\\"Alarm\\\" )\" ; \"safeidle\" )");
    eval("twk_vc_SetWindowNameChangeTrigger ( \"W\" ; \"F\" ; \"p\" ; \"pause\" )");
    eval("twk_vc_SetListeningPort ( 0 )");
    eval("Twk_Velcast ( \"S\" ; \"F\" ; \"p\" ; \"resume\" ) & twk_vc_LastErrText & twk_vc_Version ( \"long\" )");
    for (int i = 0; i < 5; ++i) {
        // The name changes on every turn, so the window name trigger set above has something new
        // to notice in each round of idle calls.
        h.Window().windowName = u"Window " + fmsim::FromUtf8(std::to_string(i));
        if (!h.Idle(0) || !h.Idle(1) || !h.Idle(4)) return false;
    }
    eval("twk_vc_ClearEventTriggerData");
    // Without a single script start the bundle would hardly have been exercised, and the printed
    // counts would say little.
    return !key.empty() && !h.Starts().empty();
}

}  // namespace

int main(int argc, char** argv) {
    // With no cycles to run, the program prints nothing and exits with 0.
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 3;       // loads
    const int initialises = argc > 2 ? std::atoi(argv[2]) : 1;  // initialise-shutdown rounds a load
    std::string tmpl = (std::filesystem::temp_directory_path() / "velcast-leaks-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    // Set before the first load, so that code which follows this variable keeps its files in the
    // temporary folder, removed at the end.
    setenv("XDG_DATA_HOME", tmpl.c_str(), 1);
    int status = 0;
    for (int cycle = 1; cycle <= cycles && status == 0; ++cycle) {
        // A new host for each cycle, so no state of the host object carries over to the next load.
        host::Host h;
        std::string error;
        if (!h.Load(host::Host::DefaultBundlePath(), &error)) {
            std::fprintf(stderr, "leak cycles: cycle %d: no load: %s\n", cycle, error.c_str());
            status = 1;
        }
        // After a failed load the status is already 1 and no round runs, but the unload and the
        // printed line below still follow.
        for (int round = 0; round < initialises && status == 0; ++round) {
            // A start counts only if the bundle answers with the number it was given.
            if (!h.Init(53) || h.InitAnswer() != 53) {
                std::fprintf(stderr, "leak cycles: cycle %d: no start: %s\n", cycle, h.LastError().c_str());
                // Shutdown is called only after Work has succeeded; after a failure the loop ends
                // and the unload follows directly.
                status = 1;
            } else if (!Work(h) || !h.Shutdown()) {
                std::fprintf(stderr, "leak cycles: cycle %d: the work failed: %s\n", cycle, h.LastError().c_str());
                status = 1;
            }
        }
        // Comes before the counts are printed, so that they show what outlived the bundle. Numbers
        // that grow from cycle to cycle point to a leak.
        h.Unload();
        std::printf("cycle %d: live host objects %llu, Carbon blocks %llu\n", cycle,
                    static_cast<unsigned long long>(fmsim::LiveObjects()),
                    static_cast<unsigned long long>(macsim::LivePtrs()));
    }
    std::error_code ec;
    // The error code keeps a failed removal from throwing, and the status of the cycles is what
    // the program returns.
    std::filesystem::remove_all(tmpl, ec);
    return status;
}

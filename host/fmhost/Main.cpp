// fmhost: runs a plug-in bundle in the stand-in host.
//   fmhost [--bundle DIR] [--json] [--idle-hz N] [-c COMMAND]... [FILE]
// Runs the -c commands in order, then the lines of FILE, or of standard input when
// neither is given; at the end, or on SIGINT or SIGTERM, sends the shutdown message
// if the bundle is initialised. Exits 0, or 1 when a command failed to parse
// (2 when it could not start: bad options, no bundle, no FILE).
#include <signal.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AlertSim.h"
#include "Commands.h"
#include "Events.h"

namespace {

void OnSignal(int) { fmhost::gStopRequested = 1; }

void InstallSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a read of standard input ends at the signal
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Usage(const char* why) {
    std::fprintf(stderr, "fmhost: %s\nusage: fmhost [--bundle DIR] [--json] [--idle-hz N] [-c COMMAND]... [FILE]\n",
                 why);
    return 2;
}

// Runs the lines of `in` until its end, `quit` or a signal.
void RunLines(fmhost::Session& session, FILE* in) {
    char* line = nullptr;
    size_t capacity = 0;
    while (!session.quit && !fmhost::gStopRequested) {
        errno = 0;
        ssize_t n = getline(&line, &capacity, in);
        if (n < 0) break;
        fmhost::RunCommand(session, std::string(line, static_cast<size_t>(n)));
    }
    std::free(line);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string bundle = host::Host::DefaultBundlePath();
    bool json = false;
    double idleHz = 100;
    std::vector<std::string> commands;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--bundle") {
            const char* v = value("DIR");
            if (!v) return Usage("--bundle needs a folder");
            bundle = v;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--idle-hz") {
            const char* v = value("N");
            char* end = nullptr;
            if (!v) return Usage("--idle-hz needs a number");
            idleHz = std::strtod(v, &end);
            if (*end != '\0' || !(idleHz >= 0) || idleHz > 1e6) return Usage("bad --idle-hz");
        } else if (a == "-c") {
            const char* v = value("COMMAND");
            if (!v) return Usage("-c needs a command");
            commands.push_back(v);
        } else if (a == "-h" || a == "--help") {
            Usage("runs a plug-in bundle in the stand-in host");
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage(("unknown option " + a).c_str());
        } else if (file.empty()) {
            file = a;
        } else {
            return Usage("only one FILE");
        }
    }
    fmhost::SetJsonOutput(json);

    FILE* in = nullptr;
    if (!file.empty()) {
        in = file == "-" ? stdin : std::fopen(file.c_str(), "r");
        if (!in) {
            fmhost::PrintError("cannot open " + file + ": " + std::strerror(errno));
            return 2;
        }
    } else if (commands.empty()) {
        in = stdin;
    }

    InstallSignals();
    host::Host h;
    std::string error;
    if (!h.Load(bundle, &error)) {
        fmhost::PrintError(error);
        return 2;
    }
    h.OnStart([](const host::ScriptStart& start) { fmhost::PrintScript(start); });
    macsim::OnAlertPanel([](const macsim::AlertPanel& panel) {
        fmhost::PrintAlert(panel.style, panel.title, panel.message, panel.buttons, static_cast<int>(panel.answer));
    });

    fmhost::Session session{h};
    session.idleHz = idleHz;
    for (const std::string& c : commands) {
        if (session.quit || fmhost::gStopRequested) break;
        fmhost::RunCommand(session, c);
    }
    if (in && !session.quit && !fmhost::gStopRequested) RunLines(session, in);
    if (in && in != stdin) std::fclose(in);

    fmhost::EndSession(session);
    h.Unload();
    return session.parseFailed ? 1 : 0;
}

// fmhost: runs a plug-in bundle in the stand-in host.
//   fmhost [--bundle DIR] [--json] [--idle-hz N] [-c COMMAND]... [FILE]
// Runs the -c commands in order, then the lines of FILE, or of standard input when
// neither is given; at the end, or on SIGINT or SIGTERM, sends the shutdown message
// if the bundle is initialised. Exits 0, 1 when a command could not be parsed, 2 when it
// could not start (bad options, no bundle, no FILE), 3 when an `expect` did not hold.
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

const char kUsage[] = "usage: fmhost [--bundle DIR] [--json] [--idle-hz N] [-c COMMAND]... [FILE]\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "fmhost: %s\n%s", why.c_str(), kUsage);
    return 2;
}

void Help() {
    std::printf("%s"
                "Runs a plug-in bundle in the stand-in host: the -c commands in order, then the lines of\n"
                "FILE (- for standard input), or of standard input when neither is given. At the end, or\n"
                "on SIGINT (Ctrl-C) or SIGTERM, sends the shutdown message if the bundle is initialised.\n"
                "\n"
                "  --bundle DIR   the bundle folder (default %s)\n"
                "  --json         one JSON object a line for each event\n"
                "  --idle-hz N    idle messages a second of `run` (default 100; 0: as fast as possible)\n"
                "  -c COMMAND     a command to run before FILE\n"
                "\n"
                "Commands, one a line (blank lines and lines starting with # do nothing):\n%s"
                "\n"
                "Exit status: 0; 1 when a command could not be parsed; 2 when fmhost could not start\n"
                "(bad options, no bundle, no FILE); 3 when an expect did not hold.\n",
                kUsage, host::Host::DefaultBundlePath().c_str(), fmhost::kCommandHelp);
}

// Runs the lines of `in` until its end, `quit` or a signal.
void RunLines(fmhost::Session& session, FILE* in) {
    char* line = nullptr;
    size_t capacity = 0;
    while (!fmhost::Stopped(session)) {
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
            Help();
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage("unknown option " + a);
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
        if (fmhost::Stopped(session)) break;
        fmhost::RunCommand(session, c);
    }
    if (in && !fmhost::Stopped(session)) RunLines(session, in);
    if (in && in != stdin) std::fclose(in);

    fmhost::EndSession(session);
    h.Unload();
    return session.checkFailed ? 3 : session.parseFailed ? 1 : 0;
}

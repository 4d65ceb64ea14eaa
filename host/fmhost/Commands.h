// fmhost's commands: one per line, run against the stand-in host.
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include "host/Host.h"

namespace fmhost {

// Set by SIGINT and SIGTERM: the command loop and the waiting commands stop.
extern volatile std::sig_atomic_t gStopRequested;

// The answer of the last `init` or `eval`, which `expect` checks.
struct Answer {
    std::string command;  // "init", or the calculation
    bool init = false;    // an init answer (a decimal number), not a calculation's result
    std::string text;     // the init answer in decimal, or the result's text
    bool given = false;   // false: a failure left the entry point, and `why` holds it
    std::string why;      // what the answer means, when fmhost can tell
};

struct Session {
    host::Host& host;
    double idleHz = 100;       // idle messages per second of `run`; 0: as fast as possible
    bool initialised = false;  // an initialise message was accepted and no shutdown sent since
    bool parseFailed = false;  // a command could not be parsed
    bool checkFailed = false;  // an `expect` did not hold: no further command runs
    bool quit = false;         // `quit` was given
    std::optional<Answer> last{};  // the answer that `expect` checks
};

// Runs one command line (blank lines and lines starting with '#' do nothing; the line's own
// ending, LF or CR LF, is not part of it). A line that cannot be parsed prints an error event
// and sets parseFailed; an `expect` that does not hold prints one and sets checkFailed.
void RunCommand(Session& session, const std::string& line);

// True once the session is to run no further command: `quit`, a failed `expect`, or a signal.
bool Stopped(const Session& session);

// The commands with their arguments, one a line, for the help text.
extern const char* const kCommandHelp;

// Ends the session: the shutdown message when the bundle is initialised.
void EndSession(Session& session);

}  // namespace fmhost

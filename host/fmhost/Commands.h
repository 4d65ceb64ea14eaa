// fmhost's commands: one per line, run against the stand-in host.
#pragma once

#include <csignal>
#include <string>

#include "host/Host.h"

namespace fmhost {

// Set by SIGINT and SIGTERM: the command loop and the waiting commands stop.
extern volatile std::sig_atomic_t gStopRequested;

struct Session {
    host::Host& host;
    double idleHz = 100;       // idle messages per second of `run`; 0: as fast as possible
    bool initialised = false;  // an initialise message was accepted and no shutdown sent since
    bool parseFailed = false;  // a command could not be parsed
    bool quit = false;         // `quit` was given
};

// Runs one command line (blank lines and lines starting with '#' do nothing). A line that
// cannot be parsed prints an error event and sets parseFailed.
void RunCommand(Session& session, const std::string& line);

// Ends the session: the shutdown message when the bundle is initialised.
void EndSession(Session& session);

}  // namespace fmhost

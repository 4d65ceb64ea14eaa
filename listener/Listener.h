// The script URL listener: a non-blocking TCP listener polled from the idle
// handlers; each request line becomes a URL calculation, answered with its result.
#pragma once

#include "core/FMXHandles.h"

// Moves the listener to `port` (0 closes it); answers a status text.
fmx::TextAutoPtr ChangeMacListeningPort(int port);
void CloseListener();
// Accepts and serves at most one pending connection.
void AcceptSocket();

// The script URL listener: a non-blocking TCP listener polled from the idle
// handlers; each request line becomes a URL calculation, answered with its result.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "core/FMXHandles.h"

// The listener's state; all zero at load.
extern uint8_t listening;        // 1 while the listening socket is bound and listening
extern uint32_t serverport;      // the port last set, unchanged; only its low 16 bits are bound
extern int listener;             // the listening socket
extern int acceptedsocket;       // the connection being served
extern sockaddr_in serin;        // the listener's address: IPv4, any interface
extern sockaddr_in serfrom;      // the peer's address, as accept gives it
extern socklen_t fromlen;        // size of serfrom, set before each accept
extern char* servbuffer;         // request bytes of the connection being served; null between connections

// Moves the listener to `port` (0 closes it); answers a status text. The same port while
// listening answers "OK - port not changed" and touches nothing.
fmx::TextAutoPtr ChangeMacListeningPort(int port);
// Opens the listening socket on the low 16 bits of `serverport`; answers "OK" or the failure text.
fmx::TextAutoPtr StartSocketListener();
// Closes the connections waiting for their request line, and the listening socket when one is open.
void CloseListener();
// Serves at most one connection: a waiting one whose line has arrived, else a newly accepted one
// whose line is there; one accepted before its line waits, open, for a later poll (a handful at
// most, each at most a few seconds). Never waits; does nothing while a connection is being served.
// A host failure while serving leaves here after the connection is closed and its buffer released.
void AcceptSocket();
// Evaluates the request line in `servbuffer` as the URL calculation and sends the result to
// `acceptedsocket` inside an HTML comment. Called only by AcceptSocket.
void ProcessAndReply();

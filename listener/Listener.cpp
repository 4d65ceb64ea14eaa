// The script URL listener. A calculation function opens, moves and closes a
// non-blocking IPv4 listening socket; the safe and semi-safe idle handlers poll it,
// and each poll serves at most one connection: the first request line is escaped
// into the myString literal of a copy of the URL calculation, evaluated through
// the host, and the result is sent back inside an HTML comment in one send.
// A connection accepted before its line has arrived waits, open, in a small set
// until its line comes, its peer leaves or its time is up.
#include "listener/Listener.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "core/ModuleGlobals.h"
#include "core/TextConversions.h"
#include "engine/SqlHelpers.h"

uint8_t listening = 0;
uint32_t serverport = 0;
int listener = 0;
int acceptedsocket = 0;
sockaddr_in serin{};
sockaddr_in serfrom{};
socklen_t fromlen = 0;
char* servbuffer = nullptr;

namespace {

// The queue of connections not yet accepted is also what holds those whose first data the
// kernel is still waiting for; a short one lets a few silent clients push the rest past the wait.
constexpr int kBacklog = SOMAXCONN;
constexpr size_t kBufferSize = 2048;       // the request line is at most one byte less
constexpr uint32_t kLiteralPosition = 18;  // the closing quote of myString's literal
// Seconds for which the kernel holds back a connection whose first data has not arrived,
// so that a poll between a client's connect and its send does not close it unanswered.
constexpr int kDeferAcceptSeconds = 3;
// A connection accepted before its first data (where the kernel does not hold it back, or let it
// through early) waits as long, in a set of this many; a full set closes its oldest. One that the
// kernel held for the whole defer time is closed at once.
constexpr uint32_t kWaitTicks = kDeferAcceptSeconds * 60;
constexpr int kWaitingMax = 8;

const char kPortNotChanged[] = "OK - port not changed";
const char kPortClosed[] = "OK - port closed";
const char kStarted[] = "OK";
const char kSocketFailed[] = "StartSocketListener(): socket could not be initialized.";
const char kBindFailed[] =
    "StartSocketListener(): unable to start listening for Velcast URLs.\nThe listening port cannot be initialised.";
const char kReplyHead[] = "<html><body><!--";
const char kReplyTail[] = "--></body></html>";

// The connection being served: on the way out, normal or by a host failure, releases the
// request buffer and shuts down and closes the accepted socket, unless it is to go on waiting.
struct ServedConnection {
    bool keepOpen = false;  // nothing has arrived yet: the connection waits
    ServedConnection() = default;
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;
    ~ServedConnection() {
        delete[] servbuffer;
        servbuffer = nullptr;
        if (keepOpen) return;
        shutdown(acceptedsocket, SHUT_RDWR);
        close(acceptedsocket);
    }
};

struct WaitingConnection {
    int socket;      // accepted, non-blocking, nothing read from it yet
    uint32_t since;  // tick of its accept
};

// The connections waiting for their request line, oldest first; the first `waitingCount` are in use.
WaitingConnection waiting[kWaitingMax];
int waitingCount = 0;

void CloseConnection(int socket) {
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

void AddWaiting(int socket) {
    if (waitingCount == kWaitingMax) {
        CloseConnection(waiting[0].socket);
        std::copy(waiting + 1, waiting + waitingCount, waiting);
        --waitingCount;
    }
    waiting[waitingCount++] = {socket, GetSystemTicks()};
}

// Whether the kernel held `socket` back for the defer time before it handed it over without
// data: its handshake's answer was then sent again, so it has waited its time already.
bool WaitedTheDefer(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    return getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_total_retrans > 0;
}

void CloseWaiting() {
    for (int i = 0; i < waitingCount; ++i) CloseConnection(waiting[i].socket);
    waitingCount = 0;
}

// Ends the request line at its first CR, then at the first LF of what remains.
void CutRequestLine(char* buffer) {
    if (char* cr = std::strchr(buffer, '\r')) *cr = '\0';
    if (char* lf = std::strchr(buffer, '\n')) *lf = '\0';
}

}  // namespace

fmx::TextAutoPtr ChangeMacListeningPort(int port) {
    fmx::TextAutoPtr result;
    // Only a listener that is actually running makes the same port a no-op; after a failed
    // start, or a shutdown, the same port is tried again.
    if (static_cast<uint32_t>(port) == serverport && listening == 1) {
        AssignText(result.get(), kPortNotChanged);
        return result;
    }
    serverport = static_cast<uint32_t>(port);
    CloseListener();
    if (serverport == 0) {
        AssignText(result.get(), kPortClosed);
        return result;
    }
    fmx::TextAutoPtr status = StartSocketListener();
    AppendText(result.get(), status.get());
    return result;
}

fmx::TextAutoPtr StartSocketListener() {
    fmx::TextAutoPtr result;
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener < 0) {
        AssignText(result.get(), kSocketFailed);
        return result;
    }
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
    // Connections this listener closed linger in TIME_WAIT; without this the port could not be
    // bound again for a while. A port on which another socket listens is still refused.
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef TCP_DEFER_ACCEPT
    const int defer = kDeferAcceptSeconds;
    setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
#endif
    std::memset(&serin, 0, sizeof serin);
    serin.sin_family = AF_INET;
    serin.sin_port = htons(static_cast<uint16_t>(serverport & 0xFFFFu));
    serin.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&serin), sizeof serin) < 0 ||
        listen(listener, kBacklog) < 0) {
        close(listener);
        AssignText(result.get(), kBindFailed);
        return result;
    }
    // Recorded before the status text is made, so that a host failure there leaves no socket
    // listening that CloseListener does not know of.
    listening = 1;
    AssignText(result.get(), kStarted);
    return result;
}

void CloseListener() {
    CloseWaiting();
    if (listening != 1) return;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    listening = 0;
}

namespace {

// Reads what has arrived on `acceptedsocket` and serves it as the request. When nothing has
// arrived yet and `mayWait`, the connection is left open and the answer is false; otherwise
// it is closed on the way out, served or not, and the answer is true.
bool ServeAccepted(bool mayWait) {
    ServedConnection connection;
    servbuffer = new char[kBufferSize]();
    const ssize_t got = recv(acceptedsocket, servbuffer, kBufferSize - 1, 0);
    if (got < 0 && mayWait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        connection.keepOpen = true;
        return false;
    }
    if (got <= 0) return true;
    CutRequestLine(servbuffer);
    ProcessAndReply();
    return true;
}

// Takes the waiting connections as `polled` found them: the oldest one that can be read (its
// line, or its peer's close or reset, has arrived) is served, and the answer is true; on the
// way, those that have waited their time without a byte are closed unanswered.
bool ServeWaiting(const pollfd* polled) {
    const uint32_t now = GetSystemTicks();
    int ready = -1;
    int kept = 0;
    for (int i = 0; i < waitingCount; ++i) {
        const WaitingConnection c = waiting[i];
        if (ready < 0 && polled[i].revents != 0)
            ready = c.socket;
        else if (polled[i].revents == 0 && now - c.since >= kWaitTicks)
            CloseConnection(c.socket);
        else
            waiting[kept++] = c;
    }
    waitingCount = kept;
    if (ready < 0) return false;
    acceptedsocket = ready;
    ServeAccepted(false);
    return true;
}

}  // namespace

void AcceptSocket() {
    // A poll from an idle message nested in the evaluation of a request serves nothing.
    if (listening == 0 || servbuffer != nullptr) return;
    // Nothing pending is the common case on an idle call: a readiness check that does not
    // wait costs a fraction of an accept that finds nothing. One check covers the listening
    // socket and the waiting connections; a waiting one that is ready goes before a new one.
    pollfd polled[1 + kWaitingMax];
    polled[0] = {listener, POLLIN, 0};
    for (int i = 0; i < waitingCount; ++i) polled[1 + i] = {waiting[i].socket, POLLIN, 0};
    const int found = poll(polled, static_cast<nfds_t>(1 + waitingCount), 0);
    if (found < 0 || (found == 0 && waitingCount == 0)) return;
    if (waitingCount > 0 && ServeWaiting(polled + 1)) return;
    if ((polled[0].revents & POLLIN) == 0) return;
    fromlen = sizeof serfrom;
    // The accepted socket does not inherit the listener's non-blocking mode here: ask for it.
    acceptedsocket = accept4(listener, reinterpret_cast<sockaddr*>(&serfrom), &fromlen, SOCK_NONBLOCK);
    if (acceptedsocket < 0) return;
    if (ServeAccepted(true)) return;
    if (WaitedTheDefer(acceptedsocket))
        CloseConnection(acceptedsocket);
    else
        AddWaiting(acceptedsocket);
}

void ProcessAndReply() {
    // Made fit for the calculation's text literal: a backslash before every double quote
    // and every backslash, written back into the request's own text.
    fmx::TextAutoPtr request = stls::Char2Text(servbuffer);
    EscapeUnitsInPlace(request.get(), u"\"\\", u'\\');

    fmx::TextAutoPtr calculation = CopyText(gVars.urlRequestCalc.get());
    fmx::SdkCall(FM_Text_InsertText, calculation.get(), request.get(), kLiteralPosition);

    if (gFMX_ExternCallPtr != nullptr && gFMX_ExternCallPtr->currentEnvCallback != nullptr)
        gFMX_ExternCallPtr->currentEnvCallback(env.get());
    fmx::DataAutoPtr value;
    fmx::SdkCall(FM_ExprEnv_Evaluate, env.get(), calculation.get(), value.get());

    fmx::TextAutoPtr reply = stls::Char2Text(kReplyHead);
    AppendText(reply.get(), fmx::SdkCall(FM_Data_GetAsText, value.get()));
    stls::AppendChar2Text(reply, kReplyTail);

    // Up to three bytes per UTF-16 unit, so that a reply with non-ASCII characters goes whole.
    const uint64_t units = fmx::SdkCall(FM_Text_GetSize, reply.get());
    const uint64_t capacity = std::min<uint64_t>(3 * units + 1, UINT32_MAX);
    std::unique_ptr<char[]> bytes(new char[capacity]());
    fmx::SdkCall(FM_Text_GetBytes, reply.get(), bytes.get(),
                 static_cast<uint32_t>(capacity), 0u, fmx::kTextAll, static_cast<int32_t>(fmx::kEncoding_Native));
    // A peer that has gone away must not end the host process.
    send(acceptedsocket, bytes.get(), strnlen(bytes.get(), capacity), MSG_NOSIGNAL);
}

// Request bytes sent over loopback to the listener of the real bundle, served by the
// idle handler in this process. The outcome must equal the URL calculation's own
// reading of the same request line, handed to it as the text literal that the listener
// makes of it: the same script starts (at most one: that script, file, parameter and
// control) and the same result, inside the HTML comment of the reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzHost.h"

namespace {

// The listener's URL calculation with the request line read from Fuzz_Text ( 1 ) in
// place of the literal that the listener fills in: the reading the listener must match.
const char* const kReading[] = {
    "Let (",
    "[",
    "myString = Fuzz_Text ( 1 )  ;",
    "myMethod = LeftWords ( myString ; 1 ) ;",
    "myURL = GetValue ( Substitute (  myString ; \" \" ; \xC2\xB6 ) ; 2 ) ;",
    "myCommand = RightValues ( Substitute ( GetValue ( Substitute (  myURL ; \"?\" ; \xC2\xB6 ) ; 1 ) ; \"/\" ; "
    "\xC2\xB6 ) ; 1 ) ;",
    "myParameters = GetValue ( Substitute (  myURL ; \"?\" ; \xC2\xB6 ) ; 2 )  & \"& \";",
    "myFilePos1 = Position ( myParameters ; \"file=\" ; 0 ; 1 ) + 5 ;",
    "myFilePos2 = Position ( myParameters ; \"&\" ; myFilePos1 ; 1 ) ;",
    "myFile = if ( myFilePos1 > 5 ; Middle ( myParameters ; myFilePos1 ; myFilePos2 - myFilePos1 ) ) ;",
    "myFile = if ( Isempty ( myFile ) ; Get ( FileName ) ; myFile ) ; ",
    "myScriptPos1 = Position ( myParameters ; \"script=\" ; 0 ; 1 ) + 7 ;",
    "myScriptPos2 = Position ( myParameters ; \"&\" ; myScriptPos1 ; 1 ) ;",
    "myScript = if ( myScriptPos1 > 7 ; Middle ( myParameters ; myScriptPos1 ; myScriptPos2 - myScriptPos1 ) ) ;",
    "myControlPos1 = Position ( myParameters ; \"scriptControl=\" ; 0 ; 1 ) + 14 ;",
    "myControlPos2 = Position ( myParameters ; \"&\" ; myControlPos1 ; 1 ) ;",
    "myControl = if ( myControlPos1 > 14 ; Middle ( myParameters ; myControlPos1 ; myControlPos2 - "
    "myControlPos1 ) ) ;",
    "myParamPos1 = Position ( myParameters ; \"scriptParameter=\" ; 0 ; 1 ) + 16 ;",
    "myParamPos2 = Position ( myParameters ; \"&\" ; myParamPos1 ; 1 ) ;",
    "myParam = if ( myParamPos1 > 16 ; Middle ( myParameters ; myParamPos1 ; myParamPos2 - myParamPos1 ) )",
    "] ;",
    "Case (",
    "not isempty ( myControl ) ; Twk_Velcast ( myScript ; myFile ; myParam ; myControl ) ;",
    "not isempty ( myParam ) ; Twk_Velcast ( myScript ; myFile ; myParam ) ;",
    "Twk_Velcast ( myScript ; myFile )",
    ") & twk_vc_LastErrNum",
    ")",
};

constexpr size_t kLineLimit = 2047;  // the listener reads at most this many bytes

uint16_t g_port = 0;

uint16_t FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    uint16_t port = ntohs(a.sin_port);
    close(s);
    return port;
}

void Setup() {
    host::Host& h = fuzz_host::Host();
    fuzz_host::RegisterTextFunction();
    g_port = FreePort();
    fmsim::EvalResult r = h.Eval("twk_vc_SetListeningPort ( " + std::to_string(g_port) + " )");
    if (r.value.text != u"OK") {
        std::fprintf(stderr, "fuzz: listener not started: %s\n", fmsim::ToUtf8(r.value.text).c_str());
        std::abort();
    }
}

bool SameStart(const host::ScriptStart& a, const host::ScriptStart& b) {
    if (a.file != b.file || a.script != b.script || a.control != b.control) return false;
    if (a.parameter.has_value() != b.parameter.has_value()) return false;
    return !a.parameter || (a.parameter->type == b.parameter->type && a.parameter->text == b.parameter->text);
}

[[noreturn]] void Fail(const char* why, const std::string& line) {
    std::fprintf(stderr, "fuzz_request: %s for the request line [%s]\n", why, line.c_str());
    std::abort();
}

// Sends `bytes`, closes the sending side, and idles the host until the reply ends.
std::string Serve(const std::string& bytes, bool* closed) {
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(g_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // libFuzzer's timer signal may interrupt the connect, which then goes on by itself.
        int error = errno;
        if (error == EINTR) {
            pollfd p{c, POLLOUT, 0};
            socklen_t len = sizeof error;
            while (poll(&p, 1, 5000) < 0 && errno == EINTR) {
            }
            if (getsockopt(c, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        }
        if (error != 0) {
            errno = error;
            std::perror("fuzz_request: connect");
            std::abort();
        }
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(c, SHUT_WR);
    std::string reply;
    *closed = false;
    for (int round = 0; round < 20000 && !*closed; ++round) {
        fuzz_host::Host().Idle(0);
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) *closed = true;
        else reply.append(buf, static_cast<size_t>(n));
    }
    close(c);
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A client that sends nothing is held back by the kernel until it times out: not here.
    if (size == 0) return 0;
    host::Host& h = fuzz_host::Host();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The request line as the listener takes it: the bytes read, up to a zero byte, a CR or a LF.
    std::string line = bytes.substr(0, kLineLimit);
    line = line.substr(0, std::strlen(line.c_str()));
    line = line.substr(0, line.find_first_of("\r\n"));
    // The listener escapes only backslashes and double quotes, so a "¶" in the line is the
    // calculation language's return inside the literal: the line's value holds a CR there.
    std::u16string value = fmsim::FromUtf8(line);
    std::replace(value.begin(), value.end(), u'\u00B6', u'\r');
    fuzz_host::Texts() = {value};

    std::string reading;
    for (const char* piece : kReading) reading += piece;
    h.ClearStarts();
    fmsim::EvalResult expected = h.Eval(reading);
    const std::vector<host::ScriptStart> expectedStarts = h.Starts();
    h.ClearStarts();

    bool closed = false;
    const std::string reply = Serve(bytes, &closed);
    if (!closed) Fail("no close", line);
    const std::vector<host::ScriptStart>& starts = h.Starts();
    if (starts.size() > 1) Fail("more than one script start", line);
    if (starts.size() != expectedStarts.size()) Fail("a script start differs from the reading", line);
    for (size_t i = 0; i < starts.size(); ++i)
        if (!SameStart(starts[i], expectedStarts[i])) Fail("a script start differs from the reading", line);
    const std::string head = "<html><body><!--", tail = "--></body></html>";
    if (reply.size() < head.size() + tail.size() || reply.compare(0, head.size(), head) != 0 ||
        reply.compare(reply.size() - tail.size(), tail.size(), tail) != 0)
        Fail("the reply is not an HTML comment", line);
    if (reply != head + fmsim::ToUtf8(expected.value.text) + tail) Fail("the reply differs from the reading", line);
    h.ClearStarts();
    return 0;
}

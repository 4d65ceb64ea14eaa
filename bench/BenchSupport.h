// Shared pieces of the benchmark programs: a temporary data folder, the bundle loaded in
// the stand-in host, its entry point for direct idle calls, loopback sockets (listeners
// made like the plug-in's, a client round trip), fmhost as a child process, and the
// resident memory of a process.
#pragma once

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "host/Host.h"

namespace bench {

// Stops the program with a message: a benchmark that cannot set itself up measures nothing.
[[noreturn]] inline void Fail(const std::string& why) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(2);
}

// A fresh data folder, named in XDG_DATA_HOME for this process and its children while it
// lives; removed at the end.
class DataFolder {
public:
    DataFolder() {
        if (const char* previous = getenv("XDG_DATA_HOME")) previous_ = previous;
        std::string tmpl = (Base() / "velcast-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) Fail("cannot make a temporary folder");
        path_ = tmpl;
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~DataFolder() {
        if (previous_.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", previous_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string TriggerDb() const { return path_ + "/Tarnwick/Velcast/Velcast.sqliteDB"; }

    // Where the data folders go: BENCH_DATA_DIR, else shared memory when there is some, so
    // that the figures measure the work rather than the disk's waits, else the temporary folder.
    static std::filesystem::path Base() {
        if (const char* dir = getenv("BENCH_DATA_DIR"); dir && *dir) return dir;
        if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

private:
    std::string path_;
    std::string previous_;
};

// This thread's processor time in seconds: what the manually timed benchmarks measure, so
// that the other programs sharing the machine do not show in their figures.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline std::string Utf8(const std::u16string& s) { return fmsim::ToUtf8(s); }

// Evaluates a calculation in the host's current context; its result text.
inline std::string Eval(host::Host& h, const std::string& calculation) {
    return Utf8(h.Eval(calculation).value.text);
}

// Loads the built bundle and sends the initialise message.
inline void LoadAndInit(host::Host& h) {
    std::string error;
    if (!h.Load(host::Host::DefaultBundlePath(), &error)) Fail("cannot load the bundle: " + error);
    if (!h.Init(53) || h.InitAnswer() != 53) Fail("the bundle refused the initialise message: " + h.LastError());
}

// The bundle's entry point, for idle calls without the host's own bookkeeping around them.
using EntryPoint = void (*)(host::ExternCallRecord*);
inline EntryPoint BundleEntryPoint() {
    const std::string binary = host::Host::DefaultBundlePath() + "/Contents/MacOS/Velcast";
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) Fail("the bundle is not loaded");
    void* proc = dlsym(handle, "FMExternCallProc");
    dlclose(handle);  // only drops the count that RTLD_NOLOAD added
    if (!proc) Fail("the bundle has no entry point");
    return reinterpret_cast<EntryPoint>(proc);
}

// Prepares the host's record for idle messages of `level` sent straight to the entry point.
inline host::ExternCallRecord& IdleRecord(host::Host& h, uint8_t level) {
    host::ExternCallRecord& r = h.Record();
    r.messageCode = host::kIdleMessage;
    r.param1 = level;
    r.param2 = 0;
    r.param3 = 0;
    r.callResult = 0;
    return r;
}

// ---- Sockets -----------------------------------------------------------------------------------

// A port that was free a moment ago.
inline uint16_t FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        Fail("cannot find a free port");
    close(s);
    return ntohs(a.sin_port);
}

// A non-blocking listening socket made as the plug-in makes its own (address reuse, data
// before accept, the system's usual queue length), on `port` of any interface.
inline int ListenLikeThePlugin(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0) Fail("socket");
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef TCP_DEFER_ACCEPT
    const int defer = 3;
    setsockopt(s, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, SOMAXCONN) != 0) Fail("bind or listen");
    return s;
}

// The request line that every URL benchmark sends, as a browser sends it.
inline const std::string& Request() {
    static const std::string request = "GET /run?script=Bench&file=Bench HTTP/1.1\r\nHost: localhost\r\n\r\n";
    return request;
}
inline constexpr char kReplyTail[] = "--></body></html>";

// A connected client socket, or -1. Its close sends a reset, so that tens of thousands of
// loopback connections leave no TIME_WAIT entries behind on either side.
inline int Connect(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    const linger abort{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const timeval wait{2, 0};  // a reply that does not come in two seconds counts as none
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Reads until the peer closes; true when the reply ends as the plug-in's replies end.
inline bool ReadReply(int s) {
    char buffer[4096];
    std::string reply;
    for (;;) {
        ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    const size_t tail = sizeof kReplyTail - 1;
    return reply.size() >= tail && reply.compare(reply.size() - tail, tail, kReplyTail) == 0;
}

// One client round trip: connect, send the request, read the reply, close. True when a
// whole reply came back.
inline bool RoundTrip(uint16_t port) {
    int s = Connect(port);
    if (s < 0) return false;
    bool ok = send(s, Request().data(), Request().size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Request().size()) &&
              ReadReply(s);
    close(s);
    return ok;
}

// Waits until a round trip to `port` succeeds; false after `seconds`.
inline bool WaitForReplies(uint16_t port, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (RoundTrip(port)) return true;
        usleep(20000);
    }
    return false;
}

// ---- Processes -----------------------------------------------------------------------------------

// fmhost as a child process: the built bundle, initialised, listening on `port`, running
// the extra commands, then idling as fast as it can. Its output goes nowhere.
class Fmhost {
public:
    Fmhost(uint16_t port, const std::vector<std::string>& commands) {
        std::vector<std::string> args = {FMHOST_PATH, "--idle-hz", "0", "-c", "init", "-c",
                                         "eval twk_vc_SetListeningPort ( " + std::to_string(port) + " )"};
        for (const std::string& c : commands) {
            args.push_back("-c");
            args.push_back(c);
        }
        args.push_back("-c");
        args.push_back("run forever");
        pid_ = fork();
        if (pid_ < 0) Fail("fork");
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Asks fmhost to shut down as on SIGTERM; one that has not ended within five seconds is killed.
    ~Fmhost() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Fmhost(const Fmhost&) = delete;
    Fmhost& operator=(const Fmhost&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Resident memory of a process in KiB (VmRSS), or -1.
inline long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace bench

// The script URL listener end to end: fmhost with the Velcast bundle opens a port
// and idles as fast as it can; curl and plain clients send request lines over
// loopback and get their replies, and fmhost prints each script start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

using Clock = std::chrono::steady_clock;
using velcast_test::Client;

// A child program with its standard output on a pipe.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int sig) { kill(pid_, sig); }

    // The next line of output; false at its end or after `limit`.
    bool ReadLine(std::string& line, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        const auto end = Clock::now() + limit;
        while (true) {
            size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !Fill(static_cast<int>(left))) return false;
        }
    }
    // All output until the end, bounded by `limit`.
    std::string ReadRest(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        const auto end = Clock::now() + limit;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !Fill(static_cast<int>(left))) break;
        }
        return std::exchange(pending_, std::string());
    }
    // The exit status, waiting at most `limit`; -1 when it has not ended.
    int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

private:
    bool Fill(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string pending_;
};

const std::string kReportReply = "<html><body><!--0--></body></html>";

std::string Curl(int port, const std::string& query) {
    Child curl({"curl", "--http0.9", "--silent", "--show-error", "--max-time", "20",
                "http://127.0.0.1:" + std::to_string(port) + "/run?" + query});
    EXPECT_TRUE(curl.Started());
    std::string out = curl.ReadRest();
    EXPECT_EQ(curl.Wait(), 0) << "curl failed";
    return out;
}

// The next line of fmhost's output, past the starts of clients that reset before their reply
// (each may or may not have been read before the reset arrived).
bool ReadScriptLine(Child& fmhost, std::string& line) {
    while (fmhost.ReadLine(line))
        if (line.find("\"script\":\"Gone\"") == std::string::npos) return true;
    return false;
}

TEST(ListenerCurlTest, RequestsAreAnsweredWhileFmhostIdlesFlatOut) {
    velcast_test::TempDir data;
    ASSERT_FALSE(data.path().empty());
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const int port = velcast_test::FreePort();
    ASSERT_NE(port, 0);

    Child fmhost({FMHOST_PATH, "--json", "--idle-hz", "0", "-c", "init", "-c",
                  "eval twk_vc_SetListeningPort ( " + std::to_string(port) + " )", "-c", "run forever"});
    ASSERT_TRUE(fmhost.Started());
    std::string line;
    ASSERT_TRUE(fmhost.ReadLine(line));
    EXPECT_EQ(line, "{\"event\":\"init\",\"answer\":53}");
    ASSERT_TRUE(fmhost.ReadLine(line));
    ASSERT_EQ(line, "{\"event\":\"result\",\"text\":\"OK\",\"code\":0}");

    EXPECT_EQ(Curl(port, "file=Sales&script=Report&scriptParameter=7"), kReportReply);
    ASSERT_TRUE(fmhost.ReadLine(line));
    EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"Report\",\"control\":3,\"parameter\":\"7\"}");

    // Clients that send their line at once are never dropped, however fast the host idles;
    // one that resets before its reply harms nothing.
    constexpr int kRequests = 200;
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        Client c(port);
        ASSERT_TRUE(c.Connected());
        if (i % 50 == 25) {
            ASSERT_TRUE(c.Send("GET /run?file=Sales&script=Gone HTTP/1.0\r\n\r\n"));
            c.Reset();
            continue;
        }
        ASSERT_TRUE(c.Send("GET /run?file=Sales&script=R" + std::to_string(i) + " HTTP/1.0\r\n\r\n"));
        bool closed = false;
        ASSERT_EQ(c.ReadAll(&closed), kReportReply);
        EXPECT_TRUE(closed);
        ASSERT_TRUE(ReadScriptLine(fmhost, line));
        EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"R" + std::to_string(i) +
                            "\",\"control\":3,\"parameter\":null}");
    }

    EXPECT_EQ(Curl(port, "script=Report&file=Sales"), kReportReply);
    ASSERT_TRUE(ReadScriptLine(fmhost, line));
    EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"Report\",\"control\":3,\"parameter\":null}");

    fmhost.Signal(SIGTERM);
    EXPECT_TRUE(fmhost.ReadRest().ends_with("{\"event\":\"shutdown\"}\n"));
    EXPECT_EQ(fmhost.Wait(), 0);
}

}  // namespace

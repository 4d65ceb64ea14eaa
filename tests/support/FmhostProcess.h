// A child program of the test (fmhost, curl), with pipes on its standard input and
// output: lines written to it, its output read line by line within a time bound, and its
// exit status. A child still running when the object goes is killed. Also a shell command
// run to its end, its output and status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace velcast_test {

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` (a path, or a name looked up on PATH) with `args`; on failure pid()
    // stays -1 and nothing can be read.
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        // Close-on-exec, so that a second fmhost started later holds no end of this one's pipes.
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~ChildProcess() {
        CloseInput();
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    void Write(const std::string& s) { ASSERT_EQ(write(in_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    void CloseInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    void Signal(int sig) { kill(pid_, sig); }

    // The next line of output, or false at the end of output or after `seconds`.
    bool ReadLine(std::string& line, double seconds = 30) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (true) {
            size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[4096];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

    // All remaining output, until it ends or `seconds` have passed.
    std::string ReadRest(double seconds = 30) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        std::string line, rest;
        while (ReadLine(line, std::chrono::duration<double>(deadline - Clock::now()).count())) rest += line + '\n';
        return rest + std::exchange(pending_, std::string());
    }

    // Every remaining line, until the output ends.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::string line;
        while (ReadLine(line)) lines.push_back(line);
        return lines;
    }

    // The exit status (128 + the signal for a killed child), waiting up to `seconds`; -1
    // when it did not end in time.
    int Wait(double seconds = 30) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (status_ < 0 && Clock::now() < deadline) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            usleep(10000);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = -1;  // the exit status once reaped
    std::string pending_;  // output read but not yet handed out as a line
};

// fmhost, the one the build made.
class FmhostProcess : public ChildProcess {
public:
    explicit FmhostProcess(const std::vector<std::string>& args) : ChildProcess(FMHOST_PATH, args) {}
};

// What a shell command printed, standard output and error together, and its exit status.
struct ShellOutcome {
    std::string out;
    int status;
};

// Runs `command` with bash, its standard error joined to its output, `input` on its standard
// input; the output is read for up to `readSeconds` and the exit waited for up to `waitSeconds`,
// so that a command that does not stop fails the test.
inline ShellOutcome RunShell(const std::string& command, double readSeconds, double waitSeconds,
                             const std::string& input = "") {
    ChildProcess p("bash", {"-c", command + " 2>&1"});
    if (!input.empty()) p.Write(input);
    p.CloseInput();
    ShellOutcome r;
    r.out = p.ReadRest(readSeconds);
    r.status = p.Wait(waitSeconds);
    return r;
}

}  // namespace velcast_test

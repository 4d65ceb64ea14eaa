// fmhost as a program: its JSON events, commands from -c, a file and standard
// input, the shutdown at the end or on SIGTERM, and its exit status. Runs the
// fixture bundle, so it does not depend on the Velcast bundle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/VelcastTest.h"

namespace {

using Clock = std::chrono::steady_clock;

// A running fmhost with pipes on its standard input and output.
class Fmhost {
public:
    explicit Fmhost(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(FMHOST_PATH));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(FMHOST_PATH, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Fmhost() {
        CloseInput();
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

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

    // Every remaining line, until the output ends.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::string line;
        while (ReadLine(line)) lines.push_back(line);
        return lines;
    }

    // The exit status, waiting up to `seconds`; -1 when it did not exit normally in time.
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
    int status_ = -1;
    std::string pending_;
};

struct Outcome {
    std::vector<std::string> lines;
    int status;
};

// Runs fmhost --json with the fixture bundle and `args`, feeding it `input`.
Outcome RunFixture(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--json", "--bundle", host::Host::FixtureBundlePath()});
    Fmhost p(args);
    if (!input.empty()) p.Write(input);
    p.CloseInput();
    Outcome r;
    r.lines = p.Lines();
    r.status = p.Wait();
    return r;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class FmhostTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_DATA_HOME", data_.path().c_str(), 1); }
    velcast_test::TempDir data_;
};

}  // namespace

TEST_F(FmhostTest, InitEvalAndShutdownEvents) {
    Outcome r = RunFixture({"-c", "init", "-c", "eval 1", "-c", "init 20"});
    // A refused initialise changes nothing in the bundle: it is still initialised, so the
    // shutdown message still goes at the end.
    ASSERT_EQ(r.lines.size(), 4u) << Joined(r.lines);
    EXPECT_EQ(r.lines[0], R"({"event":"init","answer":53})");
    EXPECT_EQ(r.lines[1].rfind(R"({"event":"result","text":")", 0), 0u) << r.lines[1];
    EXPECT_NE(r.lines[1].find(R"(","code":)"), std::string::npos) << r.lines[1];
    EXPECT_EQ(r.lines[2], R"({"event":"init","answer":-1})");
    EXPECT_EQ(r.lines[3], R"({"event":"shutdown"})");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, NoShutdownWhenNoInitialiseWasAccepted) {
    Outcome r = RunFixture({"-c", "init 20"});
    EXPECT_EQ(Joined(r.lines), "{\"event\":\"init\",\"answer\":-1}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, ShutdownAtTheEndWhenInitialised) {
    Outcome r = RunFixture({"-c", "init", "-c", "getstring 200"});
    EXPECT_EQ(Joined(r.lines), "{\"event\":\"init\",\"answer\":53}\n"
                               "{\"event\":\"string\",\"id\":200,\"text\":\"i53,g200\"}\n"
                               "{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, LetCalculationEvaluates) {
    Outcome probe = RunFixture({"-c", "eval 1"});
    ASSERT_EQ(probe.lines.size(), 1u);
    if (probe.lines[0].find(R"("text":"?")") != std::string::npos)
        GTEST_SKIP() << "the calculation engine is not built yet";
    Outcome r = RunFixture({"-c", "init", "-c", R"(eval Let ( [ a = 2 ; b = a * 3 ] ; b & "x" ))"});
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], R"({"event":"result","text":"6x","code":0})");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, ScriptEventsCarryEachKindOfParameter) {
    Outcome r = RunFixture({"-c", "init", "-c", "idle 0", "-c", "idle 1", "-c", "idle 2 1", "-c", "idle 3", "-c", "shutdown"});
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"init\",\"answer\":53}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":0,\"parameter\":null}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":1,"
              "\"parameter\":\"level \xC2\xB6 \\\"quoted\\\" \\\\ 1\"}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":2,\"parameter\":-1.5}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":3,"
              "\"parameter\":\"1/2/2024 3:04:05\"}\n"
              "{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, WindowAndFileReachTheEnvironment) {
    Outcome probe = RunFixture({"-c", "eval 1"});
    ASSERT_EQ(probe.lines.size(), 1u);
    if (probe.lines[0].find(R"("text":"?")") != std::string::npos)
        GTEST_SKIP() << "the calculation engine is not built yet";
    Outcome r = RunFixture({"-c", "file Sales Data", "-c", R"(window name="Sales \"Q1\"" width=640 mode=4)",
                        "-c", "eval Get ( WindowWidth ) & Get ( WindowMode )", "-c", "idle 100"});
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"result\",\"text\":\"6404\",\"code\":0}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Env\",\"control\":3,"
              "\"parameter\":\"Sales Data|Sales \\\"Q1\\\"\"}\n");
}

TEST_F(FmhostTest, ParseFailuresAreReportedAndMakeTheExitStatusOne) {
    Outcome r = RunFixture({"-c", "init", "-c", "bogus", "-c", "idle x", "-c", "window colour=red", "-c", "idle 300",
                        "-c", "message 7", "-c", "getstring 128"});
    ASSERT_EQ(r.lines.size(), 8u) << Joined(r.lines);
    for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(r.lines[i].rfind(R"({"event":"error","message":")", 0), 0u) << r.lines[i];
    EXPECT_EQ(r.lines[6], R"({"event":"string","id":128,"text":"Fixture bundle"})");
    EXPECT_EQ(r.lines[7], R"({"event":"shutdown"})");
    EXPECT_EQ(r.status, 1);
}

// Whatever bytes a command line holds, the JSON stays valid UTF-8 with its controls escaped.
TEST_F(FmhostTest, ErrorEventsEscapeWhatTheLineHolds) {
    Outcome r = RunFixture({"-c", "bogus \"q\" \\ \x01 \xFF\xC3"});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "{\"event\":\"error\",\"message\":\"unknown command 'bogus': "
                          "bogus \\\"q\\\" \\\\ \\u0001 \xEF\xBF\xBD\xEF\xBF\xBD\"}");
    EXPECT_EQ(r.status, 1);
}

TEST_F(FmhostTest, FailureLeavingTheEntryPointIsAnErrorEvent) {
    Outcome r = RunFixture({"-c", "message 99", "-c", "getstring 200"});
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"error\",\"message\":\"FMExternCallProc raised std::runtime_error: fixture failure\"}\n"
              "{\"event\":\"string\",\"id\":200,\"text\":\"m99,g200\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, CommandsFromStandardInputUntilQuit) {
    Outcome r = RunFixture({}, "init\n# a comment\n\n   \nmessage 5\nquit\nidle 0\n");
    EXPECT_EQ(Joined(r.lines), "{\"event\":\"init\",\"answer\":53}\n{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, CommandsFromAFileAfterTheOptions) {
    std::string file = data_.path() + "/commands.txt";
    std::ofstream(file) << "idle 0\ngetstring 200 5\n";
    Outcome r = RunFixture({"-c", "init", file}, "init\n");  // standard input is not read when FILE is given
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"init\",\"answer\":53}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":0,\"parameter\":null}\n"
              "{\"event\":\"string\",\"id\":200,\"text\":\"i53,\"}\n"
              "{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, SigtermEndsRunForeverWithShutdown) {
    Fmhost p({"--json", "--bundle", host::Host::FixtureBundlePath(), "--idle-hz", "50", "-c", "init", "-c",
              "run forever 1"});
    std::string line;
    ASSERT_TRUE(p.ReadLine(line));
    EXPECT_EQ(line, R"({"event":"init","answer":53})");
    ASSERT_TRUE(p.ReadLine(line));  // the idle messages have begun
    EXPECT_EQ(line.rfind(R"({"event":"script")", 0), 0u) << line;
    p.Signal(SIGTERM);
    bool sawShutdown = false;
    while (p.ReadLine(line)) sawShutdown = sawShutdown || line == R"({"event":"shutdown"})";
    EXPECT_TRUE(sawShutdown);
    EXPECT_EQ(p.Wait(), 0);
}

TEST_F(FmhostTest, TimedRunSendsIdleMessagesAndEnds) {
    Outcome r = RunFixture({"--idle-hz", "0", "-c", "run 0.05 2", "-c", "quit"});
    ASSERT_GE(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find(R"("control":2,"parameter":-1.5)"), std::string::npos) << r.lines[0];
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, ABundleThatCannotLoadEndsWithStatusTwo) {
    Fmhost p({"--json", "--bundle", data_.path() + "/Nothing.fmplugin", "-c", "init"});
    std::vector<std::string> lines = p.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(R"({"event":"error","message":"no bundle folder at )", 0), 0u) << lines[0];
    EXPECT_EQ(p.Wait(), 2);
}

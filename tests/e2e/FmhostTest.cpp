// fmhost as a program: its JSON events, commands from -c, a file and standard
// input, the shutdown at the end or on SIGTERM, and its exit status. Runs the
// fixture bundle, so it does not depend on the Velcast bundle.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/FmhostProcess.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::FmhostProcess;

// Each test starts fmhost as a child process, gives it commands, and compares the JSON lines it
// prints and its exit status with what is expected. RunFixture handles the usual case: it adds the
// fixture bundle's options, writes the input, closes it, collects the output and waits, returning
// both results in an Outcome. The SIGTERM test and the missing-bundle test drive FmhostProcess
// themselves, because one must act while the child runs and the other needs a different bundle
// path. The data folder is set in the environment before any child starts, so the child inherits
// it.
struct Outcome {
    std::vector<std::string> lines;
    int status;
};

// Runs fmhost --json with the fixture bundle and `args`, feeding it `input`.
Outcome RunFixture(std::vector<std::string> args, const std::string& input = "") {
    // The common options go in front, so a command file named by the caller stays the last
    // argument.
    args.insert(args.begin(), {"--json", "--bundle", host::Host::FixtureBundlePath()});
    FmhostProcess p(args);
    if (!input.empty()) p.Write(input);
    // The input is closed even when nothing was written; a child that reads its commands from
    // standard input would otherwise wait for more.
    p.CloseInput();
    Outcome r;
    // Output is read before the wait: a child blocked on writing output that nobody reads would
    // never exit.
    r.lines = p.Lines();
    r.status = p.Wait();
    return r;
}

// Each line gets a newline, the last one too, so expected texts end in one and an empty output
// gives an empty string. Comparing the joined text checks number, order and content of the lines
// at once.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class FmhostTest : public ::testing::Test {
protected:
    // This changes the test process's own environment, and the next test's SetUp overwrites it
    // with its own folder.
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
    // rfind from position 0 can match only at the start, so this is a prefix check. The text and
    // code of the result are left open.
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
    // The fixture answers string 200 with a record of the calls it has had: i53 for the accepted
    // initialise, g200 for this request.
    Outcome r = RunFixture({"-c", "init", "-c", "getstring 200"});
    EXPECT_EQ(Joined(r.lines), "{\"event\":\"init\",\"answer\":53}\n"
                               "{\"event\":\"string\",\"id\":200,\"text\":\"i53,g200\"}\n"
                               "{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, LetCalculationEvaluates) {
    // a is 2, so b is 2 * 3 = 6, and joining it to "x" gives the text 6x.
    Outcome r = RunFixture({"-c", "init", "-c", R"(eval Let ( [ a = 2 ; b = a * 3 ] ; b & "x" ))"});
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], R"({"event":"result","text":"6x","code":0})");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, ScriptEventsCarryEachKindOfParameter) {
    // The control value equals the idle level, and each level brings another parameter: null,
    // text, number, timestamp. In the text, the two-byte paragraph sign passes unchanged while
    // quotes and the backslash are escaped. After the explicit shutdown the end of the run does
    // not send a second one.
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
    // The result 6404 is the width 640 joined to the mode 4. Without an init there is no shutdown
    // line at the end.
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
    // Eight lines are the init answer, one error for each of the five bad commands, the string and
    // the shutdown. A bad command does not stop those after it, but the exit status remembers it.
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
    // Unlike a command that cannot be parsed, a failure inside the bundle leaves the exit status
    // at 0. The record shows m99, so the call did reach the fixture before it failed.
    Outcome r = RunFixture({"-c", "message 99", "-c", "getstring 200"});
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"error\",\"message\":\"FMExternCallProc raised std::runtime_error: fixture failure\"}\n"
              "{\"event\":\"string\",\"id\":200,\"text\":\"m99,g200\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, CommandsFromStandardInputUntilQuit) {
    // The comment and the blank lines give no output and no error. An idle 0 that ran after quit
    // would add a script event.
    Outcome r = RunFixture({}, "init\n# a comment\n\n   \nmessage 5\nquit\nidle 0\n");
    EXPECT_EQ(Joined(r.lines), "{\"event\":\"init\",\"answer\":53}\n{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, CommandsFromAFileAfterTheOptions) {
    std::string file = data_.path() + "/commands.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // fmhost opens it.
    std::ofstream(file) << "idle 0\ngetstring 200 5\n";
    // The -c command runs before the file's commands. The limit of 5 units cuts the record
    // i53,g... to the four characters "i53,".
    Outcome r = RunFixture({"-c", "init", file}, "init\n");  // standard input is not read when FILE is given
    EXPECT_EQ(Joined(r.lines),
              "{\"event\":\"init\",\"answer\":53}\n"
              "{\"event\":\"script\",\"file\":\"Fixture\",\"script\":\"Idle\",\"control\":0,\"parameter\":null}\n"
              "{\"event\":\"string\",\"id\":200,\"text\":\"i53,\"}\n"
              "{\"event\":\"shutdown\"}\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, SigtermEndsRunForeverWithShutdown) {
    FmhostProcess p({"--json", "--bundle", host::Host::FixtureBundlePath(), "--idle-hz", "50", "-c", "init", "-c",
              "run forever 1"});
    std::string line;
    ASSERT_TRUE(p.ReadLine(line));
    EXPECT_EQ(line, R"({"event":"init","answer":53})");
    ASSERT_TRUE(p.ReadLine(line));  // the idle messages have begun
    EXPECT_EQ(line.rfind(R"({"event":"script")", 0), 0u) << line;
    p.Signal(SIGTERM);
    // More idle events may be printed before the signal takes effect, so the output is read to its
    // end instead of expecting shutdown as the next line.
    bool sawShutdown = false;
    while (p.ReadLine(line)) sawShutdown = sawShutdown || line == R"({"event":"shutdown"})";
    EXPECT_TRUE(sawShutdown);
    EXPECT_EQ(p.Wait(), 0);
}

TEST_F(FmhostTest, TimedRunSendsIdleMessagesAndEnds) {
    // How many idle messages fit into 0.05 seconds depends on the machine, so only the first line
    // is checked, for level 2.
    Outcome r = RunFixture({"--idle-hz", "0", "-c", "run 0.05 2", "-c", "quit"});
    ASSERT_GE(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find(R"("control":2,"parameter":-1.5)"), std::string::npos) << r.lines[0];
    EXPECT_EQ(r.status, 0);
}

TEST_F(FmhostTest, ABundleThatCannotLoadEndsWithStatusTwo) {
    FmhostProcess p({"--json", "--bundle", data_.path() + "/Nothing.fmplugin", "-c", "init"});
    std::vector<std::string> lines = p.Lines();
    // The single line shows that the init command was not run once loading had failed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(R"({"event":"error","message":"no bundle folder at )", 0), 0u) << lines[0];
    EXPECT_EQ(p.Wait(), 2);
}

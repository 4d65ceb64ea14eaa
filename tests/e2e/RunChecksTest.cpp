// fmhost as scripts/run.sh starts it, with the Velcast bundle: `expect` stops it, with exit
// status 3 and one line saying why, when the initialise is refused (an unusable data folder)
// or the listener does not start (a port that another program holds); and what fmhost says
// of its commands: its help, errors without the line's ending, the window ranges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::FmhostProcess;
using velcast_test::ShellOutcome;

// Runs fmhost with `args` through the shell, its standard error joined to its output, with
// XDG_DATA_HOME set to `data` and `input` on its standard input.
ShellOutcome Fmhost(const std::string& data, const std::vector<std::string>& args, const std::string& input = "") {
    std::string command = "XDG_DATA_HOME='" + data + "' exec '" FMHOST_PATH "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return velcast_test::RunShell(command, 20, 10, input);
}

// The commands of scripts/run.sh for `port`.
std::vector<std::string> RunCommands(int port) {
    return {"-c", "init", "-c", "expect 53", "-c", "eval twk_vc_SetListeningPort ( " + std::to_string(port) + " )",
            "-c", "expect OK", "-c", "run forever"};
}

class RunChecksTest : public ::testing::Test {
protected:
    velcast_test::TempDir data_;
};

TEST_F(RunChecksTest, AnUnusableDataFolderStopsAtTheInitialiseWithThePath) {
    std::string file = data_.path() + "/a-file";
    std::ofstream(file) << "not a folder";
    for (const std::string& folder : {std::string("/proc/nope"), file}) {
        SCOPED_TRACE(folder);
        ShellOutcome r = Fmhost(folder, RunCommands(velcast_test::FreePort()));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "init: -2\nerror: init answered -2, not 53: the trigger database could not be opened: " +
                             folder + "/Tarnwick/Velcast/Velcast.sqliteDB\n");
    }
}

TEST_F(RunChecksTest, APortThatAnotherProgramHoldsStopsWithTheStatusText) {
    int port = velcast_test::FreePort();
    int held = velcast_test::HoldPort(port);
    ASSERT_GE(held, 0);
    ShellOutcome r = Fmhost(data_.path(), RunCommands(port));
    close(held);
    EXPECT_EQ(r.status, 3);
    const std::string text =
        "StartSocketListener(): unable to start listening for Velcast URLs.\nThe listening port cannot be initialised.";
    EXPECT_EQ(r.out, "init: 53\nresult: " + text + "\nerror: twk_vc_SetListeningPort ( " + std::to_string(port) +
                         " ) answered \"StartSocketListener(): unable to start listening for Velcast URLs.\\nThe "
                         "listening port cannot be initialised.\", not \"OK\"\nshutdown\n");
}

TEST_F(RunChecksTest, ExpectThatHoldsGoesOnAndOneWithNothingBeforeItCannotBeParsed) {
    ShellOutcome r = Fmhost(data_.path(), {"--json", "-c", "init", "-c", "expect 53", "-c", "eval \"a b\"",
                                           "-c", "expect \"a b\"", "-c", "eval 1", "-c", "expect a b"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out,
              "{\"event\":\"init\",\"answer\":53}\n"
              "{\"event\":\"result\",\"text\":\"a b\",\"code\":0}\n"
              "{\"event\":\"result\",\"text\":\"1\",\"code\":0}\n"
              "{\"event\":\"error\",\"message\":\"1 answered \\\"1\\\", not \\\"a b\\\"\"}\n"
              "{\"event\":\"shutdown\"}\n");
    r = Fmhost(data_.path(), {"-c", "expect 53", "-c", "eval 1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error: nothing to expect of: expect follows init or eval: expect 53\nresult: 1\n");
    // A calculation that reads "init" is still a calculation: its result is quoted.
    r = Fmhost(data_.path(), {"-c", "eval init", "-c", "expect 1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "result: ? (code 102)\nerror: init answered \"?\", not \"1\"\n");
}

TEST_F(RunChecksTest, ErrorsOfStandardInputLinesCarryNoLineEnding) {
    ShellOutcome r = Fmhost(data_.path(), {"--json"}, "bogus\r\nwindow width=abc\nwindow top=-40000\r\nidle 0 x\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"event\":\"error\",\"message\":\"unknown command 'bogus': bogus\"}\n"
              "{\"event\":\"error\",\"message\":\"bad width 'abc' (0 to 32767): window width=abc\"}\n"
              "{\"event\":\"error\",\"message\":\"bad top '-40000' (-32768 to 32767): window top=-40000\"}\n"
              "{\"event\":\"error\",\"message\":\"bad count 'x' (0 to 1000000000): idle 0 x\"}\n");
}

TEST_F(RunChecksTest, HelpGoesToStandardOutputWithEveryCommand) {
    FmhostProcess p({"--help"});
    std::string help = p.ReadRest();
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(help.rfind("usage: fmhost [--bundle DIR] [--json] [--idle-hz N] [-c COMMAND]... [FILE]\n", 0), 0u);
    for (const char* command : {"init [VERSION]", "shutdown", "idle LEVEL [COUNT]", "run SECONDS|forever [LEVEL]",
                                "eval CALCULATION", "expect TEXT", "file NAME", "window KEY=VALUE...",
                                "getstring ID [UNITS]", "message CODE", "sleep SECONDS", "quit"})
        EXPECT_NE(help.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    EXPECT_NE(help.find("3 when an expect did not hold"), std::string::npos);
}

}  // namespace

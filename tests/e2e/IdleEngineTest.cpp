// The idle engine end to end: fmhost runs the Velcast bundle from a command file,
// and the script starts it prints are checked (an alarm that starts a script, a
// window-name trigger, and a window switch that also changes the size).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/VelcastTest.h"

namespace {

// Runs fmhost --json on `commands` (one per line) with this test's data folder;
// answers its output lines.
std::vector<std::string> RunFmhost(const velcast_test::TempDir& dir, const std::vector<std::string>& commands) {
    const std::string file = dir.path() + "/commands.txt";
    {
        // The inner block closes the stream, so all commands are on disk before fmhost reads them.
        std::ofstream out(file);
        for (const std::string& c : commands) out << c << "\n";
    }
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // If fmhost hangs, timeout ends it after 60 seconds and exits with a nonzero status, which the
    // pclose check reports. Standard error is joined in, so its messages appear among the lines.
    const std::string shell = std::string("timeout 60 ") + FMHOST_PATH + " --json " + file + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(shell.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run fmhost";
        return lines;
    }
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        // fgets keeps the newline, and hands over a line longer than 4095 characters in pieces.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    EXPECT_EQ(pclose(p), 0);
    return lines;
}

// The script names of the script events, with "|mark" for each result line "mark".
std::vector<std::string> Events(const std::vector<std::string>& lines) {
    std::vector<std::string> events;
    for (const std::string& l : lines) {
        if (l.find("\"event\":\"script\"") != std::string::npos) {
            // The key with its quotes and colon is 10 characters long, so `at` lands on the first
            // letter of the name, and the name runs to the next quote. From "script":"Alarm" this
            // takes Alarm. Script names in these tests must therefore hold no quotes.
            size_t at = l.find("\"script\":\"", l.find("\"file\"")) + 10;
            events.push_back(l.substr(at, l.find('"', at) - at));
        } else if (l.find("\"text\":\"mark\"") != std::string::npos) {
            events.push_back("|mark");
        } else if (l.find("\"event\":\"error\"") != std::string::npos) {
            // An error event fails the test but does not stop the collecting; results other than
            // mark are dropped.
            ADD_FAILURE() << l;
        }
    }
    return events;
}

// Gives each test the same starting window, so that later window commands are changes from a known
// name and size.
const std::vector<std::string> kStart = {
    "init",
    "file Demo",
    "window name=Main width=800 height=600 top=10 left=20",
    "eval twk_vc_SetIdleTimer ( 0 )",
};

std::vector<std::string> With(std::vector<std::string> commands) {
    // `commands` is the function's own copy; the setup goes before the test's steps and quit after
    // them.
    commands.insert(commands.begin(), kStart.begin(), kStart.end());
    commands.push_back("quit");
    return commands;
}

TEST(IdleEngineTest, AnArmedAlarmStartsItsScriptOnceOnTheNextPass) {
    velcast_test::TempDir dir;
    // The marks divide the passes. Nothing starts before the first mark, as arming alone runs no
    // script; the first pass starts Alarm; the five passes after the second mark start nothing.
    // The trigger is itself a calculation held as text, hence the doubly escaped quotes, and both
    // calls must use the same name, useridle.
    auto lines = RunFmhost(dir, With({
                                    "eval twk_vc_SetTriggerEval ( \"Twk_Velcast ( \\\"Alarm\\\" )\" ; \"useridle\" )",
                                    "eval twk_vc_SetAlarm ( \"1\" ; \"useridle\" )",
                                    "eval \"mark\"",
                                    "idle 0",
                                    "eval \"mark\"",
                                    "idle 0 5",
                                    "eval \"mark\"",
                                }));
    EXPECT_EQ(Events(lines), (std::vector<std::string>{"|mark", "Alarm", "|mark", "|mark"}));
}

TEST(IdleEngineTest, AWindowNameChangeStartsTheNameTriggerOnce) {
    velcast_test::TempDir dir;
    // Three passes with the name unchanged come first and must start nothing. After the change to
    // Other one pass starts Named, and a repeat in the last five passes would show up behind the
    // final mark.
    auto lines = RunFmhost(dir, With({
                                    "eval twk_vc_SetWindowNameChangeTrigger ( \"Named\" )",
                                    "idle 0 3",
                                    "eval \"mark\"",
                                    "window name=Other",
                                    "idle 0",
                                    "eval \"mark\"",
                                    "idle 0 5",
                                }));
    EXPECT_EQ(Events(lines), (std::vector<std::string>{"|mark", "Named", "|mark"}));
}

TEST(IdleEngineTest, AWindowSwitchThatResizesStartsOnlyTheNameTrigger) {
    velcast_test::TempDir dir;
    // One command changes the name and takes the size from 800 by 600 to 1024 by 700, yet only
    // Named starts in five passes. The later width of 640 under the same name starts Sized, which
    // proves that the size trigger was set all along and that its silence before the mark came
    // from the switch.
    auto lines = RunFmhost(dir, With({
                                    "eval twk_vc_SetWindowNameChangeTrigger ( \"Named\" )",
                                    "eval twk_vc_SetWindowSizeChangeTrigger ( \"Sized\" )",
                                    "idle 0",
                                    "window name=Other width=1024 height=700",
                                    "idle 0 5",
                                    "eval \"mark\"",
                                    "window width=640",
                                    "idle 0 5",
                                }));
    EXPECT_EQ(Events(lines), (std::vector<std::string>{"Named", "|mark", "Sized"}));
}

}  // namespace

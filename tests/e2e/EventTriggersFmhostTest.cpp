// Event triggers end to end: fmhost processes with the Velcast bundle on a shared data
// folder set triggers, run idle passes and start the triggers' scripts; the sqlite3
// command-line client reads the file they leave.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/TriggerSchema.h"
#include "support/VelcastTest.h"

namespace {

// fmhost --json with the Velcast bundle, its commands written to its standard input; every
// line it prints is kept.
class Fmhost {
public:
    pid_t pid() const { return process_.pid(); }
    void Send(const std::string& command) { process_.Write(command + "\n"); }
    // The next output line; false at the end of the output or after 30 seconds.
    bool ReadLine(std::string& line) {
        if (!process_.ReadLine(line)) return false;
        lines_.push_back(line);
        return true;
    }
    // Sends a command and answers the next output line.
    std::string Ask(const std::string& command) {
        Send(command);
        std::string line;
        EXPECT_TRUE(ReadLine(line)) << command;
        return line;
    }
    // Ends the input and answers every line printed until the program exits.
    std::vector<std::string> Finish() {
        process_.CloseInput();
        std::string line;
        while (ReadLine(line)) {
        }
        EXPECT_EQ(process_.Wait(), 0);
        return lines_;
    }

private:
    velcast_test::FmhostProcess process_{{"--json"}};
    std::vector<std::string> lines_;
};

// What the sqlite3 command-line client prints for `sql` on `file`.
std::string Sqlite3(const std::string& file, const std::string& sql) {
    const std::string command = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<no sqlite3>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string LocalNow() {
    char text[32];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

std::string ScriptEvent(const std::string& script) {
    return "{\"event\":\"script\",\"file\":\"Events\",\"script\":\"" + script + "\"";
}

class EventTriggersFmhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        setenv("TZ", "America/New_York", 1);
        tzset();
    }
    std::string File() const { return data_.path() + "/Tarnwick/Velcast/Velcast.sqliteDB"; }
    // Initialises, turns the log on and sets a one-shot trigger that starts `script`.
    void Start(Fmhost& host, const std::string& script) {
        EXPECT_EQ(host.Ask("init"), "{\"event\":\"init\",\"answer\":53}");
        host.Ask("eval twk_vc_EnableTriggerLog ( 1 )");
        const std::string set = host.Ask("eval twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"" + script +
                                         "\\\" ; \\\"Events\\\" ) & \\\"it's run\\\"\" )");
        EXPECT_NE(set.find("\"code\":0"), std::string::npos) << set;
    }
    velcast_test::TempDir data_;
};

TEST_F(EventTriggersFmhostTest, OneShotTriggerStartsItsScriptOnceIsLoggedAndIsGone) {
    Fmhost host;
    Start(host, "Hello");
    const std::string before = LocalNow();
    host.Send("run 2.5");
    host.Send("eval twk_vc_GetEventTriggerData");
    const std::vector<std::string> lines = host.Finish();
    const std::string after = LocalNow();
    EXPECT_EQ(Count(lines, ScriptEvent("Hello")), 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "{\"event\":\"result\",\"text\":\"\",\"code\":0}");  // no row left
    EXPECT_EQ(lines.back(), "{\"event\":\"shutdown\"}");

    const std::string log = Sqlite3(File(), "SELECT triggerID || '|' || message || '|' || timestamp FROM log");
    ASSERT_EQ(log.substr(0, 11), "1|it's run|") << log;
    const std::string when = log.substr(11, 19);
    EXPECT_LE(before, when);
    EXPECT_LE(when, after);
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM triggers"), "0\n");
}

TEST_F(EventTriggersFmhostTest, TwoProcessesOnOneDataFolderRunOnlyTheirOwnRows) {
    Fmhost a;
    Fmhost b;
    Start(a, "FromA");
    Start(b, "FromB");
    EXPECT_EQ(Sqlite3(File(), "SELECT toPID FROM triggers ORDER BY PK"),
              std::to_string(a.pid()) + "\n" + std::to_string(b.pid()) + "\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM status"), "2\n");
    // One after the other: while A polls, B's row is due too, yet only A's runs. (Passes of
    // two processes that meet on the file's lock can fail an update and run an action again.)
    a.Send("run 2.5");
    a.Send("eval twk_vc_GetEventTriggerData");
    std::string line;
    do {
        ASSERT_TRUE(a.ReadLine(line));
    } while (line.rfind("{\"event\":\"result\"", 0) != 0);
    EXPECT_EQ(line, "{\"event\":\"result\",\"text\":\"\",\"code\":0}");
    EXPECT_EQ(Sqlite3(File(), "SELECT toPID FROM triggers"), std::to_string(b.pid()) + "\n");
    b.Send("run 2.5");
    const std::vector<std::string> linesB = b.Finish();
    const std::vector<std::string> linesA = a.Finish();
    EXPECT_EQ(Count(linesA, ScriptEvent("FromA")), 1);
    EXPECT_EQ(Count(linesA, ScriptEvent("FromB")), 0);
    EXPECT_EQ(Count(linesB, ScriptEvent("FromB")), 1);
    EXPECT_EQ(Count(linesB, ScriptEvent("FromA")), 0);
    EXPECT_EQ(Sqlite3(File(), "SELECT triggerID, message FROM log ORDER BY triggerID"), "1|it's run\n2|it's run\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM triggers"), "0\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM status"), "0\n");  // both shut down
}

TEST_F(EventTriggersFmhostTest, Sqlite3ClientSeesTheSchemaTheStampAndTheRows) {
    Fmhost host;
    EXPECT_EQ(host.Ask("init"), "{\"event\":\"init\",\"answer\":53}");
    host.Ask("eval twk_vc_SetEventTrigger ( \"Get ( FileName ) = \\\"x'y\\\"\" ; \"1\" ; 60 ; "
             "Timestamp ( Date ( 3 ; 1 ; 2027 ) ; Time ( 8 ; 30 ; 0 ) ) )");
    const std::string pid = std::to_string(host.pid());
    EXPECT_EQ(Sqlite3(File(), "SELECT PID FROM status"), pid + "\n");
    host.Finish();

    std::string schema;  // the client prints each statement with a semicolon, one a line
    for (const std::string& statement : velcast_test::kTriggerSchema) schema += statement + ";\n";
    EXPECT_EQ(Sqlite3(File(), ".schema"), schema);
    EXPECT_EQ(Sqlite3(File(), "PRAGMA user_version"), "14001\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT * FROM triggers"),
              "1|" + pid + "|Get ( FileName ) = \"x'y\"|1|60|1||2027-03-01 08:30:00|\n");
    EXPECT_EQ(Sqlite3(File(), "SELECT count(*) FROM status"), "0\n");
}

}  // namespace

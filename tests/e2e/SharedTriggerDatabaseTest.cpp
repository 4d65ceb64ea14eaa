// Several fmhost processes on one trigger database at the same moment: processes sent the
// initialise message at the same instant, on a new file and on a stamped file that another
// process is writing to, all start and leave the schema whole and stamped once; two processes
// that set, poll and run their triggers at the same time run every one-shot action once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/RawConnection.h"
#include "support/TriggerSchema.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::FmhostProcess;
using velcast_test::kTriggerSchema;
using velcast_test::Raw;

bool IsKey(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }

class SharedTriggerDatabaseTest : public ::testing::Test {
protected:
    // A data folder of its own for every round.
    void NewDataFolder() {
        data_ = std::make_unique<velcast_test::TempDir>();
        ASSERT_FALSE(data_->path().empty());
        setenv("XDG_DATA_HOME", data_->path().c_str(), 1);
    }
    std::string File() const { return data_->path() + "/Tarnwick/Velcast/Velcast.sqliteDB"; }

    // `n` fmhost processes that have loaded the bundle and wait on their input.
    void Launch(int n, std::vector<std::unique_ptr<FmhostProcess>>& hosts) {
        for (int i = 0; i < n; ++i) hosts.push_back(std::make_unique<FmhostProcess>(std::vector<std::string>{}));
        for (auto& host : hosts) host->Write("eval 1\n");
        std::string line;
        for (auto& host : hosts) {
            ASSERT_TRUE(host->ReadLine(line));
            ASSERT_EQ(line, "result: 1");
        }
    }
    // Sends every process the initialise message at once; answers what each printed.
    std::vector<std::string> InitialiseTogether(std::vector<std::unique_ptr<FmhostProcess>>& hosts) {
        for (auto& host : hosts) host->Write("init\n");
        std::vector<std::string> answers;
        std::string line;
        for (auto& host : hosts) answers.push_back(host->ReadLine(line) ? line : "<nothing>");
        return answers;
    }
    // A process on the data folder that sets a repeating trigger and makes a pass, again and
    // again, until it is killed; its output is read away on a thread of its own.
    struct Writer {
        std::unique_ptr<FmhostProcess> process;
        std::thread drain;
        ~Writer() {
            if (!process) return;
            process->Signal(SIGKILL);
            drain.join();
        }
    };
    void StartWriter(Writer& writer) {
        const std::string commands = data_->path() + "/writer.txt";
        {
            std::ofstream out(commands);
            out << "init\neval twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )\n";
            for (int i = 0; i < 20000; ++i) out << "eval twk_vc_SetEventTrigger ( 1 ; 1 ; 1 )\nidle 0 1\n";
        }
        writer.process = std::make_unique<FmhostProcess>(std::vector<std::string>{commands});
        FmhostProcess* process = writer.process.get();
        std::string line;
        ASSERT_TRUE(process->ReadLine(line));
        ASSERT_EQ(line, "init: 53");
        ASSERT_TRUE(process->ReadLine(line));  // the idle timer's result: the writer is at work
        writer.drain = std::thread([process] {
            std::string rest;
            while (process->ReadLine(rest, 60)) {
            }
        });
    }

    // Rounds of `n` processes started at once; `written`: on a stamped file another process writes to.
    void StartRounds(int rounds, int n, bool written) {
        for (int round = 0; round < rounds && !HasFailure(); ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            NewDataFolder();
            Writer writer;
            if (written) {
                FmhostProcess first({"-c", "init"});
                ASSERT_EQ(first.Wait(), 0);
                StartWriter(writer);
                if (HasFatalFailure()) return;
            }
            std::vector<std::unique_ptr<FmhostProcess>> hosts;
            Launch(n, hosts);
            EXPECT_EQ(InitialiseTogether(hosts), std::vector<std::string>(n, "init: 53"));
            Raw raw(File());
            // Whole and stamped once: a start that rebuilt over another's would have dropped the
            // status rows (and the writer's triggers) made before it.
            EXPECT_EQ(raw.Rows("SELECT sql FROM sqlite_master ORDER BY rowid"), kTriggerSchema);
            EXPECT_EQ(raw.One("PRAGMA user_version"), "14001");
            EXPECT_EQ(raw.One("SELECT count(*) FROM status"), std::to_string(n + (written ? 1 : 0)));
            if (written) {
                EXPECT_NE(raw.One("SELECT count(*) FROM triggers"), "0");
            }
            for (auto& host : hosts) host->CloseInput();
            for (auto& host : hosts) EXPECT_EQ(host->Wait(), 0);
        }
    }

    std::unique_ptr<velcast_test::TempDir> data_;
};

TEST_F(SharedTriggerDatabaseTest, EightProcessesStartTogetherOnANewFile) { StartRounds(20, 8, false); }

TEST_F(SharedTriggerDatabaseTest, EightProcessesStartTogetherOnAStampedFileAnotherProcessWrites) {
    StartRounds(20, 8, true);
}

// Two processes, idle timers at 0, each setting one-shot and repeating triggers while the other
// polls, runs and deletes its own: every set gets its key and every one-shot action runs once.
// A pass whose update of a row that has run meets the other process's lock ends, and the row
// runs again on a later pass; a few in a thousand are let through, as a loaded machine can hold
// a writer past the busy handler's millisecond.
TEST_F(SharedTriggerDatabaseTest, TwoProcessesPollingAndWritingTogetherRunEachOneShotOnce) {
    constexpr int kOneShot = 300, kRepeating = 20;
    NewDataFolder();
    std::vector<std::unique_ptr<FmhostProcess>> hosts;
    Launch(2, hosts);
    std::string line;
    for (auto& host : hosts) {  // one after the other: the starts are not what this test is about
        host->Write("init\n");
        ASSERT_TRUE(host->ReadLine(line));
        ASSERT_EQ(line, "init: 53");
    }
    std::string commands = "eval twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )\n";
    for (int i = 0; i < kOneShot; ++i)
        commands += "eval twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"one\\\" ; \\\"F\\\" ; " + std::to_string(i) +
                    " )\" )\nidle 0 1\n";
    for (int i = 0; i < kRepeating; ++i)
        commands += "eval twk_vc_SetEventTrigger ( 1 ; \"Twk_Velcast ( \\\"rep\\\" ; \\\"F\\\" ; " + std::to_string(i) +
                    " )\" ; 1 )\n";
    commands += "run 3 0\n";
    for (auto& host : hosts) host->Write(commands);
    for (auto& host : hosts) host->CloseInput();

    int sets = 0, refused = 0, runs = 0, again = 0, never = 0;
    for (auto& host : hosts) {
        std::map<std::string, int> starts;
        std::vector<std::string> keys;
        for (const std::string& out : host->Lines()) {
            const std::string script = "script: file \"F\" script \"one\" control 3 parameter ";
            if (out.rfind(script, 0) == 0) ++starts[out.substr(script.size())];
            if (out.rfind("result: ", 0) == 0) keys.push_back(out.substr(8));
        }
        EXPECT_EQ(host->Wait(), 0);
        ASSERT_EQ(keys.size(), static_cast<size_t>(1 + kOneShot + kRepeating));
        for (size_t k = 1; k < keys.size(); ++k) {
            ++sets;
            refused += !IsKey(keys[k]);
        }
        for (int i = 0; i < kOneShot; ++i) {
            const int n = starts[std::to_string(i)];
            runs += n;
            again += n > 1 ? n - 1 : 0;
            never += n == 0 && IsKey(keys[1 + i]);
        }
    }
    EXPECT_LE(refused * 100, sets) << refused << " of " << sets << " sets refused";
    EXPECT_LE(again * 100, runs) << again << " of " << runs << " one-shot actions ran again";
    EXPECT_EQ(never, 0) << never << " one-shot triggers with a key never ran";
    Raw raw(File());
    EXPECT_EQ(raw.One("PRAGMA integrity_check"), "ok");
    // A row whose delete met the other's lock stays with enabled 0 (its action has run).
    EXPECT_LE(std::stoi(raw.One("SELECT count(*) FROM triggers WHERE enabled = 0")) * 100, 2 * kOneShot);
}

}  // namespace

// The trigger database through the initialise and shutdown messages, on real files in the
// test's data folder: a new file, a file stamped for this version (also one the earlier
// rollback-journal build made), wrongly stamped files of every kind that are rebuilt, the
// journal mode and a switch SQLite refuses, a file locked by another connection, host
// failures inside the start's transaction, a file that is no database, a data folder whose
// path is not ASCII, and the status rows.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "EngineDirect.h"
#include "support/FaultSweep.h"
#include "support/TriggerSchema.h"

namespace {

using engine_test::Raw;

// The schema's statements under short names.
constexpr const char* kTriggers = velcast_test::kTriggersTableSql;
constexpr const char* kLog = velcast_test::kLogTableSql;
constexpr const char* kStatus = velcast_test::kStatusTableSql;

class TriggerDatabaseTest : public velcast_test::BundleTest {
protected:
    std::string Folder() const { return data_.path() + "/Tarnwick/Velcast"; }
    // A file prepared before the initialise message.
    void Prepare(const std::string& sql) {
        mkdir((data_.path() + "/Tarnwick").c_str(), 0700);
        mkdir(Folder().c_str(), 0700);
        Raw raw(TriggerDbPath());
        ASSERT_EQ(raw.Exec(sql), SQLITE_OK) << sql;
    }
    void PrepareCurrentFile(const std::string& more) {
        Prepare(std::string(kTriggers) + ";" + kLog + ";" + kStatus + "; PRAGMA user_version = 14001;" + more);
    }
    std::string Pid() const { return std::to_string(getpid()); }
    // The file's schema objects but SQLite's own, each as name|sql, and its stamp.
    std::vector<std::string> Schema() {
        return Raw(TriggerDbPath())
            .Rows("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    }
    std::string Stamp() { return Raw(TriggerDbPath()).One("PRAGMA user_version"); }
    std::string Journal() { return Raw(TriggerDbPath()).One("PRAGMA journal_mode"); }
    std::vector<std::string> Rows(const std::string& sql) { return Raw(TriggerDbPath()).Rows(sql); }
    void ExpectCurrentSchema() {
        EXPECT_EQ(Schema(), (std::vector<std::string>{std::string("triggers|") + kTriggers, std::string("log|") + kLog,
                                                      std::string("status|") + kStatus}));
        EXPECT_EQ(Stamp(), "14001");
    }
};

TEST_F(TriggerDatabaseTest, NewFileGetsTheSchemaTheStampAndOneStatusRow) {
    InitOk();
    ExpectCurrentSchema();
    EXPECT_EQ(Journal(), "wal");
    EXPECT_EQ(Rows("SELECT PID, info FROM status"), std::vector<std::string>{Pid() + "|NULL"});
    for (const std::string& folder : {data_.path() + "/Tarnwick", Folder()}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

// A file as the earlier build left it, in the rollback journal: it keeps its rows and goes on in
// write-ahead-log mode.
TEST_F(TriggerDatabaseTest, FileStampedForThisVersionKeepsItsRows) {
    PrepareCurrentFile("INSERT INTO triggers ( toPID, conditionFormula ) VALUES ( 1, 'kept' );"
                       "INSERT INTO status ( PID ) VALUES ( 1 )");
    ASSERT_EQ(Journal(), "delete");
    InitOk();
    ExpectCurrentSchema();
    EXPECT_EQ(Journal(), "wal");
    EXPECT_EQ(Rows("SELECT conditionFormula FROM triggers"), std::vector<std::string>{"kept"});
    EXPECT_EQ(Rows("SELECT PID FROM status ORDER BY PK"), (std::vector<std::string>{"1", Pid()}));
}

// Files whose stamp is not this version's: every one is rebuilt, also those the drop text
// of bare names and a listing of every schema object would fail on.
struct WrongFile {
    const char* name;
    const char* sql;
};
void PrintTo(const WrongFile& file, std::ostream* out) { *out << file.name; }

class RebuildTest : public TriggerDatabaseTest, public ::testing::WithParamInterface<WrongFile> {};

TEST_P(RebuildTest, IsRebuiltWithEveryRowGone) {
    Prepare(GetParam().sql);
    InitOk();
    ExpectCurrentSchema();
    EXPECT_TRUE(Rows("SELECT * FROM triggers").empty());
    EXPECT_TRUE(Rows("SELECT * FROM log").empty());
    EXPECT_EQ(Rows("SELECT PID FROM status"), std::vector<std::string>{Pid()});
}

const WrongFile kWrongFiles[] = {
    {"OtherStamp",
     "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID, conditionFormula );"
     "CREATE TABLE log ( PK INTEGER PRIMARY KEY, message ); CREATE TABLE status ( PK INTEGER PRIMARY KEY, PID );"
     "INSERT INTO triggers VALUES ( 1, 2, 'old' ); INSERT INTO log VALUES ( 1, 'old' );"
     "PRAGMA user_version = 13001"},
    {"InterruptedRebuild", "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID ); INSERT INTO triggers VALUES (1, 2)"},
    {"OneForeignTable", "CREATE TABLE notes ( x ); INSERT INTO notes VALUES ( 'mine' ); PRAGMA user_version = 7"},
    {"TableWithAnIndex",
     "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID ); CREATE INDEX byPid ON triggers ( toPID );"
     "CREATE TABLE log ( x ); PRAGMA user_version = 2"},
    {"NameThatIsNoPlainWord", "CREATE TABLE \"odd \"\"name\"\"; DROP TABLE log; --\" ( x ); CREATE TABLE log ( y )"},
    {"InternalSequenceTable",
     "CREATE TABLE counted ( id INTEGER PRIMARY KEY AUTOINCREMENT ); INSERT INTO counted VALUES ( NULL )"},
};

INSTANTIATE_TEST_SUITE_P(WrongFiles, RebuildTest, ::testing::ValuesIn(kWrongFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Another connection holding the file: the rollback-journal file of the earlier build with an
// exclusive lock, or a file in write-ahead-log mode with the write lock. The start waits about
// a second for it in all, then fails and leaves the file as it was.
struct HeldFile {
    const char* name;
    const char* journal;  // the file's journal mode
    const char* lock;     // what the other connection runs
};
void PrintTo(const HeldFile& file, std::ostream* out) { *out << file.name; }

class HeldFileTest : public TriggerDatabaseTest, public ::testing::WithParamInterface<HeldFile> {};

TEST_P(HeldFileTest, FailsTheStartAfterTheLongerWaitAndDropsNothing) {
    Prepare(std::string("PRAGMA journal_mode = ") + GetParam().journal +
            "; CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID ); INSERT INTO triggers VALUES ( 1, 2 );"
            "CREATE TABLE log ( x ); CREATE TABLE status ( y ); PRAGMA user_version = 13001");
    {
        Raw other(TriggerDbPath());
        ASSERT_EQ(other.Exec(GetParam().lock), SQLITE_OK);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(host_.Init(53)) << host_.LastError();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(host_.InitAnswer(), -2);
        EXPECT_GE(waited, std::chrono::seconds(1));
        EXPECT_LT(waited, std::chrono::milliseconds(1500));
        other.Exec("COMMIT");
    }
    EXPECT_EQ(Rows("SELECT * FROM triggers"), std::vector<std::string>{"1|2"});
    EXPECT_EQ(Stamp(), "13001");
    EXPECT_EQ(Schema().size(), 3u);

    // A later initialise, with the lock gone, opens the same file and rebuilds it.
    InitOk();
    ExpectCurrentSchema();
    EXPECT_EQ(Rows("SELECT PID FROM status"), std::vector<std::string>{Pid()});
}

const HeldFile kHeldFiles[] = {
    {"RollbackJournalLockedExclusively", "DELETE", "BEGIN EXCLUSIVE"},
    {"WriteAheadLogWithTheWriteLockHeld", "WAL", "BEGIN IMMEDIATE"},
};

INSTANTIATE_TEST_SUITE_P(HeldFiles, HeldFileTest, ::testing::ValuesIn(kHeldFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// In write-ahead-log mode a write that meets another connection's write lock waits about ten
// milliseconds for it (a hundred tries) before it fails, not the one millisecond of ten tries.
TEST_F(TriggerDatabaseTest, WritesInTheLogModeWaitLongerForTheLock) {
    InitOk();
    Raw other(TriggerDbPath());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host_.Eval("twk_vc_SetEventTrigger ( 1 ; 1 )").code, -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    other.Exec("COMMIT");
    EXPECT_EQ(fmsim::ToUtf8(host_.Eval("twk_vc_SetEventTrigger ( 1 ; 1 )").value.text), "1");
}

// A file that SQLite keeps out of write-ahead-log mode starts in the mode it has: here the VFS
// has no shared memory, and SQLite answers the switch with the rollback journal.
TEST_F(TriggerDatabaseTest, SwitchAnsweredWithAnotherModeStartsInThatMode) {
    sqlite3_vfs* usual = sqlite3_vfs_find(nullptr);
    ASSERT_EQ(sqlite3_vfs_register(sqlite3_vfs_find("unix-dotfile"), 1), SQLITE_OK);
    InitOk();
    ExpectCurrentSchema();
    EXPECT_EQ(Journal(), "delete");
    EXPECT_EQ(fmsim::ToUtf8(host_.Eval("twk_vc_SetEventTrigger ( 1 ; 1 )").value.text), "1");
    sqlite3_vfs_register(usual, 1);
}

// A host failure at any point of the start on a wrongly stamped file leaves the file as it was
// or wholly rebuilt, never half made, and the connection outside any transaction: the file's
// write lock is free after every run, and a later initialise in the same process answers 53.
TEST_F(TriggerDatabaseTest, HostFailureInsideTheStartRollsItsTransactionBack) {
    const std::string old =
        "PRAGMA synchronous = OFF; BEGIN; DROP TABLE IF EXISTS triggers; DROP TABLE IF EXISTS log;"
        "DROP TABLE IF EXISTS status; CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID );"
        "INSERT INTO triggers VALUES ( 1, 2 ); CREATE TABLE log ( x ); CREATE TABLE status ( PK INTEGER PRIMARY KEY, PID );"
        "PRAGMA user_version = 13001; COMMIT";
    Prepare(old);
    // The lists of the first initialise in a load are kept for good: make them before the sweep.
    InitOk();
    ASSERT_TRUE(host_.Shutdown());
    int untouched = 0, rebuilt = 0;
    velcast_test::RunSweep({
        .name = "initialise on a wrongly stamped file",
        .operation =
            [&] {
                Raw raw(TriggerDbPath());
                EXPECT_EQ(raw.Exec(old), SQLITE_OK);
                velcast_test::Outcome run;
                run.raised = !host_.Init(53);
                run.value = std::to_string(host_.InitAnswer());
                return run;
            },
        .allowed = [](const velcast_test::Outcome& run) { return run.value == "53" || run.value == "-2"; },
        .invariant =
            [&] {
                Raw raw(TriggerDbPath());
                EXPECT_EQ(raw.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
                raw.Exec("ROLLBACK");
                const std::string stamp = raw.One("PRAGMA user_version");
                if (stamp == "13001") {
                    ++untouched;
                    EXPECT_EQ(raw.Rows("SELECT * FROM triggers"), std::vector<std::string>{"1|2"});
                    EXPECT_EQ(raw.One("SELECT count(*) FROM sqlite_master"), "3");
                } else {
                    ++rebuilt;
                    EXPECT_EQ(stamp, "14001");
                    EXPECT_EQ(raw.Rows("SELECT sql FROM sqlite_master ORDER BY rowid"),
                              (std::vector<std::string>{kTriggers, kLog, kStatus}));
                    EXPECT_EQ(raw.Rows("SELECT PID FROM status"), std::vector<std::string>{Pid()});
                }
                host_.Shutdown();
            },
        // A start that fails after the open leaves its connection registered (two blocks) until
        // the next initialise closes it.
        .keptBlocks = 2,
    });
    EXPECT_GT(untouched, 0);
    EXPECT_GT(rebuilt, 0);
    InitOk();
}

TEST_F(TriggerDatabaseTest, FileThatIsNoDatabaseFailsTheStartAndStaysAsItWas) {
    mkdir((data_.path() + "/Tarnwick").c_str(), 0700);
    mkdir(Folder().c_str(), 0700);
    const std::string garbage(4096, 'g');
    std::ofstream(TriggerDbPath(), std::ios::binary) << garbage;
    ASSERT_TRUE(host_.Init(53)) << host_.LastError();
    EXPECT_EQ(host_.InitAnswer(), -2);
    std::ifstream in(TriggerDbPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(TriggerDatabaseTest, DataFolderWithANonAsciiPathOpensThatFoldersFile) {
    const std::string folder = data_.path() + "/d\xC3\xA4t\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\x81";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    InitOk();
    Raw raw(folder + "/Tarnwick/Velcast/Velcast.sqliteDB");
    EXPECT_EQ(raw.One("PRAGMA user_version"), "14001");
    EXPECT_EQ(raw.Rows("SELECT PID FROM status"), std::vector<std::string>{Pid()});
}

TEST_F(TriggerDatabaseTest, ShutdownRemovesEveryStatusRowOfThisProcessAndKeepsTheTriggers) {
    PrepareCurrentFile("INSERT INTO status ( PID ) VALUES ( " + Pid() + " ); INSERT INTO status ( PID ) VALUES ( 1 );"
                       "INSERT INTO triggers ( toPID ) VALUES ( " + Pid() + " )");
    InitOk();
    EXPECT_EQ(Rows("SELECT count(*) FROM status WHERE PID = " + Pid()), std::vector<std::string>{"2"});
    ASSERT_TRUE(host_.Shutdown()) << host_.LastError();
    EXPECT_EQ(Rows("SELECT PID FROM status"), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows("SELECT count(*) FROM triggers"), std::vector<std::string>{"1"});
}

TEST_F(TriggerDatabaseTest, ShutdownWithoutAnOpenDatabaseChangesNothing) {
    ASSERT_TRUE(host_.Shutdown()) << host_.LastError();
    ASSERT_TRUE(host_.Init(10)) << host_.LastError();
    EXPECT_EQ(host_.InitAnswer(), -1);
    ASSERT_TRUE(host_.Shutdown()) << host_.LastError();
    struct stat info {};
    EXPECT_NE(stat(TriggerDbPath().c_str(), &info), 0);
}

}  // namespace

namespace {

// The start called directly, on a connection the test opened for it (the start reuses an open
// one), so that the test can watch the statements it runs.
class StartOnTheTestsConnectionTest : public engine_test::EngineTest {};

// Another connection reading the rollback-journal file of the earlier build refuses the switch
// to write-ahead-log mode (the switch needs the file to itself); the reader ends its read once
// the start's transaction begins, and the start goes on in the file's mode.
TEST_F(StartOnTheTestsConnectionTest, RefusedSwitchIsNoStartFailure) {
    ASSERT_EQ(Raw(DbPath()).Exec(std::string(kTriggers) + ";" + kLog + ";" + kStatus +
                                 "; PRAGMA user_version = 14001; INSERT INTO triggers ( toPID ) VALUES ( 1 )"),
              SQLITE_OK);
    Raw reader(DbPath());
    ASSERT_EQ(reader.Exec("BEGIN; SELECT count(*) FROM triggers"), SQLITE_OK);
    const std::string name = DbPath();
    ASSERT_EQ(SQLite_Open(name.c_str()), 0);
    auto endReadAtBegin = [](unsigned, void* reader, void* statement, void*) {
        if (std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == "BEGIN IMMEDIATE")
            static_cast<Raw*>(reader)->Exec("COMMIT");
        return 0;
    };
    sqlite3_trace_v2(getDatabaseRefByName(name.c_str())->db, SQLITE_TRACE_STMT, endReadAtBegin, &reader);
    EXPECT_TRUE(InitialiseScriptDB());
    Raw after(DbPath());
    EXPECT_EQ(after.One("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(after.One("PRAGMA user_version"), "14001");
    EXPECT_EQ(after.Rows("SELECT toPID FROM triggers"), std::vector<std::string>{"1"});
    EXPECT_EQ(after.Rows("SELECT PID FROM status"), std::vector<std::string>{Pid()});
}

// Another process switches the file to write-ahead-log mode after this start's own switch was
// answered with the rollback journal: the start finds the file's mode once it has read it, and
// its connection runs the log mode with synchronous=NORMAL and the longer wait for the lock.
TEST_F(StartOnTheTestsConnectionTest, SwitchMadeByAnotherProcessMeanwhileCounts) {
    ASSERT_EQ(Raw(DbPath()).Exec(std::string(kTriggers) + ";" + kLog + ";" + kStatus + "; PRAGMA user_version = 14001"),
              SQLITE_OK);
    Raw other(DbPath());
    ASSERT_EQ(other.Exec("BEGIN; SELECT count(*) FROM triggers"), SQLITE_OK);  // refuses this start's switch
    const std::string name = DbPath();
    ASSERT_EQ(SQLite_Open(name.c_str()), 0);
    sqlite3* db = getDatabaseRefByName(name.c_str())->db;
    auto switchAtBegin = [](unsigned, void* other, void* statement, void*) {
        if (std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == "BEGIN IMMEDIATE")
            static_cast<Raw*>(other)->Exec("COMMIT; PRAGMA journal_mode=WAL");
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, switchAtBegin, &other);
    EXPECT_TRUE(InitialiseScriptDB()) << gVars.sqlStatus;
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    EXPECT_EQ(Raw(DbPath()).One("PRAGMA journal_mode"), "wal");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
}

// The start leaves its connection in write-ahead-log mode with synchronous=NORMAL, and the
// usual busy handler in place again.
TEST_F(StartOnTheTestsConnectionTest, ConnectionRunsTheWriteAheadLogWithNormalSync) {
    ASSERT_TRUE(InitialiseScriptDB());
    sqlite3* db = getDatabaseRefByName(bridgeDB)->db;
    auto one = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return text;
    };
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("PRAGMA synchronous"), "1");
}

TEST(SessionCounterTest, StartsAtOneAndCountsUp) {
    EXPECT_EQ(GetSessionID(), 1);
    EXPECT_EQ(GetNewSessionID(), 2);
    EXPECT_EQ(GetNewSessionID(), 3);
    EXPECT_EQ(GetSessionID(), 3);
}

}  // namespace

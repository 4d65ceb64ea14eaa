// The polling pass on a real trigger database: the due rule (own rows, enabled, interval,
// start, stop), conditions that must give exactly "1" and are passed over otherwise,
// one-shot and repeating runs, log rows, the fallback when the log cannot be written,
// failed statements that end the pass, actions that change the table, a locked file,
// and host failures at every point, which leave no table or host object behind.
#include "engine/PollingPass.h"

#include "EngineDirect.h"
#include "support/FaultSweep.h"

namespace {

using engine_test::EngineTest;
using engine_test::Raw;

// Runs ProcessIn against a real database file and looks at what it leaves there. SetUp readies the
// engine's own database and then opens raw_, a second connection through which the tests insert
// rows and read tables without going through the engine. Conditions and actions are host formulas,
// many of them calling Rec, so calls_ shows which formulas were evaluated and in what order. A
// typical test goes AddRow, ProcessIn, then compares calls_, Triggers() and Log().
class PollingPassTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A failed ASSERT returns from SetUp before raw_ exists and Rec is registered; TearDown
        // runs all the same, hence its test of raw_.
        ASSERT_TRUE(InitialiseScriptDB());
        raw_ = std::make_unique<Raw>(DbPath());
        gVars.triggerLogEnabled = 1;
        // calls_ outlives the fixture object made for each test, so entries of the test before
        // must go.
        calls_.clear();
        // Records its parameter; its result stays empty.
        fmsim::RegisterHostFunction(u"Rec", 1, 1, [](const fmx::ExprEnv&, const fmx::DataVect& p, fmx::Data&) {
            const fmx::Data* value = fmx::SdkCall(FM_DataVect_At, &p, 0u);
            calls_.push_back(fmsim::ToUtf8(fmsim::ValueOf(value).text));
            return int16_t{0};
        });
    }
    void TearDown() override {
        if (raw_) fmsim::UnregisterHostFunction(u"Rec");
        EngineTest::TearDown();
    }

    // Inserts a trigger row; SQL expressions for the times (or "NULL"); answers its PK.
    std::string AddRow(const std::string& condition, const std::string& action, const std::string& interval = "0",
                       const std::string& start = "NULL", const std::string& stop = "NULL", std::string pid = "") {
        // Left out, pid becomes the test's own, so the row counts as one of this pass;
        // DueRuleHonoursProcessStartAndStop passes another number to get a foreign row.
        if (pid.empty()) pid = Pid();
        // Doubles each single quote, so a formula with "it's" goes in as 'it''s' and stays one SQL
        // literal.
        auto quote = [](const std::string& s) {
            std::string q = "'";
            for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
            return q + "'";
        };
        // interval, start and stop go in unquoted, so callers must pass SQL: NULL, '' with its
        // quotes, or a datetime call. Rows start enabled; a disabled one needs an UPDATE
        // afterwards.
        const std::string sql =
            "INSERT INTO triggers ( toPID, conditionFormula, actionFormula, interval, enabled, startRunningOn, "
            "stopRunningOn ) VALUES ( " +
            pid + ", " + quote(condition) + ", " + quote(action) + ", " + interval + ", 1, " + start + ", " + stop + ")";
        // EXPECT rather than ASSERT, since ASSERT may only be used where the function returns
        // void.
        EXPECT_EQ(raw_->Exec(sql), SQLITE_OK) << sql;
        // The last row id is kept per connection, so rows the engine inserts on its own connection
        // do not disturb it.
        return std::to_string(sqlite3_last_insert_rowid(raw_->db()));
    }
    // The format runs from year down to second in fixed width, so comparing two such texts as
    // strings also orders them in time.
    std::string Now() { return raw_->One("SELECT datetime('now', 'localtime')"); }
    // Cells are joined with '|' and a null reads "NULL", so an untouched row looks like
    // "1|1|NULL".
    std::vector<std::string> Triggers() { return raw_->Rows("SELECT PK, enabled, lastRun FROM triggers ORDER BY PK"); }
    std::vector<std::string> Log() { return raw_->Rows("SELECT triggerID, message, timestamp FROM log ORDER BY PK"); }

    std::unique_ptr<Raw> raw_;
    // Static because the Rec lambda captures nothing and could not reach a member of the fixture
    // object.
    static inline std::vector<std::string> calls_;
};

TEST_F(PollingPassTest, OneShotRunsOnceIsDeletedAndLogged) {
    // Rec answers an empty text, so the action's result, and thus the log message, is just " it's
    // done". Its apostrophe must survive the insert into the log.
    const std::string pk = AddRow("Get ( FileName ) = \"Events\"", "Rec ( \"ran\" ) & \" it's done\"");
    const std::string before = Now();
    ProcessIn();
    const std::string after = Now();
    EXPECT_EQ(calls_, std::vector<std::string>{"ran"});
    EXPECT_EQ(fills_, 1);
    EXPECT_TRUE(Triggers().empty());
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    // The timestamp is the last cell, so cutting at the last '|' leaves the id and message.
    EXPECT_EQ(log[0].substr(0, log[0].rfind('|')), pk + "| it's done");
    const std::string when = log[0].substr(log[0].rfind('|') + 1);
    // Times have whole seconds, so all three may be equal; hence LE on both sides.
    EXPECT_LE(before, when);
    EXPECT_LE(when, after);
    ProcessIn();
    EXPECT_EQ(calls_.size(), 1u);
    // The pass holds its rows as a query result; a count of 0 shows that it was freed.
    EXPECT_EQ(gQueryList->count, 0);
}

TEST_F(PollingPassTest, RepeatingRowIsStampedAndWaitsItsInterval) {
    const std::string pk = AddRow("1", "Rec ( \"tick\" )", "60");
    const std::string before = Now();
    ProcessIn();
    ProcessIn();  // ran less than 60 seconds ago
    EXPECT_EQ(calls_.size(), 1u);
    const auto rows = Triggers();
    ASSERT_EQ(rows.size(), 1u);
    // The prefix is the key plus the three units "|1|": for key 1, units 0 to 3 are "1|1|" and
    // lastRun starts at unit 4.
    EXPECT_EQ(rows[0].substr(0, pk.size() + 3), pk + "|1|");
    EXPECT_LE(before, rows[0].substr(pk.size() + 3));

    // Sets the last run back 61 seconds instead of waiting; 61 is past the interval of 60, so the
    // row is due again.
    raw_->Exec("UPDATE triggers SET lastRun = datetime('now', 'localtime', '-61 seconds')");
    ProcessIn();
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(PollingPassTest, IntervalTextDecidesBetweenOneShotAndRepeating) {
    // The empty text and NULL count as one-shot just like 0, so a row without an interval is
    // deleted after its run. A fraction such as 1.5 repeats.
    const struct {
        const char* interval;  // as stored
        bool oneShot;
    } cases[] = {{"0", true}, {"''", true}, {"NULL", true}, {"1", false}, {"1.5", false}, {"60", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        raw_->Exec("DELETE FROM triggers");
        const std::string pk = AddRow("1", "\"ran\"", c.interval);
        ProcessIn();
        const auto rows = Triggers();
        if (c.oneShot) {
            EXPECT_TRUE(rows.empty());
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].substr(0, pk.size() + 3), pk + "|1|");
        }
    }
}

TEST_F(PollingPassTest, OnlyTheText1CountsAndFalseConditionsArePassedOver) {
    AddRow("0", "Rec ( \"zero\" )");
    // Equal to one as a number but not as text, as is " 1" below; the calculated 2 - 1 gives
    // exactly "1" and runs.
    AddRow("\"1.0\"", "Rec ( \"one point zero\" )");
    AddRow("\"true\"", "Rec ( \"true\" )");
    AddRow("\" 1\"", "Rec ( \"blank one\" )");
    const std::string pk = AddRow("2 - 1", "Rec ( \"last\" )");
    ProcessIn();
    EXPECT_EQ(calls_, std::vector<std::string>{"last"});
    // One per due row, not per formula: five conditions and one action were evaluated here.
    EXPECT_EQ(fills_, 5);
    const auto rows = Triggers();
    ASSERT_EQ(rows.size(), 4u);  // the four false rows wait, untouched
    // From the first '|' on, the row shows enabled and lastRun; NULL means a false condition does
    // not stamp the row, so an interval would not start to count.
    for (const auto& row : rows) EXPECT_EQ(row.substr(row.find('|')), "|1|NULL");
    ProcessIn();
    EXPECT_EQ(calls_.size(), 1u);
}

// Here the conditions call Rec, so calls_ names the rows that passed the due rule. Rec's empty
// result is not "1", so no action runs and the rows stay.
TEST_F(PollingPassTest, DueRuleHonoursProcessStartAndStop) {
    AddRow("Rec ( \"future start\" )", "0", "0", "datetime('now', 'localtime', '+1 hour')");
    AddRow("Rec ( \"past stop\" )", "0", "0", "NULL", "datetime('now', 'localtime', '-1 second')");
    // The stop bound is exclusive: a row whose stop equals the current second is already over. If
    // the clock ticks before the pass, it is past stop anyway, so the result does not depend on
    // timing.
    AddRow("Rec ( \"stop now\" )", "0", "0", "NULL", "datetime('now', 'localtime', '-0 seconds')");
    AddRow("Rec ( \"other process\" )", "0", "0", "NULL", "NULL", std::to_string(getpid() + 1));
    // Not a time SQLite can read; such a row is held back rather than treated as having no start.
    AddRow("Rec ( \"unreadable start\" )", "0", "0", "'tomorrow'");
    AddRow("Rec ( \"window\" )", "0", "0", "datetime('now', 'localtime', '-1 hour')",
           "datetime('now', 'localtime', '+1 hour')");
    // Empty texts in start and stop set no limit, just like NULL.
    AddRow("Rec ( \"empty times\" )", "0", "''", "''", "''");
    // The inner AddRow runs first and its key completes the UPDATE, so the row is disabled before
    // the pass sees it.
    raw_->Exec("UPDATE triggers SET enabled = 0 WHERE PK = " +
               AddRow("Rec ( \"disabled\" )", "0"));
    ProcessIn();
    EXPECT_EQ(calls_, (std::vector<std::string>{"window", "empty times"}));
    EXPECT_EQ(Triggers().size(), 8u);  // nothing was run, so nothing was deleted
}

TEST_F(PollingPassTest, LogOffWritesNoRows) {
    gVars.triggerLogEnabled = 0;
    AddRow("1", "\"quiet\"");
    ProcessIn();
    EXPECT_TRUE(Triggers().empty());
    EXPECT_TRUE(Log().empty());
}

TEST_F(PollingPassTest, FailedLogInsertWritesTheErrorRowHandsOverTheStatementAndEndsThePass) {
    // Refuses ordinary log rows but lets the message 'error' through, so the normal insert fails
    // while the fallback row can still be written.
    ASSERT_EQ(raw_->Exec("CREATE TRIGGER refuse BEFORE INSERT ON log WHEN NEW.message <> 'error' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    std::vector<std::u16string> logged;
    fmsim::RegisterHostFunction(u"Twk_Xr_TxtLog", 1, 1,
                                [&logged](const fmx::ExprEnv&, const fmx::DataVect& p, fmx::Data&) {
                                    logged.push_back(fmsim::ValueOf(fmx::SdkCall(FM_DataVect_At, &p, 0u)).text);
                                    return int16_t{0};
                                });
    const std::string pk = AddRow("1", "\"say \\\"hi\\\" \\\\ it's\"");
    AddRow("1", "Rec ( \"second\" )");
    ProcessIn();
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(Log(), std::vector<std::string>{pk + "|error|NULL"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(fmsim::ToUtf8(logged[0]), "insert into log ( triggerID, message, timestamp ) values ( " + pk +
                                            ", 'say \"hi\" \\ it''s', datetime('now', 'localtime') )");
    const auto rows = Triggers();
    ASSERT_EQ(rows.size(), 2u);
    // Shows the order of steps: the row is stamped and disabled before the log insert and deleted
    // only after it. Ending in between leaves it disabled, so it will not run twice.
    EXPECT_EQ(rows[0].substr(0, pk.size() + 3), pk + "|0|");  // the one-shot row stays, disabled
    fmsim::UnregisterHostFunction(u"Twk_Xr_TxtLog");
}

TEST_F(PollingPassTest, FailedUpdateOrDeleteEndsThePass) {
    // A refused update leaves the row as inserted. A refused delete comes after the update, so the
    // row is already disabled and stamped; its time varies, so only the "0|" before it is
    // compared.
    const struct {
        const char* trigger;
        const char* firstRow;  // enabled|lastRun of the first row afterwards
    } cases[] = {
        {"BEFORE UPDATE ON triggers", "1|NULL"},
        {"BEFORE DELETE ON triggers", "0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        // The delete runs while the trigger of the case before still exists, so the case that
        // refuses deletes has to come last.
        raw_->Exec("DELETE FROM triggers; DROP TRIGGER IF EXISTS refuse");
        ASSERT_EQ(raw_->Exec(std::string("CREATE TRIGGER refuse ") + c.trigger +
                             " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_OK);
        calls_.clear();
        AddRow("1", "Rec ( \"first\" )");
        AddRow("1", "Rec ( \"second\" )");
        ProcessIn();
        // The action runs before the row is updated, so "first" is recorded in both cases;
        // "second" is never reached.
        EXPECT_EQ(calls_, std::vector<std::string>{"first"});
        const auto rows = Triggers();
        ASSERT_EQ(rows.size(), 2u);
        const std::string first = rows[0].substr(rows[0].find('|') + 1);
        EXPECT_EQ(first.substr(0, std::string(c.firstRow).size()), c.firstRow);
        EXPECT_EQ(gQueryList->count, 0);
    }
}

TEST_F(PollingPassTest, RowsReadAtTheStartAreHandledEvenWhenAnActionDeletesThem) {
    static Raw* wiper = nullptr;
    wiper = raw_.get();
    fmsim::RegisterHostFunction(u"Wipe", 1, 1, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) {
        wiper->Exec("DELETE FROM triggers");
        return int16_t{0};
    });
    // Empties the table in the middle of the pass. The second row still runs because it was read
    // beforehand, and updates or deletes that match no row do not count as failures.
    AddRow("1", "Wipe ( 1 )");
    AddRow("1", "Rec ( \"still handled\" )");
    ProcessIn();
    EXPECT_EQ(calls_, std::vector<std::string>{"still handled"});
    EXPECT_EQ(Log().size(), 2u);
    fmsim::UnregisterHostFunction(u"Wipe");
}

// Readers do not wait for writers in write-ahead-log mode: only a connection that holds the file
// in exclusive locking mode (taken while no other connection had it open) keeps the select out.
TEST_F(PollingPassTest, LockedFileEndsThePassWithoutEvaluating) {
    AddRow("Rec ( \"condition\" )", "0");
    // Both this connection and the engine's must be closed, or the other one could not get the
    // file to itself.
    raw_.reset();
    ASSERT_EQ(SQLite_Close(bridgeDB), 0);
    {
        Raw other(DbPath());
        ASSERT_EQ(other.Exec("PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM triggers"), SQLITE_OK);
        ASSERT_EQ(SQLite_Open(bridgeDB), 0);
        ProcessIn();
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(fills_, 0);
    }
    // The other connection closed at the end of the block, so the same pass now reads the row and
    // evaluates its condition.
    ProcessIn();
    EXPECT_EQ(calls_.size(), 1u);
}

// A failed delete is not raised and leaves its object to the host; every other failure
// leaves the pass, and everything made so far is deleted on the way out.
TEST_F(PollingPassTest, HostFailuresAnywhereLeaveNoTableOrHostObjectBehind) {
    auto rows = [&] { return std::to_string(Triggers().size()) + " triggers, " + std::to_string(Log().size()) + " log"; };
    velcast_test::RunSweep({
        .name = "polling pass",
        .operation =
            [&] {
                // The sweep runs this operation repeatedly; without the clean start, the repeating
                // row of one run would add to the counts of the next.
                raw_->Exec("DELETE FROM triggers; DELETE FROM log");
                // This one-shot row is deleted and the one with interval 5 stays, while both write
                // to the log: hence "1 triggers, 2 log".
                AddRow("1", "\"logged\"");
                AddRow("1", "\"again\"", "5");
                ProcessIn();
                return velcast_test::Outcome{.value = rows()};
            },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == "1 triggers, 2 log"; },
        .invariant = [&] { EXPECT_EQ(gQueryList->count, 0); },
    });
}

}  // namespace

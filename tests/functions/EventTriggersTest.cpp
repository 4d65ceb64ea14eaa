// The event trigger functions called by name from calculations, on the trigger database
// of the test's data folder: the inserted row, texts with quotes and SQL marks, interval
// forms, timestamp parameters (their wall clock whatever the zone) and the native-type
// tests, reading rows back, every clear selector, no open database, a locked file, and
// host failures at every point.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <MacSim.h>

#include "FMWrapper/FMSim.h"
#include "support/CallFunction.h"
#include "support/FaultSweep.h"
#include "support/RawConnection.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::ExpectUntouched;
using velcast_test::Raw;

// Tests act through calculations and check the outcome through raw_, a second connection to the
// same file, so what they see has really been written to the database. The base class does not
// initialise the plug-in; a test calls Ready, or prepares the folder first when the open is meant
// to fail.
class EventTriggersTest : public velcast_test::BundleTest {
protected:
    // The order matters: the initialise makes the trigger database, and only then can the second
    // connection open that file and find its tables.
    void Ready() {
        InitOk();
        raw_ = std::make_unique<Raw>(TriggerDbPath());
    }
    // Evaluates a calculation; its result text and the evaluation's code.
    std::pair<std::string, int> Eval(const std::string& calculation) {
        fmsim::EvalResult r = host_.Eval(calculation);
        // Text and code are returned together because neither implies the other: a refused clear
        // can answer "?" with code 0, or the same text with code -1 when no database is open.
        return {fmsim::ToUtf8(r.value.text), r.code};
    }
    // The plug-in runs inside the test process, so the toPID it writes is this process's own id.
    std::string Pid() const { return std::to_string(getpid()); }
    std::vector<std::string> Triggers(const std::string& columns = "*") {
        // Sorting by PK gives the rows a fixed order, which the comparisons with whole vectors
        // need. Each row arrives as one text with its columns joined by "|" and SQL nulls shown as
        // NULL.
        return raw_->Rows("SELECT " + columns + " FROM triggers ORDER BY PK");
    }

    // Null until Ready has run, so Triggers must not be called before it.
    std::unique_ptr<Raw> raw_;
};

using Answer = std::pair<std::string, int>;

TEST_F(EventTriggersTest, SetInsertsARowAddressedToThisProcessAndAnswersItsKey) {
    Ready();
    // The calculation's own escapes are resolved before the function gets the text, so the stored
    // action holds plain quotes: Twk_Velcast ( "Hello" ).
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_Velcast ( \\\"Hello\\\" )\" )"), Answer("1", 0));
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( \"0\" ; \"\" )"), Answer("2", 0));
    // typeof shows that an interval left out is stored as the integer 0, not as null or text. A
    // new row is enabled, while its last run, start and stop are null.
    EXPECT_EQ(Triggers("PK, toPID, conditionFormula, actionFormula, interval, typeof(interval), enabled, lastRun, "
                       "startRunningOn, stopRunningOn"),
              (std::vector<std::string>{"1|" + Pid() + "|1|Twk_Velcast ( \"Hello\" )|0|integer|1|NULL|NULL|NULL",
                                        "2|" + Pid() + "|0||0|integer|1|NULL|NULL|NULL"}));
}

TEST_F(EventTriggersTest, TextsWithQuotesAndSqlMarksAreStoredUnchangedAndRunNothing) {
    Ready();
    const std::string texts[] = {
        "it's", "x'); DELETE FROM status; --", "a'' ; DROP TABLE log ; /*", "*/ -- ; '", "caf\xC3\xA9 \xE2\x82\xAC",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        raw_->Exec("DELETE FROM triggers");
        // The same text goes into all three parameters, interval included: the column keeps a text
        // that is not a number as it is. The key is taken from the answer and used for the read
        // below.
        auto [key, code] = Eval("twk_vc_SetEventTrigger ( \"" + text + "\" ; \"" + text + "\" ; \"" + text + "\" )");
        ASSERT_EQ(code, 0);
        EXPECT_EQ(Triggers("conditionFormula, actionFormula, interval"),
                  std::vector<std::string>{text + "|" + text + "|" + text});
        // A row reads back as key, process, condition, action, interval, enabled, last run, start
        // and stop, joined by "|" and ended by a carriage return. Nulls become empty, so three of
        // them after enabled give "1|||".
        EXPECT_EQ(Eval("twk_vc_GetEventTriggerData ( " + key + " )"),
                  Answer(key + "|" + Pid() + "|" + text + "|" + text + "|" + text + "|1|||\r", 0));
    }
    // Had one of the texts run as SQL, the status row would be gone, or dropping the log table
    // would leave fewer than three entries in the schema.
    EXPECT_EQ(raw_->Rows("SELECT count(*) FROM status"), std::vector<std::string>{"1"});
    EXPECT_EQ(raw_->Rows("SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"3"});
}

TEST_F(EventTriggersTest, IntervalIsStoredByTheColumnsAffinity) {
    Ready();
    // The column converts a text that reads as a number, so "60" becomes the integer 60, while
    // "soon" and the empty text stay text. Comparing typeof as well tells 60 from "60".
    const struct {
        const char* parameter;
        const char* stored;  // value|typeof
    } cases[] = {
        {"\"\"", "|text"}, {"0", "0|integer"}, {"\"60\"", "60|integer"}, {"1.5", "1.5|real"}, {"\"soon\"", "soon|text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        raw_->Exec("DELETE FROM triggers");
        EXPECT_EQ(Eval(std::string("twk_vc_SetEventTrigger ( 1 ; 1 ; ") + c.parameter + " )").second, 0);
        EXPECT_EQ(Triggers("interval, typeof(interval)"), std::vector<std::string>{c.stored});
    }
}

TEST_F(EventTriggersTest, StartAndStopMustBeTimestamps) {
    Ready();
    const std::string stamp = "Timestamp ( Date ( 3 ; 1 ; 2027 ) ; Time ( 8 ; 30 ; 0 ) )";
    // The first four put a date, a time, a number and a timestamp written as text in the start
    // position. The fifth shows that an empty text cannot skip the start to reach the stop; the
    // last has a valid start but a date as stop.
    const std::string refused[] = {
        "1 ; 1 ; 0 ; Date ( 3 ; 1 ; 2027 )",
        "1 ; 1 ; 0 ; Time ( 8 ; 30 ; 0 )",
        "1 ; 1 ; 0 ; 5",
        "1 ; 1 ; 0 ; \"3/1/2027 8:30:00\"",
        "1 ; 1 ; 0 ; \"\" ; " + stamp,
        "1 ; 1 ; 0 ; " + stamp + " ; Date ( 3 ; 2 ; 2027 )",
    };
    for (const std::string& parameters : refused) {
        SCOPED_TRACE(parameters);
        EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( " + parameters + " )").second, -1);
    }
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(EventTriggersTest, TimestampsKeepTheirWallClockWhateverTheZone) {
    Ready();
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // The C library takes up a changed TZ only when tzset runs, so this must come before the
        // call that stores the timestamps.
        tzset();
        raw_->Exec("DELETE FROM triggers");
        // In New York the clocks go from 2:00 to 3:00 on 14 March 2027, so 2:30 does not exist
        // there that day. A conversion through local time would move it; the stored text must
        // still say 02:30.
        EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( 1 ; 1 ; 60 ; Timestamp ( Date ( 3 ; 1 ; 2027 ) ; Time ( 8 ; 30 ; 0 ) ) ; "
                       "Timestamp ( Date ( 3 ; 14 ; 2027 ) ; Time ( 2 ; 30 ; 0 ) ) )")
                      .second,
                  0);
        EXPECT_EQ(Triggers("startRunningOn, stopRunningOn"),
                  std::vector<std::string>{"2027-03-01 08:30:00|2027-03-14 02:30:00"});
    }
}

TEST_F(EventTriggersTest, GetReadsThisProcesssRowsOnly) {
    Ready();
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData"), Answer("", 0));
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( \"c\" ; \"a\" ; 0 ; Timestamp ( Date ( 3 ; 1 ; 2027 ) ; "
                   "Time ( 8 ; 30 ; 0 ) ) )"),
              Answer("1", 0));
    // Takes PK 2 for a process id other than this one, which is why the next trigger set through
    // the plug-in answers key 3.
    raw_->Exec("INSERT INTO triggers ( toPID, conditionFormula ) VALUES ( " + std::to_string(getpid() + 1) + ", 'x' )");
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( \"c2\" ; \"a2\" ; 5 )"), Answer("3", 0));
    // Only the start is filled, so after enabled comes an empty last run, then the timestamp, then
    // an empty stop.
    const std::string first = "1|" + Pid() + "|c|a|0|1||2027-03-01 08:30:00|\r";
    const std::string third = "3|" + Pid() + "|c2|a2|5|1|||\r";
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData"), Answer(first + third, 0));
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData ( 1 )"), Answer(first, 0));
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData ( \"3\" )"), Answer(third, 0));
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData ( 2 )"), Answer("", 0));    // another process's row
    // Row 1 exists and belongs to this process, so an empty answer means that 1.5 is not cut down
    // to 1.
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData ( 1.5 )"), Answer("", 0));
}

TEST_F(EventTriggersTest, ClearSelectors) {
    Ready();
    const std::string me = Pid();
    const std::string other = std::to_string(getpid() + 1);
    // Selectors are matched exactly, case and spaces included; an unknown one answers "?" followed
    // by the selector, with code 0. No parameter clears both triggers and log. A number removes
    // the row with that key even when it belongs to another process, as key 2 does here.
    const struct {
        const char* call;
        Answer answer;
        const char* triggersLeft;  // toPIDs of the rows left, by PK; "me" and "other"
        int logLeft;
    } cases[] = {
        {"twk_vc_ClearEventTriggerData", {"", 0}, "", 0},
        {"twk_vc_ClearEventTriggerData ( \"myEvents\" )", {"", 0}, "other other", 2},
        {"twk_vc_ClearEventTriggerData ( \"otherEvents\" )", {"", 0}, "me me", 2},
        {"twk_vc_ClearEventTriggerData ( \"Log\" )", {"", 0}, "me other me other", 0},
        {"twk_vc_ClearEventTriggerData ( \"\" )", {"?", 0}, "me other me other", 2},
        {"twk_vc_ClearEventTriggerData ( \"myevents\" )", {"?myevents", 0}, "me other me other", 2},
        {"twk_vc_ClearEventTriggerData ( \" Log\" )", {"? Log", 0}, "me other me other", 2},
        {"twk_vc_ClearEventTriggerData ( 2 )", {"", 0}, "me me other", 2},
        {"twk_vc_ClearEventTriggerData ( Timestamp ( Date ( 1 ; 1 ; 2027 ) ; Time ( 0 ; 0 ; 0 ) ) )",
         {"invalid parameter", 0}, "me other me other", 2},
        {"twk_vc_ClearEventTriggerData ( Date ( 1 ; 1 ; 2027 ) )", {"invalid parameter", 0}, "me other me other", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        raw_->Exec("DELETE FROM triggers; DELETE FROM log");
        for (int i = 1; i <= 4; ++i) {
            // Odd keys go to this process and even ones to the other, so an untouched table reads
            // "me other me other" and clearing key 2 leaves "me me other".
            raw_->Exec("INSERT INTO triggers ( PK, toPID ) VALUES ( " + std::to_string(i) + ", " + (i % 2 ? me : other) +
                       " )");
        }
        raw_->Exec("INSERT INTO log ( triggerID, message ) VALUES ( 1, 'a' ), ( 2, 'b' )");
        EXPECT_EQ(Eval(c.call), c.answer);
        std::string left;
        // Turns the remaining process ids into words, since the real ids differ from run to run
        // and cannot stand in the table of cases.
        for (const std::string& pid : Triggers("toPID")) left.append(left.empty() ? "" : " ").append(pid == me ? "me" : "other");
        EXPECT_EQ(left, c.triggersLeft);
        EXPECT_EQ(raw_->Rows("SELECT count(*) FROM log"), std::vector<std::string>{std::to_string(c.logLeft)});
        // The status row survives every selector, also the call without a parameter that empties
        // the other two tables.
        EXPECT_EQ(raw_->Rows("SELECT count(*) FROM status"), std::vector<std::string>{"1"});
    }
}

TEST_F(EventTriggersTest, WithoutAnOpenDatabase) {
    // A folder where the file should be: the open fails and the start answers -2, the
    // functions stay registered.
    mkdir((data_.path() + "/Tarnwick").c_str(), 0700);
    mkdir((data_.path() + "/Tarnwick/Velcast").c_str(), 0700);
    // Must happen before the initialise: SQLite cannot open a directory as a database file, so the
    // open fails while the plug-in starts.
    ASSERT_EQ(mkdir(TriggerDbPath().c_str(), 0700), 0);
    ASSERT_TRUE(host_.Init(53)) << host_.LastError();
    ASSERT_EQ(host_.InitAnswer(), -2);
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( 1 ; 1 )").second, -1);
    // The read answers 14 here, while the set and clear functions answer -1.
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData").second, 14);
    ExpectUntouched(host_, "twk_vc_GetEventTriggerData", {}, 14);
    ExpectUntouched(host_, "twk_vc_SetEventTrigger", {"1", "1"}, -1);
    EXPECT_EQ(Eval("twk_vc_ClearEventTriggerData").second, -1);
    // A refused selector still gives its text, but the code is now -1; with an open database the
    // same call answers "?" with code 0.
    EXPECT_EQ(Eval("twk_vc_ClearEventTriggerData ( \"\" )"), Answer("?", -1));
    EXPECT_EQ(Eval("twk_vc_ClearEventTriggerData ( Date ( 1 ; 1 ; 2027 ) )"), Answer("invalid parameter", -1));
}

// Another connection holding the write lock fails the writes; the read does not wait for it.
TEST_F(EventTriggersTest, LockedFileFailsTheCallsAndInsertsNothing) {
    Ready();
    Raw other(TriggerDbPath());
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first write,
    // and the insert below would go through.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(Eval("twk_vc_SetEventTrigger ( 1 ; 1 )").second, -1);
    EXPECT_EQ(Eval("twk_vc_GetEventTriggerData"), Answer("", 0));
    EXPECT_EQ(Eval("twk_vc_ClearEventTriggerData ( \"Log\" )").second, -1);
    other.Exec("COMMIT");
    // Checked after the lock is released, so an insert that was merely delayed would show up here.
    EXPECT_TRUE(Triggers().empty());
}

// The refusals return before the result is set.
TEST_F(EventTriggersTest, RefusalsLeaveTheResultUntouched) {
    Ready();
    using velcast_test::Num;
    ExpectUntouched(host_, "twk_vc_SetEventTrigger", {"1", "1", Num("0"), Num("5")}, -1);  // not a timestamp
    {
        Raw other(TriggerDbPath());
        ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        ExpectUntouched(host_, "twk_vc_SetEventTrigger", {"1", "1"}, -1);  // the insert fails
        other.Exec("COMMIT");
    }
    EXPECT_TRUE(Triggers().empty());
    macsim::FailNewPtr(1);  // the key query gets no result table
    // The insert has already succeeded when the key query fails, so the code is 0 but no key is
    // set as the result. A caller cannot take an unset result as proof that no row was added.
    ExpectUntouched(host_, "twk_vc_SetEventTrigger", {"1", "1"}, 0);
    macsim::FailNewPtr(0);
    EXPECT_EQ(Triggers("actionFormula"), std::vector<std::string>{"1"});  // the row stays inserted
    // Readers do not wait for a writer here: a select fails on a file without its table.
    ASSERT_EQ(raw_->Exec("DROP TABLE triggers"), SQLITE_OK);
    // With the file open but its table gone the select itself fails and answers -1, unlike the 14
    // given when no database is open.
    ExpectUntouched(host_, "twk_vc_GetEventTriggerData", {}, -1);
}

// A failure inside a function reaches the host as a failed evaluation ("?"); every result table
// is freed, and a run that goes on (past a failed delete) answers as a clean one.
TEST_F(EventTriggersTest, HostFailuresAnywhereLeaveNoTableOrHostObjectBehind) {
    Ready();
    const std::string calls[] = {
        "twk_vc_SetEventTrigger ( \"it's\" ; 1 ; 5 ; Timestamp ( Date ( 3 ; 1 ; 2027 ) ; Time ( 8 ; 30 ; 0 ) ) )",
        "twk_vc_GetEventTriggerData ( 1 )",
        "twk_vc_ClearEventTriggerData ( \"other\" )",
        "twk_vc_ClearEventTriggerData ( 1 )",
    };
    for (const std::string& call : calls) {
        // Every run, the clean one first, starts from the same one row.
        auto run = [&] {
            // The calls add, read or remove rows, so without this reset the answers would depend
            // on the runs before. With row 1 in place, the read and the clear by key have
            // something to work on.
            raw_->Exec("DELETE FROM triggers; INSERT INTO triggers ( PK, toPID ) VALUES ( 1, " + Pid() + " )");
            // The text alone is enough for the sweep, because a failed evaluation shows as "?".
            // The clear with the unknown selector answers "?other" in a clean run, which differs
            // from that.
            return Eval(call).first;
        };
        velcast_test::SweepAgainstClean(call, run, velcast_test::Codes::Alternate, "?");
    }
}

}  // namespace

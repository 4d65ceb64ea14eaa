// The SQLite access layer on real files: query ids, unknown names and ids, result texts
// with their separators, the busy handlers against another connection's lock, write
// transactions and their rollback, failed opens, the registries before they exist, list
// bookkeeping, and blocks that cannot be had.
#include <Carbon/Carbon.h>
#include <MacSim.h>

#include <chrono>
#include <new>

#include "EngineDirect.h"

namespace {

using engine_test::Raw;
using engine_test::Utf8;

// Calls the access layer the way the engine does: databases are found by path in gDatabaseList,
// results by query id in gQueryList, and outcomes are read from return values and from
// gVars.sqlStatus and sqlErrText. The fixture supplies an open database under Name(), and Raw
// plays the competing or checking connection. A select that succeeds registers a result that lives
// until SQLite_FreeResultTable, so the tests free what they select and watch the list count and
// live memory blocks for leftovers. The last two suites use no fixture, as they need the lists
// absent or build one of their own.
class SQLiteLayerTest : public engine_test::OpenDatabaseTest {};

TEST_F(SQLiteLayerTest, QueryIdsStartAbovePlainCodesAndAreNeverReused) {
    // SQLite_Select answers either an id or an error code in one int, so ids start well above
    // plain codes such as SQLITE_ERROR (1) or SQLITE_BUSY (5).
    EXPECT_EQ(SQLite_Select(Name(), "SELECT 1"), 1002);
    EXPECT_EQ(SQLite_Select(Name(), "SELECT * FROM missing"), SQLITE_ERROR);
    EXPECT_EQ(gVars.sqlStatus, SQLITE_ERROR);
    EXPECT_EQ(Utf8(gVars.sqlErrText.get()), "no such table: missing");
    // The failed select used up no id: 1002 is followed by 1003.
    EXPECT_EQ(SQLite_Select(Name(), "SELECT 2"), 1003);
    EXPECT_EQ(gVars.sqlStatus, 0);
    EXPECT_EQ(Utf8(gVars.sqlErrText.get()), "");

    EXPECT_EQ(SQLite_FreeResultTable(1002), 0);
    // An id that was already freed is treated like one that never existed.
    EXPECT_EQ(SQLite_FreeResultTable(1002), -3);
    EXPECT_EQ(SQLite_GetRowCount(1002), -3);
    // 1002 is free by now but is not given out again, so a stale id cannot reach a newer result.
    EXPECT_EQ(SQLite_Select(Name(), "SELECT 3"), 1004);
    EXPECT_EQ(SQLite_FreeResultTable(1003), 0);
    EXPECT_EQ(SQLite_FreeResultTable(1004), 0);
    EXPECT_EQ(gQueryList->count, 0);
    // Each critical region entered was left again, and none was entered inside another.
    EXPECT_EQ(macsim::CriticalDepth(), 0);
    EXPECT_LE(macsim::DeepestCriticalDepth(), 1);
}

TEST_F(SQLiteLayerTest, UnknownNamesAndIds) {
    // Leaves an error text behind on purpose, so the checks below can show that an unknown name
    // changes the status but not the text.
    SQLite_Execute(Name(), "SELECT * FROM missing");
    EXPECT_EQ(SQLite_Select("other.db", "SELECT 1"), -3);
    EXPECT_EQ(gVars.sqlStatus, -3);
    EXPECT_EQ(Utf8(gVars.sqlErrText.get()), "no such table: missing");  // left as it was
    // For the same unknown name a select answers -3, but execute and close answer -2; callers must
    // not test for one value only.
    EXPECT_EQ(SQLite_Execute("other.db", "SELECT 1"), -2);
    EXPECT_EQ(SQLite_Close("other.db"), -2);
    EXPECT_EQ(SQLite_Execute(nullptr, "SELECT 1"), -2);

    // 5 lies below the first id, so it cannot name a result; the text calls answer an empty text,
    // and the reason is in sqlStatus.
    EXPECT_EQ(Utf8(SQLite_GetRows(5).get()), "");
    EXPECT_EQ(gVars.sqlStatus, -3);
    EXPECT_EQ(Utf8(SQLite_GetRow(5, 1).get()), "");
    EXPECT_EQ(Utf8(SQLite_GetColumn(5, 1, 1).get()), "");
    EXPECT_EQ(SQLite_GetColumnCount(5), -3);
}

TEST_F(SQLiteLayerTest, ResultTextsJoinCellsAndRows) {
    ASSERT_EQ(SQLite_Execute(Name(), "CREATE TABLE t (x, y, z); INSERT INTO t VALUES ('a', 'b', 'c'), "
                                     "('d', NULL, 'f')"),
              0);
    int id = SQLite_Select(Name(), "SELECT x, y, z FROM t ORDER BY x");
    ASSERT_EQ(id, 1002);
    EXPECT_EQ(SQLite_GetRowCount(id), 2);
    EXPECT_EQ(SQLite_GetColumnCount(id), 3);
    // SQLite_GetRows ends every row with the row separator, the last one too, while SQLite_GetRow
    // adds none. A NULL cell leaves two column separators side by side, as in "d||f".
    EXPECT_EQ(Utf8(SQLite_GetRows(id).get()), "a|b|c\rd||f\r");
    EXPECT_EQ(Utf8(SQLite_GetRow(id, 2).get()), "d||f");
    EXPECT_EQ(Utf8(SQLite_GetColumn(id, 2, 3).get()), "f");
    EXPECT_EQ(Utf8(SQLite_GetColumn(id, 2, 2).get()), "");

    const struct {
        // Rows and columns count from 1. With two rows and three columns, {3, 1} and {1, 4} lie
        // just past the end, {0, 1} and {1, 0} just before the start.
        int row, column;
    } outside[] = {{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, 1}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        // 99 is only a marker: finding 0 afterwards proves that the call set the status, and that
        // a cell out of range counts as success with an empty text.
        gVars.sqlStatus = 99;
        EXPECT_EQ(Utf8(SQLite_GetColumn(id, c.row, c.column).get()), "");
        EXPECT_EQ(gVars.sqlStatus, 0);
    }
    EXPECT_EQ(Utf8(SQLite_GetRow(id, 0).get()), "");
    EXPECT_EQ(Utf8(SQLite_GetRow(id, 3).get()), "");
    EXPECT_EQ(gVars.sqlStatus, 0);

    // The separators are applied when the text is made, not at the select, so the same id now
    // gives other marks.
    gVars.columnSeparator = u'\t';
    gVars.rowSeparator = u'\n';
    EXPECT_EQ(Utf8(SQLite_GetRows(id).get()), "a\tb\tc\nd\t\tf\n");
    EXPECT_EQ(SQLite_FreeResultTable(id), 0);

    // A select without rows is still a result with an id of its own and has to be freed.
    id = SQLite_Select(Name(), "SELECT * FROM t WHERE 0");
    EXPECT_EQ(SQLite_GetRowCount(id), 0);
    EXPECT_EQ(Utf8(SQLite_GetRows(id).get()), "");
    EXPECT_EQ(gVars.sqlStatus, 0);
    EXPECT_EQ(SQLite_FreeResultTable(id), 0);
}

TEST_F(SQLiteLayerTest, CellsPassToTheHostUnchanged) {
    // The cell holds the column separator '|' and a pilcrow, written as UTF-8 bytes. Neither is
    // escaped or replaced, so a cell with a separator in it cannot be told apart in the joined row
    // texts.
    ASSERT_EQ(SQLite_Execute(Name(), "CREATE TABLE t (x); INSERT INTO t VALUES ('caf\xC3\xA9 \xC2\xB6 |x')"), 0);
    int id = SQLite_Select(Name(), "SELECT x FROM t");
    EXPECT_EQ(fmsim::TextOf(SQLite_GetColumn(id, 1, 1).get()), u"caf\u00E9 \u00B6 |x");
    SQLite_FreeResultTable(id);
}

// SQLite's primary result codes: a UNIQUE violation answers SQLITE_CONSTRAINT, not its extended code.
TEST_F(SQLiteLayerTest, ResultCodesAreThePrimaryOnes) {
    EXPECT_EQ(SQLite_Execute(Name(), "CREATE TABLE u (x UNIQUE); INSERT INTO u VALUES (1); INSERT INTO u VALUES (1)"),
              SQLITE_CONSTRAINT);
    // 19 is SQLITE_CONSTRAINT; the extended code for a UNIQUE violation would be 2067, which is 19
    // + 8 * 256 and would lie in the range of the query ids.
    EXPECT_EQ(gVars.sqlStatus, 19);
}

TEST_F(SQLiteLayerTest, AnotherConnectionsLockFailsTheStatementWithBusy) {
    // SQLite passes the number of earlier calls for the same lock; 1 asks it to try again, 0 to
    // give up with SQLITE_BUSY. Without an argument there are ten tries, counts 0 to 9; otherwise
    // the argument points to the number of tries.
    for (int count = 0; count <= 9; ++count) EXPECT_EQ(TimeOutHandler(nullptr, count), 1);
    EXPECT_EQ(TimeOutHandler(nullptr, 10), 0);
    for (int count = 0; count < kWalBusyTries; ++count) EXPECT_EQ(TimeOutHandler(const_cast<int*>(&kWalBusyTries), count), 1);
    EXPECT_EQ(TimeOutHandler(const_cast<int*>(&kWalBusyTries), kWalBusyTries), 0);

    ASSERT_EQ(SQLite_Execute(Name(), "CREATE TABLE t (x)"), 0);
    Raw other(DbPath());
    // Outside write-ahead-log mode an exclusive transaction shuts out readers as well, so the
    // select below fails just like the insert.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(SQLite_Execute(Name(), "INSERT INTO t VALUES (1)"), SQLITE_BUSY);
    EXPECT_EQ(gVars.sqlStatus, SQLITE_BUSY);
    EXPECT_EQ(SQLite_Select(Name(), "SELECT * FROM t"), SQLITE_BUSY);
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(SQLite_Execute(Name(), "INSERT INTO t VALUES (1)"), 0);
}

// The start-up's wait holds out about a second against another connection's lock, for all its
// statements together; once it is gone, a statement fails after the usual ten short sleeps again.
TEST_F(SQLiteLayerTest, StartupWaitIsLongerOnlyWhileItLasts) {
    using Clock = std::chrono::steady_clock;
    // Answers how many milliseconds one refused insert took, counting all the sleeps of the busy
    // handler.
    auto busyFor = [&] {
        const auto start = Clock::now();
        EXPECT_EQ(SQLite_Execute(Name(), "INSERT INTO t VALUES (1)"), SQLITE_BUSY);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    ASSERT_EQ(SQLite_Execute(Name(), "CREATE TABLE t (x)"), 0);
    Raw other(DbPath());
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    {
        // The longer wait holds as long as this object lives; the end of the block brings the
        // short one back.
        StartupBusyWait wait(Name());
        const auto waited = busyFor();
        EXPECT_GE(waited, 1000);
        // The upper bound leaves half a second for sleeps that run long on a busy machine.
        EXPECT_LT(waited, 1500);
        EXPECT_LT(busyFor(), 50);  // the second spent, a later statement waits no more
    }
    EXPECT_LT(busyFor(), 50);
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(SQLite_Execute(Name(), "INSERT INTO t VALUES (1)"), 0);
}

// A write transaction keeps its rows only when committed; one left open, by a return or by a
// failure on its way out, is rolled back and leaves the connection outside any transaction.
TEST_F(SQLiteLayerTest, WriteTransactionIsRolledBackUnlessCommitted) {
    ASSERT_EQ(SQLite_Execute(Name(), "CREATE TABLE t (x)"), 0);
    sqlite3* db = getDatabaseRefByName(Name())->db;
    // An ASSERT in here only leaves the lambda. Leaving it without a commit is the very case of an
    // early return, where the transaction's destructor has to roll back.
    auto insert = [&](const char* value, bool commit) {
        WriteTransaction transaction(Name());
        ASSERT_TRUE(transaction.Begin());
        ASSERT_EQ(SQLite_Execute(Name(), (std::string("INSERT INTO t VALUES ('") + value + "')").c_str()), 0);
        if (commit) {
            EXPECT_TRUE(transaction.Commit());
        }
    };
    insert("kept", true);
    insert("returned", false);
    EXPECT_THROW(
        {
            WriteTransaction transaction(Name());
            ASSERT_TRUE(transaction.Begin());
            SQLite_Execute(Name(), "INSERT INTO t VALUES ('raised')");
            throw std::bad_alloc();
        },
        std::bad_alloc);
    // Autocommit is on only outside a transaction, so this shows that the exception did not leave
    // one open on the connection.
    EXPECT_TRUE(sqlite3_get_autocommit(db));
    // Read through a new connection, which sees nothing but committed rows.
    EXPECT_EQ(Raw(DbPath()).Rows("SELECT x FROM t"), std::vector<std::string>{"kept"});

    // BEGIN IMMEDIATE takes the write lock at once: another connection's writer is refused.
    Raw other(DbPath());
    WriteTransaction transaction(Name());
    // Left uncommitted: the destructor rolls it back at the end of the test body, before TearDown
    // deals with the database.
    ASSERT_TRUE(transaction.Begin());
    EXPECT_EQ(other.Exec("INSERT INTO t VALUES ('other')"), SQLITE_BUSY);
}

TEST_F(SQLiteLayerTest, FailedOpenRegistersNothing) {
    const uint64_t blocks = macsim::LivePtrs();
    // SQLite creates a missing file but not missing folders, so this open must fail.
    const std::string bad = data_.path() + "/no/such/folder/x.db";
    EXPECT_EQ(SQLite_Open(bad.c_str()), -1);
    EXPECT_EQ(gVars.sqlStatus, -1);
    // The name of the database opened before stays current after a failed open.
    EXPECT_EQ(gVars.openDatabaseName, Name());
    EXPECT_EQ(SQLite_Execute(bad.c_str(), "SELECT 1"), -2);
    EXPECT_EQ(macsim::LivePtrs(), blocks);
}

TEST_F(SQLiteLayerTest, BlocksThatCannotBeHadLeaveNothingRegistered) {
    const std::string second = data_.path() + "/second.db";
    const uint64_t blocks = macsim::LivePtrs();
    for (uint64_t nth : {1, 2}) {  // the DatabaseRef block, then the node block
        SCOPED_TRACE(nth);
        // Makes the nth block request from here on fail; 0 switches that off again. With nth 2 the
        // first block was already given out, so the layer must free it for the live count to
        // match.
        macsim::FailNewPtr(nth);
        EXPECT_EQ(SQLite_Open(second.c_str()), -1);
        macsim::FailNewPtr(0);
        EXPECT_EQ(gVars.openDatabaseName, Name());
        EXPECT_EQ(getDatabaseRefByName(second.c_str()), nullptr);
        EXPECT_EQ(macsim::LivePtrs(), blocks);
    }
    for (uint64_t nth : {1, 2}) {  // the QueryReference block, then the node block
        SCOPED_TRACE(nth);
        macsim::FailNewPtr(nth);
        // -1 is neither a query id nor an SQLite result code, so callers can tell a lack of memory
        // from a failed statement.
        EXPECT_EQ(SQLite_Select(Name(), "SELECT 1"), -1);
        macsim::FailNewPtr(0);
        EXPECT_EQ(gVars.sqlStatus, -1);
        EXPECT_EQ(gQueryList->count, 0);
        EXPECT_EQ(macsim::LivePtrs(), blocks);
    }
    // After the failures the layer still works: the next select gets a proper id.
    const int id = SQLite_Select(Name(), "SELECT 1");
    EXPECT_TRUE(IsQueryID(id));
    SQLite_FreeResultTable(id);
}

TEST_F(SQLiteLayerTest, CloseUnregistersAndOpeningTwiceFindsTheNewer) {
    DatabaseRef* first = getDatabaseRefByName(Name());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(SQLite_Open(Name()), 0);
    DatabaseRef* second = getDatabaseRefByName(Name());
    EXPECT_NE(second, first);
    // The newer entry goes to the head and a lookup takes the first match, so it hides the older
    // one. Closing by name therefore removes the newer, after which the older is found again.
    EXPECT_EQ(gDatabaseList->first->payload, second);
    EXPECT_EQ(SQLite_Close(Name()), 0);
    EXPECT_EQ(getDatabaseRefByName(Name()), first);
    EXPECT_EQ(SQLite_Close(Name()), 0);
    EXPECT_EQ(SQLite_Execute(Name(), "SELECT 1"), -2);
    EXPECT_EQ(gDatabaseList->count, 0);
}

TEST(SQLiteLayerBeforeInitialise, LookupsFindNothingWhileTheListsDoNotExist) {
    // Holds only while nothing in this process has created the lists, so no fixture may be used
    // here.
    ASSERT_EQ(gDatabaseList, nullptr);
    EXPECT_EQ(SQLite_Execute("x.db", "SELECT 1"), -2);
    EXPECT_EQ(SQLite_Select("x.db", "SELECT 1"), -3);
    EXPECT_EQ(SQLite_FreeResultTable(1002), -3);
    // The payload 1 is no real address; it does no harm because a missing list is answered before
    // the payload is used.
    EXPECT_EQ(QueueList(nullptr, reinterpret_cast<void*>(1), 0), nullptr);
}

TEST(SQLiteLayerLists, NodesComeAndGo) {
    const uint64_t blocks = macsim::LivePtrs();
    listhead* list = MakeNewList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->count, 0);
    // Payloads are real memory blocks, because UnQueueList frees the payload along with its node.
    auto payload = [] { return static_cast<void*>(NewPtr(8)); };

    void* a = payload();
    void* b = payload();
    void* c = payload();
    // After the three calls the order is b, a, c: b goes before a, and c goes behind it.
    QueueList(list, a, 0);
    QueueList(list, b, 2);  // at the head
    AddToList(list, c, 1);  // at the tail
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->first->payload, b);
    EXPECT_EQ(list->first->next->payload, a);
    EXPECT_EQ(list->last->payload, c);

    void* stranger = payload();
    const uint64_t before = macsim::LivePtrs();
    // A payload that is not in the list, a null payload and a null list change nothing; above all,
    // the stranger's block is not freed.
    UnQueueList(list, stranger);
    UnQueueList(list, nullptr);
    UnQueueList(nullptr, a);
    EXPECT_EQ(macsim::LivePtrs(), before);
    EXPECT_EQ(list->count, 3);

    UnQueueList(list, c);  // the last one
    EXPECT_EQ(list->last->payload, a);
    UnQueueList(list, b);  // the first one
    EXPECT_EQ(list->first->payload, a);
    // a, b and c are not disposed of by hand below, yet the block count ends where it began.
    UnQueueList(list, a);  // the only one
    EXPECT_EQ(list->count, 0);
    void* d = payload();
    // Emptying the list must have reset both ends, or d would be linked to a freed node instead of
    // being first and last at once.
    QueueList(list, d, 0);
    EXPECT_EQ(list->first, list->last);
    EXPECT_EQ(list->first->payload, d);

    // The list stays usable after a call with 0 here, as the checks below read it; after the call
    // with 1 it is not touched again.
    RemoveList(list, 0, 0);  // frees the node, not the payload
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->first, nullptr);
    DisposePtr(static_cast<Ptr>(d));
    DisposePtr(static_cast<Ptr>(stranger));
    RemoveList(list, 1, 0);
    RemoveList(nullptr, 1, 0);
    EXPECT_EQ(macsim::LivePtrs(), blocks);
    EXPECT_EQ(macsim::CriticalDepth(), 0);
}

}  // namespace

// The SQLite access layer: registries of open databases (by name) and of live
// result tables (by query id), kept in two singly linked lists of Carbon blocks.
// Every database and result-table call leaves its outcome in gVars.sqlStatus;
// the two calls that run SQL also leave SQLite's message in gVars.sqlErrText.
// Status values: 0 success; -1 open failed; -2 (execute, close) and -3 (select)
// no database under the name; -3 (result-table calls) no table with the id; a
// positive SQLite result code when SQLite refused or failed a statement.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "core/FMXHandles.h"

struct listnode {
    listnode* next;  // following node, null at the end
    void* payload;   // a DatabaseRef or a QueryReference, owned by the list
};

struct listhead {
    listnode* first;  // null when the list is empty
    listnode* last;   // consulted only when count is above 0
    int64_t count;    // 0 means empty whatever first and last hold
};

// Payload of gDatabaseList: one open database.
struct DatabaseRef {
    const char* name;  // the caller's byte string itself, never copied or freed by the layer
    sqlite3* db;  // the open connection
};

// Payload of gQueryList: one live result table.
struct QueryReference {
    int32_t id;           // the query id
    int32_t rowCount;     // data rows, the header row not counted
    int32_t columnCount;  // columns
    char** table;         // sqlite3_get_table's cells, row 0 the column names; owned here
};

extern listhead* gDatabaseList;  // open databases; made at initialise, never freed
extern listhead* gQueryList;     // live result tables; made the same way
extern int32_t gLastQueryID;     // last query id handed out; 1001 at load, never reused

// Query ids start above every plain SQLite result code, so a failure value of
// SQLite_Select is never an id.
constexpr int32_t kFirstQueryID = 1002;
inline bool IsQueryID(int32_t value) { return value >= kFirstQueryID; }

// A new empty list (all fields zero), or null when no block can be had.
listhead* MakeNewList();
// Adds `payload` in a new node: mode 2 at the head, any other mode at the tail. Answers the
// node, or null (nothing added) when `list` is null or no node block can be had.
listnode* QueueList(listhead* list, void* payload, int mode);
listnode* AddToList(listhead* list, void* payload, int mode);  // the same operation
// Removes the node holding `payload`, freeing node and payload; nothing when not found.
void UnQueueList(listhead* list, void* payload);
// Frees every node (not the payloads) and empties the list; frees the head too when
// `freeHead` is not 0. The third argument has no effect.
void RemoveList(listhead* list, unsigned char freeHead, int);

// The first entry (in list order) named `name` / with query id `id`; null when none or
// while the list does not exist.
DatabaseRef* getDatabaseRefByName(const char* name);
QueryReference* getQueryReferenceByID(int id);

// Opens (or creates) the database file `name` and registers it under that name, at the
// head; sets gVars.openDatabaseName. Answers 0, or -1 when the open (or its registration)
// failed, leaving no connection behind. The caller keeps `name` alive while registered.
int SQLite_Open(const char* name);
// Busy handler of every connection: waits 100 microseconds and retries, ten times at most, or
// as many times as the int that `context` points to says.
int TimeOutHandler(void* context, int count);
// The tries of TimeOutHandler on a connection in write-ahead-log mode, where a write holds the
// file's lock for microseconds: about ten milliseconds, so that a write that meets the writes
// of other processes waits its turn rather than failing after one millisecond.
extern const int kWalBusyTries;
// Busy handler of the start-up: waits 100 microseconds and retries until the steady-clock
// time that `context` points to.
int StartupTimeOutHandler(void* context, int count);
// Closes and unregisters the database `name`; 0 or -2.
int SQLite_Close(const char* name);
// Runs `sql` (one or more statements) on the database `name`, discarding rows; answers 0,
// -2 or SQLite's code. The caller keeps `sql`.
int SQLite_Execute(const char* name, const char* sql);
// Runs the query `sql` into a result table; answers its new query id (status 0), or the
// status: SQLite's code, -3 without such a database, -1 when the table cannot be
// registered. Every id answered must be freed with SQLite_FreeResultTable.
int SQLite_Select(const char* name, const char* sql);

// Result tables; rows and columns count from 1. Texts are new host texts, empty when there
// is nothing to return (also for an unknown id, status -3, or a cell outside the table).
fmx::TextAutoPtr SQLite_GetRow(int id, int row);      // cells joined by columnSeparator
fmx::TextAutoPtr SQLite_GetRows(int id);              // each row followed by rowSeparator
fmx::TextAutoPtr SQLite_GetColumn(int id, int row, int column);
int SQLite_GetRowCount(int id);     // rowCount, or -3
int SQLite_GetColumnCount(int id);  // columnCount, or -3
// Releases the result table and unregisters its id; 0 or -3.
int SQLite_FreeResultTable(int id);

// Owns the answer of one SQLite_Select: frees its result table on every way out.
class ResultTable {
public:
    explicit ResultTable(int selectAnswer) : id_(selectAnswer) {}
    ~ResultTable() {
        if (IsQueryID(id_)) SQLite_FreeResultTable(id_);
    }
    ResultTable(const ResultTable&) = delete;
    ResultTable& operator=(const ResultTable&) = delete;
    int id() const { return id_; }

private:
    int id_;
};

// While it lives, statements on the database `name` wait for the file's lock with
// StartupTimeOutHandler, until about one second after it was made (for all of them together);
// TimeOutHandler is back in place when it goes, with the tries that ThenTries names (ten when
// it is not called). No host call.
class StartupBusyWait {
public:
    explicit StartupBusyWait(const char* name);
    ~StartupBusyWait();
    StartupBusyWait(const StartupBusyWait&) = delete;
    StartupBusyWait& operator=(const StartupBusyWait&) = delete;
    void ThenTries(const int* tries) { tries_ = tries; }

private:
    sqlite3* db_;
    std::chrono::steady_clock::time_point deadline_;
    const int* tries_ = nullptr;
};

// One write transaction on the database `name`. Begin() runs BEGIN IMMEDIATE, which takes the
// file's write lock at once, and Commit() runs COMMIT, both through SQLite_Execute. A transaction
// still open when the object goes is rolled back, on every way out (a host failure's too: the
// rollback makes no host call and leaves sqlStatus and sqlErrText as they are).
class WriteTransaction {
public:
    explicit WriteTransaction(const char* name) : name_(name) {}
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool Begin();
    bool Commit();

private:
    const char* name_;
};

// The SQLite access layer: the two registries (lists of Carbon blocks walked inside
// critical sections), opening and closing databases, running statements, and reading
// result tables into host texts.
#include "engine/SQLiteLayer.h"

#include <Carbon/Carbon.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "core/GlobalVars.h"
#include "core/HostValues.h"

// Both lists are optional for the code below: while gDatabaseList is null SQLite_Open closes its
// new connection again and answers -1, and while gQueryList is null SQLite_Select frees its table
// and answers -1.
listhead* gDatabaseList = nullptr;
listhead* gQueryList = nullptr;
// One below the first id, because SQLite_Select increments before use: the first table gets 1002.
// A failed registration still uses up its number, so ids can have gaps.
int32_t gLastQueryID = kFirstQueryID - 1;

namespace {

// One Carbon critical section for the length of a scope.
class Critical {
public:
    // The destructor ends the section on every return, including those from the middle of a list
    // walk.
    Critical() { ThreadBeginCritical(); }
    ~Critical() { ThreadEndCritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

template <typename T>
T* NewBlock() {
    // NewPtr runs no constructor and leaves the bytes undefined, so callers assign the whole
    // struct at once. Such a block is released with DisposePtr, not with delete.
    return reinterpret_cast<T*>(NewPtr(sizeof(T)));
}

// A text of the one unit `u`.
fmx::TextAutoPtr UnitText(uint16_t u) {
    fmx::TextAutoPtr text;
    const fmx::unichar16 units[2] = {u, 0};
    fmx::SdkCall(FM_Text_AssignUnicode, text.get(), units);
    return text;
}

// Stores SQLite's message (or the empty text) in sqlErrText and releases it.
void TakeMessage(char* message) {
    // Ownership is taken before the host text is touched, so the message is freed even when the
    // assignment throws. A null message clears the text of an earlier error.
    std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, sqlite3_free);
    AssignText(gVars.sqlErrText.get(), message ? message : "");
}

// The result table registered as `id`, sqlStatus set to 0; or nullptr, sqlStatus set to -3.
QueryReference* FindQuery(int id) {
    QueryReference* query = getQueryReferenceByID(id);
    // Even a plain read of a table overwrites sqlStatus, so a caller interested in an earlier
    // statement's status has to fetch it first.
    gVars.sqlStatus = query ? 0 : -3;
    return query;
}

}  // namespace

// ---- Lists --------------------------------------------------------------------------------------

listhead* MakeNewList() {
    listhead* list = NewBlock<listhead>();
    if (list) *list = listhead{nullptr, nullptr, 0};
    return list;
}

listnode* QueueList(listhead* list, void* payload, int mode) {
    if (!list) return nullptr;
    // The block is obtained before the critical section starts, which then covers only the
    // relinking.
    listnode* node = NewBlock<listnode>();
    if (!node) return nullptr;
    node->next = nullptr;
    node->payload = payload;
    Critical critical;
    // The count decides, not the pointers: when UnQueueList removes the sole node, `last` still
    // points at the freed block. Both pointers are set anew here, so the old value is never
    // followed.
    if (list->count == 0) {
        list->first = node;
        list->last = node;
    } else if (mode == 2) {
        // Head insertion puts the newest entry first, so of two databases registered under one
        // name the lookup finds the one opened last.
        node->next = list->first;
        list->first = node;
    } else {
        list->last->next = node;
        list->last = node;
    }
    ++list->count;
    return node;
}

listnode* AddToList(listhead* list, void* payload, int mode) { return QueueList(list, payload, mode); }

// The payload is matched by address and freed as a Carbon block. Whatever it refers to, a
// connection or a cell table, must be released by the caller beforehand, since the pointer to it
// goes too.
void UnQueueList(listhead* list, void* payload) {
    if (!list || !payload) return;
    {
        Critical critical;
        listnode* previous = nullptr;
        listnode* node = list->count > 0 ? list->first : nullptr;
        while (node && node->payload != payload) {
            previous = node;
            node = node->next;
        }
        // An unknown payload is not freed and still belongs to the caller.
        if (!node) return;
        if (previous) {
            previous->next = node->next;
            // Removing the tail moves `last` back: with A, B, C, taking out C leaves B as the last
            // node, to which the next tail insertion links.
            if (!node->next) list->last = previous;
        } else {
            list->first = node->next;
        }
        DisposePtr(reinterpret_cast<Ptr>(node));
        --list->count;
    }
    DisposePtr(static_cast<Ptr>(payload));
}

void RemoveList(listhead* list, unsigned char freeHead, int) {
    if (!list) return;
    {
        Critical critical;
        listnode* node = list->count > 0 ? list->first : nullptr;
        while (node) {
            // The link is read before the node is disposed of, as the block must not be read
            // afterwards.
            listnode* next = node->next;
            DisposePtr(reinterpret_cast<Ptr>(node));
            node = next;
        }
        *list = listhead{nullptr, nullptr, 0};
    }
    if (freeHead) DisposePtr(reinterpret_cast<Ptr>(list));
}

// ---- Lookups ------------------------------------------------------------------------------------

DatabaseRef* getDatabaseRefByName(const char* name) {
    if (!gDatabaseList || !name) return nullptr;
    Critical critical;
    for (listnode* node = gDatabaseList->count > 0 ? gDatabaseList->first : nullptr; node; node = node->next) {
        auto* ref = static_cast<DatabaseRef*>(node->payload);
        // Names are compared byte for byte, so two spellings of one path count as two databases.
        // The entry answered stays valid only until SQLite_Close unregisters it.
        if (ref->name && std::strcmp(ref->name, name) == 0) return ref;
    }
    return nullptr;
}

QueryReference* getQueryReferenceByID(int id) {
    if (!gQueryList) return nullptr;
    Critical critical;
    for (listnode* node = gQueryList->count > 0 ? gQueryList->first : nullptr; node; node = node->next) {
        auto* ref = static_cast<QueryReference*>(node->payload);
        if (ref->id == id) return ref;
    }
    return nullptr;
}

// ---- Databases and statements ---------------------------------------------------------------------

int SQLite_Open(const char* name) {
    sqlite3* db = nullptr;
    if (sqlite3_open(name, &db) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        gVars.sqlStatus = -1;
        return -1;
    }
    // Registration comes first, so that a connection that cannot be registered is closed
    // again and nothing points at it.
    auto* ref = NewBlock<DatabaseRef>();
    if (ref) *ref = DatabaseRef{name, db};
    if (!ref || !QueueList(gDatabaseList, ref, 2)) {
        if (ref) DisposePtr(reinterpret_cast<Ptr>(ref));
        sqlite3_close(db);
        gVars.sqlStatus = -1;
        return -1;
    }
    gVars.openDatabaseName = name;
    // A null context selects ten tries.
    sqlite3_busy_handler(db, TimeOutHandler, nullptr);
    gVars.sqlStatus = 0;
    return 0;
}

const int kWalBusyTries = 100;

int TimeOutHandler(void* context, int count) {
    // SQLite passes the number of earlier calls for the same lock. With the limit 10, counts 0 to
    // 9 each wait 100 microseconds, about one millisecond in all, and count 10 answers 0, which
    // makes SQLite give up with a busy error.
    if (count >= (context ? *static_cast<const int*>(context) : 10)) return 0;
    usleep(100);
    return 1;
}

int StartupTimeOutHandler(void* context, int) {
    // The limit is a point in time, not a count, so once it has passed a later statement that
    // meets a lock gives up at its first call.
    if (std::chrono::steady_clock::now() >= *static_cast<const std::chrono::steady_clock::time_point*>(context)) {
        return 0;
    }
    usleep(100);
    return 1;
}

StartupBusyWait::StartupBusyWait(const char* name)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(1)) {
    DatabaseRef* ref = getDatabaseRefByName(name);
    db_ = ref ? ref->db : nullptr;
    // A connection has one busy handler, so this replaces the one set by SQLite_Open. SQLite keeps
    // the address of deadline_, which is why the object must not be copied or moved.
    if (db_) sqlite3_busy_handler(db_, StartupTimeOutHandler, &deadline_);
}

StartupBusyWait::~StartupBusyWait() {
    // The database must still be open here, as db_ is not looked up again. The int behind tries_
    // must outlive this object, because the handler reads it at each later lock.
    if (db_) sqlite3_busy_handler(db_, TimeOutHandler, const_cast<int*>(tries_));
}

WriteTransaction::~WriteTransaction() {
    DatabaseRef* ref = getDatabaseRefByName(name_);
    // Autocommit is off only inside a transaction, so nothing runs after a successful Commit or a
    // Begin that could not start one. A COMMIT that failed as busy leaves the transaction open,
    // and it ends here.
    if (ref && ref->db && !sqlite3_get_autocommit(ref->db)) sqlite3_exec(ref->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::Begin() { return SQLite_Execute(name_, "BEGIN IMMEDIATE") == SQLITE_OK; }

bool WriteTransaction::Commit() { return SQLite_Execute(name_, "COMMIT") == SQLITE_OK; }

int SQLite_Close(const char* name) {
    DatabaseRef* ref = getDatabaseRefByName(name);
    if (!ref) {
        gVars.sqlStatus = -2;
        return -2;
    }
    if (ref->db) sqlite3_close(ref->db);
    // This frees `ref`, so the connection in it has to be closed first.
    UnQueueList(gDatabaseList, ref);
    gVars.sqlStatus = 0;
    return 0;
}

int SQLite_Execute(const char* name, const char* sql) {
    DatabaseRef* ref = getDatabaseRefByName(name);
    if (!ref) {
        gVars.sqlStatus = -2;
        return -2;
    }
    char* message = nullptr;
    int code = sqlite3_exec(ref->db, sql, nullptr, nullptr, &message);
    TakeMessage(message);
    gVars.sqlStatus = code;
    return code;
}

int SQLite_Select(const char* name, const char* sql) {
    DatabaseRef* ref = getDatabaseRefByName(name);
    if (!ref) {
        gVars.sqlStatus = -3;
        return -3;
    }
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    char* message = nullptr;
    int code = sqlite3_get_table(ref->db, sql, &table, &rows, &columns, &message);
    // The guard frees the table on each early return and on an exception, until release() below
    // hands it over.
    std::unique_ptr<char*, decltype(&sqlite3_free_table)> owned(table, sqlite3_free_table);
    gVars.sqlStatus = code;
    TakeMessage(message);
    if (code != SQLITE_OK) return code;
    auto* query = NewBlock<QueryReference>();
    if (query) {
        // The increment shares the critical section so that two threads cannot draw the same id.
        Critical critical;
        *query = QueryReference{++gLastQueryID, rows, columns, table};
    }
    if (!query || !AddToList(gQueryList, query, 2)) {
        if (query) DisposePtr(reinterpret_cast<Ptr>(query));
        gVars.sqlStatus = -1;
        return -1;
    }
    owned.release();  // the QueryReference owns the table now
    return query->id;
}

// ---- Result tables --------------------------------------------------------------------------------

fmx::TextAutoPtr SQLite_GetRow(int id, int row) {
    fmx::TextAutoPtr result;
    fmx::TextAutoPtr cell;
    fmx::TextAutoPtr separator = UnitText(gVars.columnSeparator);
    QueryReference* query = FindQuery(id);
    if (!query || !query->table || row <= 0 || row > query->rowCount || query->columnCount <= 0) return result;
    // Row 0 holds the column names, so data row 2 of a three-column table covers cells 6 to 8. The
    // 64-bit product keeps large tables from overflowing an int.
    const int64_t begin = int64_t{row} * query->columnCount;
    const int64_t end = begin + query->columnCount;
    for (int64_t i = begin; i < end; ++i) {
        if (query->table[i]) {
            AssignText(cell.get(), query->table[i]);
            AppendText(result.get(), cell.get());
        }
        // The separator is written for a NULL cell too, which keeps positions stable: a, NULL, c
        // joined by a semicolon gives "a;;c".
        if (i + 1 < end) AppendText(result.get(), separator.get());
    }
    return result;
}

fmx::TextAutoPtr SQLite_GetRows(int id) {
    fmx::TextAutoPtr result;
    fmx::TextAutoPtr separator = UnitText(gVars.rowSeparator);
    QueryReference* query = FindQuery(id);
    if (!query || !query->table) return result;
    const int rows = query->rowCount;
    for (int row = 1; row <= rows; ++row) {
        AppendText(result.get(), SQLite_GetRow(id, row).get());
        AppendText(result.get(), separator.get());
    }
    return result;
}

fmx::TextAutoPtr SQLite_GetColumn(int id, int row, int column) {
    fmx::TextAutoPtr result;
    QueryReference* query = FindQuery(id);
    if (!query || !query->table || row < 1 || row > query->rowCount || column < 1 || column > query->columnCount)
        return result;
    // Row 2, column 3 of a four-column table is cell 2 * 4 + 3 - 1 = 10. A NULL cell and an empty
    // one both come back as empty text.
    const char* cell = query->table[int64_t{row} * query->columnCount + column - 1];
    if (cell) AssignText(result.get(), cell);
    return result;
}

int SQLite_GetRowCount(int id) {
    QueryReference* query = FindQuery(id);
    // Being negative, -3 ends a loop from 1 to the count before its first turn, which is how
    // ProcessIn passes over a failed select.
    return query ? query->rowCount : -3;
}

int SQLite_GetColumnCount(int id) {
    QueryReference* query = FindQuery(id);
    return query ? query->columnCount : -3;
}

int SQLite_FreeResultTable(int id) {
    QueryReference* query = FindQuery(id);
    if (!query) return -3;
    // The cells go first, while `query` still exists. Once it is unregistered, a second call with
    // the same id finds nothing and answers -3.
    if (query->table) sqlite3_free_table(query->table);
    UnQueueList(gQueryList, query);
    return 0;
}

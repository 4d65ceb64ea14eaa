// The trigger database: its tables and schema stamp, the start of a process on the file
// (open, journal mode, and the stamp check, rebuild and status row in one transaction) and
// its withdrawal at shutdown.
#include "engine/TriggerDatabase.h"

#include <Carbon/Carbon.h>
#include <unistd.h>

#include "core/GlobalVars.h"
#include "engine/SQLiteLayer.h"
#include "engine/SqlHelpers.h"

char* bridgeDB = nullptr;

namespace {

int32_t sessionID = 1;

const char kCreateTriggers[] =
    "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID numeric, conditionFormula TEXT, actionFormula TEXT,  "
    "interval NUMERIC , enabled NUMERIC, lastRun TEXT, startRunningOn TEXT, stopRunningOn TEXT )";
const char kCreateLog[] = "CREATE TABLE log ( PK INTEGER PRIMARY KEY, triggerID NUMERIC, timestamp TEXT, message TEXT )";
const char kCreateStatus[] = "CREATE TABLE status ( PK INTEGER PRIMARY KEY, PID NUMERIC, info TEXT )";
// The file's own tables; SQLite's internal tables are not the file's to drop.
const char kListTables[] =
    "SELECT name from sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
// The schema stamp: "1" followed by the version digits.
const char kStampLead[] = "1";
const char kVersionDigits[] = "4001";

// The stamp text, the text "1" followed by the version digits.
fmx::TextAutoPtr StampText() {
    fmx::TextAutoPtr stamp = stls::Char2Text(kStampLead);
    stls::AppendChar2Text(stamp, kVersionDigits);
    return stamp;
}

// Appends this process's id, as the host writes a number, to pidText.
void AppendProcessID() {
    fmx::FixPtAutoPtr number;
    fmx::SdkCall(FM_FixPt_AssignInt, number.get(), static_cast<int32_t>(getpid()));
    fmx::DataAutoPtr value;
    fmx::SdkCall(FM_Data_SetAsNumber, value.get(), number.get(), static_cast<int32_t>(fmx::numberType));
    AppendText(gVars.pidText.get(), fmx::SdkCall(FM_Data_GetAsText, value.get()));
}

// Makes bridgeDB from triggerDbPath, in a buffer with room for the path's bytes.
void MakeBridgeDB() {
    const fmx::Text* path = gVars.triggerDbPath.get();
    const uint32_t units = fmx::SdkCall(FM_Text_GetSize, path);
    const uint32_t size = 3 * units + 1;  // up to three bytes per unit, and the NUL
    char* buffer = new char[size];
    try {
        fmx::SdkCall(FM_Text_GetBytes, path, buffer, size, 0u, fmx::kTextAll, static_cast<int32_t>(fmx::kEncoding_Native));
    } catch (...) {
        delete[] buffer;
        throw;
    }
    bridgeDB = buffer;
}

// Reads the schema stamp into `stamp`; false when it cannot be read.
bool ReadStamp(fmx::TextAutoPtr& stamp) {
    ResultTable result(SelectStatement(bridgeDB, stls::Char2Text("PRAGMA user_version")));
    if (!IsQueryID(result.id())) return false;
    if (SQLite_GetRowCount(result.id()) > 0) stamp = SQLite_GetColumn(result.id(), 1, 1);
    return true;
}

// Drops every table of the file that the listing names; false when a drop fails. A listing
// that fails drops nothing (the CREATE texts then find out whether the tables are there).
bool DropTables() {
    ResultTable listing(SQLite_Select(bridgeDB, kListTables));
    if (SQLite_GetRowCount(listing.id()) < 1) return true;
    fmx::TextAutoPtr drops;
    for (int row = 1; row <= SQLite_GetRowCount(listing.id()); ++row) {
        stls::AppendChar2Text(drops, "DROP TABLE ");
        AppendText(drops.get(), QuoteIdentifier(SQLite_GetColumn(listing.id(), row, 1).get()).get());
        stls::AppendChar2Text(drops, ";");
    }
    return ExecuteStatement(bridgeDB, std::move(drops)) == SQLITE_OK;
}

// Runs a journal_mode pragma and answers whether the connection then runs the file in
// write-ahead-log mode.
bool AnswersWriteAheadLog(const char* pragma) {
    ResultTable mode(SQLite_Select(bridgeDB, pragma));
    return SQLite_GetRowCount(mode.id()) >= 1 &&
           fmx::SdkCall(FM_Text_operatorEQ, SQLite_GetColumn(mode.id(), 1, 1).get(), stls::Char2Text("wal").get());
}

// In the log mode the commits wait for no disk flush: a process that dies loses nothing it
// committed, a power cut at most the last commits, and the file is never left broken.
void CommitWithoutFlush() { SQLite_Execute(bridgeDB, "PRAGMA synchronous=NORMAL"); }

// Creates the three tables and writes the stamp; false at the first failure.
bool CreateSchema() {
    for (const char* create : {kCreateTriggers, kCreateLog, kCreateStatus}) {
        if (SQLite_Execute(bridgeDB, create) != SQLITE_OK) return false;
    }
    fmx::TextAutoPtr stampWrite = stls::Char2Text("PRAGMA user_version = ");
    AppendText(stampWrite.get(), StampText().get());
    return ExecuteStatement(bridgeDB, std::move(stampWrite)) == SQLITE_OK;
}

}  // namespace

bool InitialiseScriptDB() {
    AppendProcessID();
    if (!bridgeDB) MakeBridgeDB();
    // The entry point closes an earlier initialise's connection first, so that the file is
    // opened anew; one still registered under the name is used as it is.
    if (!getDatabaseRefByName(bridgeDB) && SQLite_Open(bridgeDB) != 0) return false;

    // The start waits longer for the file's lock than the statements of the idle calls and the
    // functions do, so that processes starting together all get their turn.
    StartupBusyWait wait(bridgeDB);
    // The log mode, where readers never wait for a writer and a write holds the lock only for
    // as long as it takes. Another process's lock can refuse the switch; the file then goes on
    // in the mode it has. The start's own commit already goes without a flush, so that
    // processes starting together do not queue behind one another's disk writes.
    bool inLog = AnswersWriteAheadLog("PRAGMA journal_mode=WAL");
    if (inLog) CommitWithoutFlush();

    // The stamp check, the rebuild and the status row are one transaction: two processes
    // starting together never both rebuild, and a failed start leaves the file as it was.
    WriteTransaction transaction(bridgeDB);
    if (!transaction.Begin()) return false;
    // A stamp that cannot be read (no database) is no reason to drop anything: the start
    // fails instead.
    fmx::TextAutoPtr stamp;
    if (!ReadStamp(stamp)) return false;
    if (fmx::SdkCall(FM_Text_operatorNE, stamp.get(), StampText().get())) {
        if (!DropTables()) return false;
        if (!CreateSchema()) return false;
    }

    fmx::TextAutoPtr insert = stls::Char2Text("INSERT INTO status ( PID ) VALUES ( ");
    AppendText(insert.get(), gVars.pidText.get());
    stls::AppendChar2Text(insert, " ) ");
    if (ExecuteStatement(bridgeDB, std::move(insert)) != SQLITE_OK) return false;
    if (!transaction.Commit()) return false;

    // A switch that another process made meanwhile counts too: the mode is asked again once
    // the transaction has read the file. A write holds the lock so briefly in the log mode that
    // the statements can wait longer for it without holding up the idle calls.
    if (!inLog && AnswersWriteAheadLog("PRAGMA journal_mode")) {
        inLog = true;
        CommitWithoutFlush();
    }
    if (inLog) wait.ThenTries(&kWalBusyTries);
    return true;
}

void RemovePID() {
    if (!bridgeDB) return;  // never initialised: no database to reach
    fmx::TextAutoPtr remove = stls::Char2Text("DELETE FROM status WHERE PID = ");
    AppendText(remove.get(), gVars.pidText.get());
    ExecuteStatement(bridgeDB, std::move(remove));
}

int32_t GetNewSessionID() {
    ThreadBeginCritical();
    const int32_t id = ++sessionID;
    ThreadEndCritical();
    return id;
}

int32_t GetSessionID() { return sessionID; }

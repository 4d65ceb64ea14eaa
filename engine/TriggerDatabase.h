// The shared trigger database: one SQLite file per user, holding the event triggers of
// every host process of that user, the log of trigger runs and one status row per
// running process. Opening, the schema stamp and its rebuild, this process's status row.
#pragma once

#include <cstdint>

// The path of the trigger database as a byte string: the file name given to SQLite and
// the database's name in the access layer. Made by the first initialise, kept for good.
extern char* bridgeDB;

// Opens the trigger database, checks or rebuilds its schema and records this process, the
// check, the rebuild and the record in one write transaction. True when the file is open,
// carries the current schema and stamp, and the status row is in place; false at the first
// failed step, leaving the file as it was (the connection stays open).
bool InitialiseScriptDB();
// Deletes this process's row from the status table.
void RemovePID();
// A session counter the system itself does not use: 1 at load.
int32_t GetNewSessionID();  // adds 1 and answers the new value
int32_t GetSessionID();

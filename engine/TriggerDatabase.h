// The shared trigger database: opening, schema stamp, this process's status row.
#pragma once

// Opens the trigger database, checks or rebuilds its schema and records this process.
bool InitialiseScriptDB();
// Deletes this process's row from the status table.
void RemovePID();

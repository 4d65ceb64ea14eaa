// SQL helpers beside the access layer: SQL text literals of calculation parameters,
// the escaping of texts placed into SQL or into a calculation's text literal, statements
// assembled as host texts and run through the layer, a connection's error text, and
// named binary values kept on a raw connection. Statements are assembled with the host
// text helpers of core/HostValues.h (stls::Char2Text, stls::AppendChar2Text, AppendText).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "core/FMXHandles.h"
#include "core/HostValues.h"

// ---- SQL text literals and escaping ---------------------------------------------------------------

// The SQL text literal of parameter `i` (from 0): an apostrophe, the parameter's text with
// every apostrophe doubled, an apostrophe. The caller passes a position below the vector's size.
fmx::TextAutoPtr QuoteFMXdata(const fmx::DataVect& params, int i);
// A copy of `text` with `escape` written before every unit that occurs in `units`.
fmx::TextAutoPtr EscapeUnits(const fmx::Text* text, std::u16string_view units, char16_t escape);
// The same escape written back into `text` itself, for a caller that needs no copy.
void EscapeUnitsInPlace(fmx::Text* text, std::u16string_view units, char16_t escape);
// `text` as an SQL identifier: in double quotes, inner double quotes doubled.
fmx::TextAutoPtr QuoteIdentifier(const fmx::Text* text);

// ---- Statements as host texts -------------------------------------------------------------------

// Turns the statement into UTF-8 and runs it with SQLite_Execute / SQLite_Select on the
// database `name`; answers what the layer answers. The byte string is released afterwards.
int ExecuteStatement(const char* name, fmx::TextAutoPtr statement);
int SelectStatement(const char* name, fmx::TextAutoPtr statement);

// ---- Raw connections ------------------------------------------------------------------------------

// The connection's last error message as a host text, cut to 1023 bytes, each byte widened
// to one unit with its sign. Closes the connection, which must not be used again.
fmx::TextAutoPtr GetDbErrorString(sqlite3* db);
// Creates the table of named binary values; answers SQLite's code.
int createBlobTable(sqlite3* db);
// Inserts the record `name` with `type` and the first `length` bytes at `value`; answers
// SQLite's code (0 when the insert ran).
int writeBlob(sqlite3* db, const char* name, const char* type, const char* value, int length);
// Fetches the value of the record `name` into a new buffer (release it with freeBlob);
// answers SQLite's code. Without such a record: 0, a null buffer and length 0.
int readBlob(sqlite3* db, const char* name, unsigned char** value, int* length);
void freeBlob(unsigned char* value);

// SQL text literals and escaping on host texts, statements assembled as host texts, a
// connection's error text, and the blob helpers.
#include "engine/SqlHelpers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/StringTools.h"
#include "core/TextConversions.h"
#include "engine/SQLiteLayer.h"

namespace {

using ByteString = std::unique_ptr<char[]>;

// The units of a host text.
std::vector<fmx::unichar16> UnitsOf(const fmx::Text* text) {
    const uint32_t n = fmx::SdkCall(FM_Text_GetSize, text);
    // The extra zero unit means the vector is never empty, even for an empty text; EscapedUnits
    // relies on that when it leaves out the last unit.
    std::vector<fmx::unichar16> units(size_t{n} + 1, 0);
    if (n > 0) fmx::SdkCall(FM_Text_GetUnicode, text, units.data(), 0u, n);
    return units;
}

// The units of `text`, without the terminator, with `escape` before every unit in `units`.
std::vector<fmx::unichar16> EscapedUnits(const fmx::Text* text, std::u16string_view units, char16_t escape) {
    const std::vector<fmx::unichar16> source = UnitsOf(text);
    std::vector<fmx::unichar16> escaped;
    // Room for the worst case, in which every unit needs an escape.
    escaped.reserve(source.size() * 2);
    for (size_t i = 0; i + 1 < source.size(); ++i) {
        if (units.find(static_cast<char16_t>(source[i])) != std::u16string_view::npos) escaped.push_back(escape);
        escaped.push_back(source[i]);
    }
    return escaped;
}

// Replaces the content of `text` with exactly these units.
void AssignUnits(fmx::Text* text, const std::vector<fmx::unichar16>& units) {
    // The length is passed because the escaped units carry no terminator.
    fmx::SdkCall(FM_Text_AssignUnicodeWithLength, text, units.data(), static_cast<uint32_t>(units.size()));
}

// The primary key allows one record per name, so writeBlob with a name already present answers a
// constraint error and leaves the old value. Creating the table a second time fails as well.
const char kCreateBlobTable[] = "CREATE TABLE variables ( name TEXT PRIMARY KEY, type TEXT, value BLOB )";
const char kInsertBlob[] = "INSERT INTO variables(name, type, value) VALUES(?, ?, ?)";
const char kSelectBlob[] = "SELECT value FROM variables WHERE name = ?";

}  // namespace

fmx::TextAutoPtr EscapeUnits(const fmx::Text* text, std::u16string_view units, char16_t escape) {
    const std::vector<fmx::unichar16> escaped = EscapedUnits(text, units, escape);
    fmx::TextAutoPtr result;
    AssignUnits(result.get(), escaped);
    return result;
}

void EscapeUnitsInPlace(fmx::Text* text, std::u16string_view units, char16_t escape) {
    // The units are fully read and escaped before the text is overwritten, so it can be both
    // source and target.
    AssignUnits(text, EscapedUnits(text, units, escape));
}

fmx::TextAutoPtr QuoteFMXdata(const fmx::DataVect& params, int i) {
    const fmx::Text* parameter = fmx::SdkCall(FM_DataVect_AtAsText, &params, static_cast<uint32_t>(i));
    // Escaping comes before the outer apostrophes are added, which must stay single: O'Brien
    // becomes 'O''Brien'.
    fmx::TextAutoPtr doubled = EscapeUnits(parameter, u"'", u'\'');
    fmx::TextAutoPtr result = stls::Char2Text("'");
    AppendText(result.get(), doubled.get());
    stls::AppendChar2Text(result, "'");
    return result;
}

fmx::TextAutoPtr QuoteIdentifier(const fmx::Text* text) {
    fmx::TextAutoPtr doubled = EscapeUnits(text, u"\"", u'"');
    fmx::TextAutoPtr result = stls::Char2Text("\"");
    AppendText(result.get(), doubled.get());
    stls::AppendChar2Text(result, "\"");
    return result;
}

int ExecuteStatement(const char* name, fmx::TextAutoPtr statement) {
    // The statement is consumed here; a caller that needs its text afterwards copies it first, as
    // RunRow does for the log insert.
    ByteString sql(FmxTextToChar(std::move(statement)));
    return SQLite_Execute(name, sql.get());
}

int SelectStatement(const char* name, fmx::TextAutoPtr statement) {
    // The bytes can go after the call, since the result table holds its own cells. The answer may
    // be an id or a status, and ResultTable accepts both.
    ByteString sql(FmxTextToChar(std::move(statement)));
    return SQLite_Select(name, sql.get());
}

fmx::TextAutoPtr GetDbErrorString(sqlite3* db) {
    // The message is cut before it is widened, so that a long one cannot run past the buffer.
    char message[1024];
    const char* full = sqlite3_errmsg(db);
    // The message belongs to the connection, so it is copied before the close. strncpy writes no
    // terminator when the source fills the 1023 bytes, hence the next line.
    std::strncpy(message, full ? full : "", sizeof message - 1);
    message[sizeof message - 1] = 0;
    Plugin_Toolbox::unit16 units[1024];
    Plugin_Toolbox::wcscpy(units, message);
    // Closed before the host call, so that a failure there cannot leave the connection open.
    sqlite3_close(db);
    fmx::TextAutoPtr result;
    fmx::SdkCall(FM_Text_AssignUnicode, result.get(), units);
    return result;
}

int createBlobTable(sqlite3* db) { return sqlite3_exec(db, kCreateBlobTable, nullptr, nullptr, nullptr); }

int writeBlob(sqlite3* db, const char* name, const char* type, const char* value, int length) {
    // With sqlite3_prepare a schema change made after compiling surfaces as SQLITE_SCHEMA, and
    // only a newly prepared statement can succeed, so each turn starts afresh.
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare(db, kInsertBlob, -1, &statement, nullptr);
        if (code != SQLITE_OK) return code;
        // SQLITE_STATIC makes no copy: name, type and value must stay unchanged until the finalize
        // below.
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, type, -1, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, value, length, SQLITE_STATIC);
        // The step's result is not needed, because sqlite3_finalize answers the error of the last
        // run.
        sqlite3_step(statement);
        code = sqlite3_finalize(statement);
        if (code != SQLITE_SCHEMA) return code;
    }
}

int readBlob(sqlite3* db, const char* name, unsigned char** value, int* length) {
    *value = nullptr;
    *length = 0;
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare(db, kSelectBlob, -1, &statement, nullptr);
        if (code != SQLITE_OK) return code;
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        // One step is enough, as the name is the primary key. Without a row the outputs keep their
        // null and 0.
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const int bytes = sqlite3_column_bytes(statement, 0);
            // The blob belongs to the statement and is gone after finalize, so it is copied. An
            // empty value still gets a one-byte buffer, which tells it apart from a missing
            // record: non-null pointer, length 0.
            const void* blob = sqlite3_column_blob(statement, 0);
            *value = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
            if (!*value) {
                sqlite3_finalize(statement);
                return SQLITE_NOMEM;
            }
            if (bytes > 0) std::memcpy(*value, blob, bytes);
            *length = bytes;
        }
        code = sqlite3_finalize(statement);
        if (code != SQLITE_SCHEMA) return code;
        // The buffer is dropped before the retry, which would otherwise overwrite the only pointer
        // to it.
        std::free(*value);
        *value = nullptr;
        *length = 0;
    }
}

// Pairs with the malloc in readBlob; the null of a missing record is accepted.
void freeBlob(unsigned char* value) { std::free(value); }

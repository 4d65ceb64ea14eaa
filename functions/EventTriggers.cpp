// Calculation functions: event triggers. Setting a trigger row addressed to this
// process, reading this process's rows back as text, and clearing rows or the log.
#include "core/GlobalVars.h"
#include "engine/SQLiteLayer.h"
#include "engine/SqlHelpers.h"
#include "functions/FunctionSupport.h"

namespace {

// Seconds from 0001-01-01 00:00:00 to 1970-01-01 00:00:00.
const char kToUnixEpoch[] = " - 62135596800, 'unixepoch')";

uint32_t ParameterCount(const fmx::DataVect& parameters) { return fmx::SdkCall(FM_DataVect_Size, &parameters); }

// Answers the type the host gave the value, not what its text looks like: "12" passed as text is
// textType. `i` must be below ParameterCount.
int32_t NativeType(const fmx::DataVect& parameters, uint32_t i) {
    return fmx::SdkCall(FM_Data_GetNativeType, fmx::SdkCall(FM_DataVect_At, &parameters, i));
}

// Appends ", datetime(<seconds> - 62135596800, 'unixepoch')" for timestamp parameter `i`:
// the stored text carries the timestamp's own date and clock time, whatever the zone.
void AppendTimestamp(fmx::TextAutoPtr& statement, const fmx::DataVect& parameters, uint32_t i) {
    const fmx::DateTime* stamp = fmx::SdkCall(FM_DataVect_AtAsTimeStamp, &parameters, i);
    fmx::FixPtAutoPtr seconds;
    fmx::SdkCall(FM_DateTime_GetSecondsSinceEpoch, stamp, seconds.get());
    fmx::DataAutoPtr number;
    // The fixed-point number goes through a data value because that is where its decimal text is
    // obtained for the SQL.
    fmx::SdkCall(FM_Data_SetAsNumber, number.get(), seconds.get(), int32_t{fmx::numberType});
    // SQLite does the subtraction: 62135683200 seconds become 62135683200 - 62135596800 = 86400,
    // stored as 1970-01-02 00:00:00.
    stls::AppendChar2Text(statement, ", datetime(");
    AppendText(statement.get(), fmx::SdkCall(FM_Data_GetAsText, number.get()));
    stls::AppendChar2Text(statement, kToUnixEpoch);
}

}  // namespace

// Builds one INSERT whose values must follow the order of the column list. Parameters 0 and 1,
// condition and action, are required; 2 is the interval, 3 the start and 4 the end of the running
// time. On success the result is the new row's key.
VELCAST_CALC_FUNCTION(Function_SetEventTrigger) {
    const uint32_t count = ParameterCount(parameters);
    fmx::TextAutoPtr insert = stls::Char2Text(
        "INSERT INTO triggers ( toPID, conditionFormula, actionFormula,  interval, enabled, startRunningOn, "
        "stopRunningOn ) VALUES ( ");
    AppendText(insert.get(), gVars.pidText.get());
    stls::AppendChar2Text(insert, ", ");
    // Formulas go through QuoteFMXdata instead of being appended raw, because an apostrophe inside
    // one would end the SQL literal early.
    AppendText(insert.get(), QuoteFMXdata(parameters, 0).get());
    stls::AppendChar2Text(insert, ", ");
    AppendText(insert.get(), QuoteFMXdata(parameters, 1).get());
    if (count >= 3) {
        stls::AppendChar2Text(insert, ", ");
        AppendText(insert.get(), QuoteFMXdata(parameters, 2).get());
    } else {
        stls::AppendChar2Text(insert, ", 0");
    }
    stls::AppendChar2Text(insert, ", 1");
    // A missing timestamp still adds NULL, keeping the value count equal to the column count: with
    // four parameters the start is set and stopRunningOn is NULL. A value of another type returns
    // -1 before anything has been executed, so no row is left behind.
    for (uint32_t i = 3; i < 5; ++i) {
        if (count > i) {
            if (NativeType(parameters, i) != fmx::timeStampType) return -1;
            AppendTimestamp(insert, parameters, i);
        } else {
            stls::AppendChar2Text(insert, ", NULL");
        }
    }
    stls::AppendChar2Text(insert, ")");
    if (ExecuteStatement(gVars.openDatabaseName, std::move(insert)) != SQLITE_OK) return -1;

    // The rowid is remembered per connection, so this must use the same database name and come
    // before any other insert on it. PK is an INTEGER PRIMARY KEY and therefore the rowid itself,
    // which makes the answer usable as the key for reading or clearing the row.
    ResultTable key(SQLite_Select(gVars.openDatabaseName, "SELECT last_insert_rowid();"));
    if (SQLite_GetRowCount(key.id()) <= 0) return 0;  // the row stays inserted
    return SetResultText(result, SQLite_GetColumn(key.id(), 1, 1).get());
}

// SELECT * gives the columns in the order of the CREATE TABLE text, so reordering the table
// changes the text that callers receive.
VELCAST_CALC_FUNCTION(Function_GetEventTriggerData) {
    fmx::TextAutoPtr select = stls::Char2Text("SELECT * from triggers WHERE toPID = ");
    AppendText(select.get(), gVars.pidText.get());
    if (ParameterCount(parameters) >= 1) {
        // Added to the toPID condition, not replacing it: the key of another process's row finds
        // nothing.
        stls::AppendChar2Text(select, " AND PK = ");
        AppendText(select.get(), QuoteFMXdata(parameters, 0).get());
    }
    ResultTable rows(SelectStatement(gVars.openDatabaseName, std::move(select)));
    // sqlStatus has to be read before another statement runs. Here -3 is answered as 14 and other
    // non-zero values as -1.
    if (gVars.sqlStatus == -3) return 14;
    if (gVars.sqlStatus != 0) return -1;
    return SetResultText(result, SQLite_GetRows(rows.id()).get());
}

// Each branch either fills the statement or sets a result text, and all of them meet at the one
// execution below.
VELCAST_CALC_FUNCTION(Function_ClearEventTriggerData) {
    fmx::TextAutoPtr statement;
    bool resultSet = false;
    int16_t setCode = 0;
    if (ParameterCount(parameters) == 0) {
        // Without parameters the rows of every process go, along with the whole log.
        stls::AppendChar2Text(statement, "DELETE FROM triggers ; DELETE FROM log ;");
    } else {
        const int32_t type = NativeType(parameters, 0);
        if (type == fmx::textType) {
            const fmx::Text* word = ParameterText(parameters, 0);
            // The comparison is exact and not lowered as for the idle levels: "Log" clears the
            // log, while "log" comes back as "?log".
            auto is = [word](const char* selector) {
                return fmx::SdkCall(FM_Text_operatorEQ, word, stls::Char2Text(selector).get());
            };
            if (is("myEvents")) {
                stls::AppendChar2Text(statement, "DELETE FROM triggers WHERE toPID = ");
                AppendText(statement.get(), gVars.pidText.get());
            } else if (is("otherEvents")) {
                stls::AppendChar2Text(statement, "DELETE FROM triggers WHERE toPID <> ");
                AppendText(statement.get(), gVars.pidText.get());
            } else if (is("Log")) {
                stls::AppendChar2Text(statement, "DELETE FROM log ;");
            } else {
                fmx::TextAutoPtr answer = stls::Char2Text("?");
                AppendText(answer.get(), word);
                setCode = SetResultText(result, answer.get());
                resultSet = true;
            }
        } else if (type == fmx::numberType) {
            // Selects by key alone, whichever process the row is addressed to.
            stls::AppendChar2Text(statement, "DELETE FROM triggers WHERE PK = ");
            AppendText(statement.get(), QuoteFMXdata(parameters, 0).get());
        } else {
            setCode = SetResultText(result, stls::Char2Text("invalid parameter").get());
            resultSet = true;
        }
    }
    // After an unknown word or a wrong type the statement is still empty here, and setCode is
    // returned only if executing it answers SQLITE_OK.
    if (ExecuteStatement(gVars.openDatabaseName, std::move(statement)) != SQLITE_OK) return -1;
    return resultSet ? setCode : 0;
}

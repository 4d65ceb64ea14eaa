// The event trigger polling pass: selects this process's due rows of the trigger
// database and, for each whose condition yields "1", runs the action, stamps the row,
// writes a log row when the log is on, and deletes one-shot rows.
#include "engine/PollingPass.h"

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "engine/SQLiteLayer.h"
#include "engine/SqlHelpers.h"
#include "engine/TriggerDatabase.h"

namespace {

// The due rule: this process's enabled rows that never ran or ran at least interval
// seconds ago, whose start (if any) has come and whose stop (if any) has not. Times are
// local wall-clock texts, so both sides of each comparison are local.
const char* const kSelectDue[] = {
    "select PK, conditionFormula, actionFormula, interval from triggers where toPID = ",
    nullptr,  // pidText
    " and enabled = 1",
    " and (lastRun IS NULL or lastRun = '' or ( (strftime ('%s', lastRun) - 0) <= (strftime ('%s', 'now', "
    "'localtime') - interval) ) )",
    " and (startRunningOn IS NULL or startRunningOn = '' or ( (strftime ('%s', startRunningOn) - 0) <= (strftime "
    "('%s', 'now', 'localtime') - 0) ) )",
    " and (stopRunningOn IS NULL or stopRunningOn = '' or ( (strftime ('%s', stopRunningOn) - 0) > (strftime ('%s', "
    "'now', 'localtime') - 0) ) )",
};

fmx::TextAutoPtr SelectDueText() {
    fmx::TextAutoPtr select;
    for (const char* piece : kSelectDue) {
        if (piece) stls::AppendChar2Text(select, piece);
        else AppendText(select.get(), gVars.pidText.get());
    }
    return select;
}

const fmx::Text* ResultText(const fmx::DataAutoPtr& value) { return fmx::SdkCall(FM_Data_GetAsText, value.get()); }

void Evaluate(const fmx::ExprEnvAutoPtr& env, const fmx::Text* calculation, const fmx::DataAutoPtr& result) {
    fmx::SdkCall(FM_ExprEnv_Evaluate, env.get(), calculation, result.get());
}

// Hands the failed log statement to the text-log function of another plug-in; nothing is
// expected of it, and it may not be installed at all.
void LogFailedInsert(const fmx::ExprEnvAutoPtr& env, const fmx::Text* statement) {
    fmx::TextAutoPtr calculation = stls::Char2Text("Twk_Xr_TxtLog( \"");
    AppendText(calculation.get(), EscapeUnits(statement, u"\"\\", u'\\').get());
    stls::AppendChar2Text(calculation, "\" )");
    fmx::DataAutoPtr ignored;
    Evaluate(env, calculation.get(), ignored);
}

// Runs one due row; false when the pass is to end here.
bool RunRow(int query, int row) {
    fmx::TextAutoPtr pk = SQLite_GetColumn(query, row, 1);
    fmx::TextAutoPtr condition = SQLite_GetColumn(query, row, 2);
    fmx::TextAutoPtr action = SQLite_GetColumn(query, row, 3);
    fmx::TextAutoPtr interval = SQLite_GetColumn(query, row, 4);

    fmx::ExprEnvAutoPtr env;
    if (gFMX_ExternCallPtr && gFMX_ExternCallPtr->currentEnvCallback) gFMX_ExternCallPtr->currentEnvCallback(env.get());

    fmx::DataAutoPtr result;
    Evaluate(env, condition.get(), result);
    // A condition that does not hold passes this row over; the rows after it still run.
    if (fmx::SdkCall(FM_Text_operatorNE, stls::Char2Text("1").get(), ResultText(result)))
        return true;
    Evaluate(env, action.get(), result);

    // Interval 0 or empty: a one-shot trigger, disabled now and deleted below.
    const bool oneShot = fmx::SdkCall(FM_Text_operatorGE, gVars.falseText.get(), interval.get());
    fmx::TextAutoPtr enabled = stls::Char2Text(oneShot ? "0" : "1");

    fmx::TextAutoPtr update = stls::Char2Text("update triggers set lastRun = datetime('now', 'localtime')");
    stls::AppendChar2Text(update, ", enabled = ");
    AppendText(update.get(), enabled.get());
    stls::AppendChar2Text(update, " where PK = ");
    AppendText(update.get(), pk.get());
    if (ExecuteStatement(bridgeDB, std::move(update)) != SQLITE_OK) return false;

    if (gVars.triggerLogEnabled != 0) {
        fmx::TextAutoPtr insert = stls::Char2Text("insert into log ( triggerID, message, timestamp ) values ( ");
        AppendText(insert.get(), pk.get());
        stls::AppendChar2Text(insert, ", '");
        AppendText(insert.get(), EscapeUnits(ResultText(result), u"'", u'\'').get());
        stls::AppendChar2Text(insert, "', ");
        stls::AppendChar2Text(insert, "datetime('now', 'localtime') )");
        fmx::TextAutoPtr kept = CopyText(insert.get());  // the statement is given up to the run
        if (ExecuteStatement(bridgeDB, std::move(insert)) != SQLITE_OK) {
            fmx::TextAutoPtr fallback = stls::Char2Text("insert into log ( triggerID, message ) values ( ");
            AppendText(fallback.get(), pk.get());
            stls::AppendChar2Text(fallback, ", 'error' )");
            ExecuteStatement(bridgeDB, std::move(fallback));
            LogFailedInsert(env, kept.get());
            return false;
        }
    }

    if (fmx::SdkCall(FM_Text_operatorEQ, gVars.falseText.get(), enabled.get())) {
        fmx::TextAutoPtr remove = stls::Char2Text("delete from triggers where PK = ");
        AppendText(remove.get(), pk.get());
        if (ExecuteStatement(bridgeDB, std::move(remove)) != SQLITE_OK) return false;
    }
    return true;
}

}  // namespace

void ProcessIn() {
    // The rows come from the table read here; statements run by the actions themselves do
    // not change which rows this pass handles.
    ResultTable due(SelectStatement(bridgeDB, SelectDueText()));
    const int rows = SQLite_GetRowCount(due.id());
    for (int row = 1; row <= rows; ++row) {
        if (!RunRow(due.id(), row)) return;
    }
}

// Start-up: the keywords, constant texts and calculations of gVars, among them
// the URL calculation that the listener evaluates for every request; the
// engine's share of the shutdown; and the plain script start with control 3.
#include "engine/Startup.h"

#include <iterator>

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "engine/TriggerDatabase.h"
#include "listener/Listener.h"

namespace {

// The URL calculation, piece by piece. The request line goes between the two quotes of the
// myString literal (units 17 and 18); each "\xC2\xB6" is the calculation language's ¶.
const char* const kUrlRequestPieces[] = {
    "Let (",
    "[",
    "myString = \"\"  ;",
    "myMethod = LeftWords ( myString ; 1 ) ;",
    "myURL = GetValue ( Substitute (  myString ; \" \" ; \xC2\xB6 ) ; 2 ) ;",
    "myCommand = RightValues ( Substitute ( GetValue ( Substitute (  myURL ; \"?\" ; \xC2\xB6 ) ; 1 ) ; \"/\" ; "
    "\xC2\xB6 ) ; 1 ) ;",
    "myParameters = GetValue ( Substitute (  myURL ; \"?\" ; \xC2\xB6 ) ; 2 )  & \"& \";",
    "myFilePos1 = Position ( myParameters ; \"file=\" ; 0 ; 1 ) + 5 ;",
    "myFilePos2 = Position ( myParameters ; \"&\" ; myFilePos1 ; 1 ) ;",
    "myFile = if ( myFilePos1 > 5 ; Middle ( myParameters ; myFilePos1 ; myFilePos2 - myFilePos1 ) ) ;",
    "myFile = if ( Isempty ( myFile ) ; Get ( FileName ) ; myFile ) ; ",
    "myScriptPos1 = Position ( myParameters ; \"script=\" ; 0 ; 1 ) + 7 ;",
    "myScriptPos2 = Position ( myParameters ; \"&\" ; myScriptPos1 ; 1 ) ;",
    "myScript = if ( myScriptPos1 > 7 ; Middle ( myParameters ; myScriptPos1 ; myScriptPos2 - myScriptPos1 ) ) ;",
    "myControlPos1 = Position ( myParameters ; \"scriptControl=\" ; 0 ; 1 ) + 14 ;",
    "myControlPos2 = Position ( myParameters ; \"&\" ; myControlPos1 ; 1 ) ;",
    "myControl = if ( myControlPos1 > 14 ; Middle ( myParameters ; myControlPos1 ; myControlPos2 - "
    "myControlPos1 ) ) ;",
    "myParamPos1 = Position ( myParameters ; \"scriptParameter=\" ; 0 ; 1 ) + 16 ;",
    "myParamPos2 = Position ( myParameters ; \"&\" ; myParamPos1 ; 1 ) ;",
    "myParam = if ( myParamPos1 > 16 ; Middle ( myParameters ; myParamPos1 ; myParamPos2 - myParamPos1 ) )",
    "] ;",
    "Case (",
    "not isempty ( myControl ) ; Twk_Velcast ( myScript ; myFile ; myParam ; myControl ) ;",
    "not isempty ( myParam ) ; Twk_Velcast ( myScript ; myFile ; myParam ) ;",
    "Twk_Velcast ( myScript ; myFile )",
    ") & twk_vc_LastErrNum",
    ")",
};

}  // namespace

// Writes into handles that gVars already owns, so those must exist first. The calculations are
// stored as source text and evaluated later by their users; no window or file state is read here.
// It has to run before the watchers and calculation functions, which compare against these texts.
bool Startup() {
    // Keywords must stay lower case: KeywordIndex compares exactly, and LowerCasedParameter lowers
    // the caller's word first. "UserIdle" becomes "useridle" and matches; a keyword stored with a
    // capital could never match a lowered word.
    AssignText(gVars.haltKeyword.get(), "halt");
    AssignText(gVars.exitKeyword.get(), "exit");
    AssignText(gVars.resumeKeyword.get(), "resume");
    AssignText(gVars.pauseKeyword.get(), "pause");
    AssignText(gVars.safeIdleKeyword.get(), "safeidle");
    AssignText(gVars.semiSafeIdleKeyword.get(), "semisafeidle");
    AssignText(gVars.unsafeIdleKeyword.get(), "unsafeidle");
    AssignText(gVars.userIdleKeyword.get(), "useridle");
    AssignText(gVars.userNotIdleKeyword.get(), "usernotidle");
    AssignText(gVars.scriptPausedKeyword.get(), "scriptpaused");
    AssignText(gVars.scriptRunningKeyword.get(), "scriptrunning");
    AssignText(gVars.unsafeKeyword.get(), "unsafe");
    AssignText(gVars.emptyText.get(), "");
    // Function_SetAlarm accepts a flag only when its text equals this "0" or the "1" below; "true"
    // or "01" is refused with 1218.
    AssignText(gVars.falseText.get(), "0");
    fmx::SdkCall(FM_FixPt_AssignInt, gVars.zeroFixPt.get(), int32_t{0});
    AssignText(gVars.trueText.get(), "1");
    AssignText(gVars.unwatchedWindowMode.get(), "4");
    AssignText(gVars.windowModeCalc.get(), "Get ( WindowMode )");
    // Two values in one text let a watcher catch a change in either with a single comparison. The
    // bar keeps pairs apart: 11 and 1 give "11|1", 1 and 11 give "1|11", while without it both
    // would read "111".
    AssignText(gVars.windowSizeCalc.get(), "Get ( WindowWidth ) & \"|\" & Get ( WindowHeight )");
    AssignText(gVars.windowPositionCalc.get(), "Get ( WindowTop ) & \"|\" & Get ( WindowLeft )");
    AssignText(gVars.windowNameCalc.get(), "Get ( WindowName )");
    // Not a watched state: StartOnChange evaluates it for the file to use when a trigger has a
    // script but no file name.
    AssignText(gVars.fileNameCalc.get(), "Get ( FileName )");
    AssignText(gVars.windowZoomLevelCalc.get(), "Get ( WindowZoomLevel )");
    AssignText(gVars.textRulerVisibleCalc.get(), "Get ( TextRulerVisible )");
    AssignText(gVars.statusAreaStateCalc.get(), "Get ( StatusAreaState )");
    AssignText(gVars.layoutViewStateCalc.get(), "Get ( LayoutViewState )");

    // Rebuilt from empty on every run, so that a second initialise gives the same calculation.
    fmx::TextAutoPtr piece;
    AssignText(piece.get(), kUrlRequestPieces[0]);
    AssignText(gVars.urlRequestCalc.get(), "");
    AppendText(gVars.urlRequestCalc.get(), piece.get());
    // Begins at 1 because piece 0 is already in. Nothing is put between the pieces, so each must
    // bring its own spaces and semicolons. The quote positions depend on the first three: 5 units
    // of "Let (", 1 of "[" and 11 before the first quote put it at unit 17, counted from 0.
    // Changing their length moves the place for the request line.
    for (size_t i = 1; i < std::size(kUrlRequestPieces); ++i) {
        AssignText(piece.get(), kUrlRequestPieces[i]);
        AppendText(gVars.urlRequestCalc.get(), piece.get());
    }
    return true;
}

// Can run even if the database was never initialised, since RemovePID returns at once while
// bridgeDB is null. The result of its DELETE is not passed on.
void Shutdown() {
    CloseListener();
    RemovePID();
}

int16_t Velcast(const fmx::Text* file, const fmx::Text* script, const fmx::Data* parameter) {
    return gFMX_ExternCallPtr->startScriptCallback(file, script, 3, parameter);
}

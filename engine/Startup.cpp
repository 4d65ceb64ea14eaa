// Start-up: the keywords, constant texts and calculations of gVars, among them
// the URL calculation that the listener evaluates for every request; the
// engine's share of the shutdown; and the plain script start with control 3.
#include "engine/Startup.h"

#include <iterator>

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "engine/TriggerDatabase.h"
#include "listener/Listener.h"

namespace {

void Assign(const fmx::TextAutoPtr& text, const char* literal) {
    fmx::SdkCall(FM_Text_Assign, text.get(), literal, int32_t{fmx::kEncoding_Native});
}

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

bool Startup() {
    Assign(gVars.haltKeyword, "halt");
    Assign(gVars.exitKeyword, "exit");
    Assign(gVars.resumeKeyword, "resume");
    Assign(gVars.pauseKeyword, "pause");
    Assign(gVars.safeIdleKeyword, "safeidle");
    Assign(gVars.semiSafeIdleKeyword, "semisafeidle");
    Assign(gVars.unsafeIdleKeyword, "unsafeidle");
    Assign(gVars.userIdleKeyword, "useridle");
    Assign(gVars.userNotIdleKeyword, "usernotidle");
    Assign(gVars.scriptPausedKeyword, "scriptpaused");
    Assign(gVars.scriptRunningKeyword, "scriptrunning");
    Assign(gVars.unsafeKeyword, "unsafe");
    Assign(gVars.emptyText, "");
    Assign(gVars.falseText, "0");
    fmx::SdkCall(FM_FixPt_AssignInt, gVars.zeroFixPt.get(), int32_t{0});
    Assign(gVars.trueText, "1");
    Assign(gVars.unwatchedWindowMode, "4");
    Assign(gVars.windowModeCalc, "Get ( WindowMode )");
    Assign(gVars.windowSizeCalc, "Get ( WindowWidth ) & \"|\" & Get ( WindowHeight )");
    Assign(gVars.windowPositionCalc, "Get ( WindowTop ) & \"|\" & Get ( WindowLeft )");
    Assign(gVars.windowNameCalc, "Get ( WindowName )");
    Assign(gVars.fileNameCalc, "Get ( FileName )");
    Assign(gVars.windowZoomLevelCalc, "Get ( WindowZoomLevel )");
    Assign(gVars.textRulerVisibleCalc, "Get ( TextRulerVisible )");
    Assign(gVars.statusAreaStateCalc, "Get ( StatusAreaState )");
    Assign(gVars.layoutViewStateCalc, "Get ( LayoutViewState )");

    // Rebuilt from empty on every run, so that a second initialise gives the same calculation.
    fmx::TextAutoPtr piece;
    Assign(piece, kUrlRequestPieces[0]);
    Assign(gVars.urlRequestCalc, "");
    fmx::SdkCall(FM_Text_AppendText, gVars.urlRequestCalc.get(), static_cast<const fmx::Text*>(piece.get()),
                 uint32_t{0}, fmx::kTextAll);
    for (size_t i = 1; i < std::size(kUrlRequestPieces); ++i) {
        Assign(piece, kUrlRequestPieces[i]);
        fmx::SdkCall(FM_Text_AppendText, gVars.urlRequestCalc.get(), static_cast<const fmx::Text*>(piece.get()),
                     uint32_t{0}, fmx::kTextAll);
    }
    return true;
}

void Shutdown() {
    CloseListener();
    RemovePID();
}

int16_t Velcast(const fmx::Text* file, const fmx::Text* script, const fmx::Data* parameter) {
    return gFMX_ExternCallPtr->startScriptCallback(file, script, 3, parameter);
}

// The window watchers. Each evaluates its calculation in the engine's environment,
// compares the text with its last value and starts its trigger's script through the
// host once per change, whatever the host answers: the new text becomes the last
// value in every case, so a refused start is not repeated.
#include "engine/WindowWatchers.h"

#include <cstdint>

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "core/ModuleGlobals.h"

namespace {

// What one watcher works on.
struct Watch {
    const WindowTrigger& trigger;
    const fmx::TextAutoPtr& calculation;  // the watched calculation
    const fmx::DataAutoPtr& result;       // its latest result
    const fmx::TextAutoPtr& last;         // the last text seen
};

const fmx::Text* TextOf(const fmx::DataAutoPtr& data) { return fmx::SdkCall(FM_Data_GetAsText, data.get()); }

void Evaluate(const fmx::TextAutoPtr& calculation, const fmx::DataAutoPtr& result) {
    fmx::SdkCall(FM_ExprEnv_Evaluate, expressionEnvironment.get(), calculation.get(), result.get());
}

// last := a copy of the text of `data`.
void TakeBaseline(const fmx::TextAutoPtr& last, const fmx::DataAutoPtr& data) {
    ReplaceText(last.get(), TextOf(data));
}

// Evaluates the watched state and, when its trigger has a script and the text differs
// from the last one, starts the script; answers true with the host's answer when it
// started it. The last value is left for the caller to update.
bool StartOnChange(const Watch& w, int16_t& answer) {
    const fmx::Text* script = TextOf(w.trigger.scriptName);
    if (fmx::SdkCall(FM_Text_operatorEQ, script, gVars.emptyText.get())) return false;
    Evaluate(w.calculation, w.result);
    if (fmx::SdkCall(FM_Text_operatorEQ, TextOf(w.result), w.last.get())) return false;
    const fmx::Text* file = TextOf(w.trigger.fileName);
    if (fmx::SdkCall(FM_Text_operatorEQ, file, gVars.emptyText.get())) {
        Evaluate(gVars.fileNameCalc, evalResult);
        file = TextOf(evalResult);
    }
    answer = gFMX_ExternCallPtr->startScriptCallback(file, script, static_cast<uint8_t>(w.trigger.scriptControl),
                                                     w.trigger.scriptParameter.get());
    return true;
}

// The five watchers that keep the host's answer as the last error number.
void WatchAndRecord(const Watch& w) {
    int16_t answer = 0;
    if (!StartOnChange(w, answer)) return;
    gVars.scriptErrNum = answer;
    TakeBaseline(w.last, w.result);
}

}  // namespace

bool CheckWindowNameChanged() {
    int16_t answer = 0;
    if (!StartOnChange({gVars.windowNameTrigger, gVars.windowNameCalc, theWindowName, gVars.lastWindowName}, answer))
        return false;
    TakeBaseline(gVars.lastWindowName, theWindowName);
    Evaluate(gVars.windowPositionCalc, theWindowPosition);
    Evaluate(gVars.windowSizeCalc, theWindowSize);
    Evaluate(gVars.windowZoomLevelCalc, theWindowZoomLevel);
    Evaluate(gVars.textRulerVisibleCalc, theTextRulerVisible);
    Evaluate(gVars.statusAreaStateCalc, theStatusBarVisible);
    Evaluate(gVars.layoutViewStateCalc, theLayoutViewState);
    TakeBaseline(gVars.lastWindowPosition, theWindowPosition);
    TakeBaseline(gVars.lastWindowSize, theWindowSize);
    TakeBaseline(gVars.lastWindowZoomLevel, theWindowZoomLevel);
    TakeBaseline(gVars.lastTextRulerVisible, theTextRulerVisible);
    TakeBaseline(gVars.lastStatusAreaState, theStatusBarVisible);
    TakeBaseline(gVars.lastLayoutViewState, theLayoutViewState);
    return true;
}

void CheckWindowMoved() {
    WatchAndRecord({gVars.windowMovedTrigger, gVars.windowPositionCalc, theWindowPosition, gVars.lastWindowPosition});
}

void CheckWindowZoomed() {
    WatchAndRecord({gVars.windowZoomedTrigger, gVars.windowZoomLevelCalc, theWindowZoomLevel, gVars.lastWindowZoomLevel});
}

void CheckTextRulerTriggered() {
    WatchAndRecord({gVars.textRulerTrigger, gVars.textRulerVisibleCalc, theTextRulerVisible, gVars.lastTextRulerVisible});
}

void CheckLayoutViewStateChanged() {
    WatchAndRecord({gVars.layoutViewTrigger, gVars.layoutViewStateCalc, theLayoutViewState, gVars.lastLayoutViewState});
}

bool CheckStatusArea() {
    int16_t answer = 0;
    if (!StartOnChange({gVars.statusBarTrigger, gVars.statusAreaStateCalc, theStatusBarVisible,
                        gVars.lastStatusAreaState},
                       answer))
        return false;
    Evaluate(gVars.windowSizeCalc, theWindowSize);
    TakeBaseline(gVars.lastWindowSize, theWindowSize);
    TakeBaseline(gVars.lastStatusAreaState, theStatusBarVisible);
    return true;
}

void CheckWindowResized() {
    WatchAndRecord({gVars.windowSizeTrigger, gVars.windowSizeCalc, theWindowSize, gVars.lastWindowSize});
}

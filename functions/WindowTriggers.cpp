// Calculation functions: the seven window-state triggers. Each call replaces one
// trigger record (script name, file name, script parameter, script control) and
// takes the current value of the watched state as the baseline, so that only a
// later change starts the script. They always answer 0 and leave the result alone.
#include "core/GlobalVars.h"
#include "functions/FunctionSupport.h"

namespace {

// Fills `trigger` from the parameters and takes the baseline of `calculation` into `last`.
int16_t SetWindowTrigger(WindowTrigger& trigger, const fmx::TextAutoPtr& calculation, const fmx::TextAutoPtr& last,
                         const fmx::ExprEnv& environment, const fmx::DataVect& parameters, const fmx::Data& result) {
    const fmx::Locale* locale = fmx::SdkCall(FM_Data_GetLocale, &result);
    auto setText = [locale](const fmx::DataAutoPtr& member, const fmx::Text* text) {
        fmx::SdkCall(FM_Data_SetAsText, member.get(), text, locale, int32_t{fmx::textType});
    };

    setText(trigger.scriptName, gVars.emptyText.get());
    setText(trigger.fileName, gVars.emptyText.get());
    setText(trigger.scriptParameter, gVars.emptyText.get());
    trigger.scriptControl = 3;

    const uint32_t count = fmx::SdkCall(FM_DataVect_Size, &parameters);
    setText(trigger.scriptName, ParameterText(parameters, 0));
    if (count >= 2) setText(trigger.fileName, ParameterText(parameters, 1));
    if (count >= 3) setText(trigger.scriptParameter, ParameterText(parameters, 2));
    if (count >= 4) {
        // Exact words only; anything else keeps the default, pause.
        const int control = ControlOf(ParameterText(parameters, 3));
        if (control >= 0) trigger.scriptControl = static_cast<uint32_t>(control);
    }

    fmx::DataAutoPtr value;
    fmx::SdkCall(FM_ExprEnv_Evaluate, &environment, calculation.get(), value.get());
    ReplaceText(last.get(), fmx::SdkCall(FM_Data_GetAsText, value.get()));
    return 0;
}

}  // namespace

VELCAST_CALC_FUNCTION(Function_SetWindowSizeChangeTrigger) {
    return SetWindowTrigger(gVars.windowSizeTrigger, gVars.windowSizeCalc, gVars.lastWindowSize, environment,
                            parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetWindowNameChangeTrigger) {
    return SetWindowTrigger(gVars.windowNameTrigger, gVars.windowNameCalc, gVars.lastWindowName, environment,
                            parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetWindowMovedTrigger) {
    return SetWindowTrigger(gVars.windowMovedTrigger, gVars.windowPositionCalc, gVars.lastWindowPosition, environment,
                            parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetWindowZoomedTrigger) {
    return SetWindowTrigger(gVars.windowZoomedTrigger, gVars.windowZoomLevelCalc, gVars.lastWindowZoomLevel,
                            environment, parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetTextRulerTrigger) {
    return SetWindowTrigger(gVars.textRulerTrigger, gVars.textRulerVisibleCalc, gVars.lastTextRulerVisible,
                            environment, parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetStatusBarTrigger) {
    return SetWindowTrigger(gVars.statusBarTrigger, gVars.statusAreaStateCalc, gVars.lastStatusAreaState,
                            environment, parameters, result);
}

VELCAST_CALC_FUNCTION(Function_SetLayoutViewTrigger) {
    return SetWindowTrigger(gVars.layoutViewTrigger, gVars.layoutViewStateCalc, gVars.lastLayoutViewState,
                            environment, parameters, result);
}

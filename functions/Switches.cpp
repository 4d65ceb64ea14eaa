// Calculation functions: the enable switch, the trigger log switch and the
// two registered version answers.
#include "core/GlobalVars.h"
#include "functions/FunctionSupport.h"

namespace {

bool IsText(const fmx::DataVect& parameters, uint32_t position, const fmx::TextAutoPtr& text) {
    return fmx::SdkCall(FM_Text_operatorEQ, ParameterText(parameters, position), text.get());
}

// Reads the switch of parameter 0 into `on`: exactly trueText gives 1, exactly falseText 0.
// Any other text answers false and leaves `on` alone.
bool ReadSwitch(const fmx::DataVect& parameters, uint8_t& on) {
    if (IsText(parameters, 0, gVars.trueText)) {
        on = 1;
    } else if (IsText(parameters, 0, gVars.falseText)) {
        on = 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Sets a state and does not flip it: trueText stores 1, after which Function_Velcast answers 1 and
// starts nothing; falseText stores 0 and lets starts through again.
VELCAST_CALC_FUNCTION(Function_ToggleEnable) {
    uint8_t on = 0;
    if (!ReadSwitch(parameters, on)) return ReportBooleanExpected();
    // Number 0 marks the text as a status message; both replace whatever error was stored before.
    SetError(0, on ? "Velcast is disabled." : "Velcast is enabled.");
    gVars.pluginDisabled = on;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_EnableTriggerLog) {
    uint8_t on = 0;
    // Any other text returns here, before the flag is touched.
    if (!ReadSwitch(parameters, on)) return ReportBooleanExpected();
    gVars.triggerLogEnabled = on;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_Plugin_Version) {
    const fmx::Text* selector = ParameterText(parameters, 0);
    char bytes[2049];
    fmx::SdkCall(FM_Text_GetBytes, selector, bytes, uint32_t{sizeof bytes}, uint32_t{0}, fmx::kTextAll,
                 int32_t{fmx::kEncoding_Native});
    const char* answer = "";
    // An empty selector is caught before the numeric reading, so it gives the name and not one of
    // the numbered answers.
    if (bytes[0] == '\0') {
        answer = "Tarnwick Velcast";
    } else {
        const fmx::FixPt* number = fmx::SdkCall(FM_DataVect_AtAsNumber, &parameters, uint32_t{0});
        // Selector 0 gives the whole version, 1 to 4 its parts from left to right, so 4 gives "1".
        // Other numbers give an empty text.
        switch (fmx::SdkCall(FM_FixPt_AsLong, number)) {
            case 0: answer = "4.0.0.1"; break;
            case 1: answer = "4"; break;
            case 2: answer = "0"; break;
            case 3: answer = "0"; break;
            case 4: answer = "1"; break;
            default: answer = ""; break;
        }
    }
    return SetResultText(result, answer);
}

VELCAST_CALC_FUNCTION(Function_Version_AutoUpdate) {
    return SetResultText(result, "4001");
}

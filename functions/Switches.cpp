// Calculation functions: the enable switch, the trigger log switch and the
// two registered version answers.
#include "core/GlobalVars.h"
#include "functions/Functions.h"

namespace {

constexpr int16_t kBooleanExpected = 1218;

bool IsText(const fmx::DataVect& parameters, uint32_t position, const fmx::TextAutoPtr& text) {
    const fmx::Text* parameter = fmx::SdkCall(FM_DataVect_AtAsText, &parameters, position);
    return fmx::SdkCall(FM_Text_operatorEQ, parameter, static_cast<const fmx::Text*>(text.get()));
}

int16_t SetResultText(fmx::Data& result, const char* literal) {
    fmx::TextAutoPtr answer;
    fmx::SdkCall(FM_Text_Assign, answer.get(), literal, int32_t{fmx::kEncoding_Native});
    const fmx::Locale* locale = fmx::SdkCall(FM_Data_GetLocale, static_cast<const fmx::Data*>(&result));
    return fmx::SdkCall(FM_Data_SetAsText, &result, static_cast<const fmx::Text*>(answer.get()), locale,
                        int32_t{fmx::textType});
}

}  // namespace

VELCAST_CALC_FUNCTION(Function_ToggleEnable) {
    if (IsText(parameters, 0, gVars.trueText)) {
        SetError(0, "Velcast is disabled.");
        gVars.pluginDisabled = 1;
        return 0;
    }
    if (IsText(parameters, 0, gVars.falseText)) {
        SetError(0, "Velcast is enabled.");
        gVars.pluginDisabled = 0;
        return 0;
    }
    SetError(kBooleanExpected, "Boolean value expected");
    return kBooleanExpected;
}

VELCAST_CALC_FUNCTION(Function_EnableTriggerLog) {
    if (IsText(parameters, 0, gVars.trueText)) {
        gVars.triggerLogEnabled = 1;
        return 0;
    }
    if (IsText(parameters, 0, gVars.falseText)) {
        gVars.triggerLogEnabled = 0;
        return 0;
    }
    SetError(kBooleanExpected, "Boolean value expected");
    return kBooleanExpected;
}

VELCAST_CALC_FUNCTION(Function_Plugin_Version) {
    const fmx::Text* selector = fmx::SdkCall(FM_DataVect_AtAsText, &parameters, uint32_t{0});
    char bytes[2049];
    fmx::SdkCall(FM_Text_GetBytes, selector, bytes, uint32_t{sizeof bytes}, uint32_t{0}, fmx::kTextAll,
                 int32_t{fmx::kEncoding_Native});
    const char* answer = "";
    if (bytes[0] == '\0') {
        answer = "Tarnwick Velcast";
    } else {
        const fmx::FixPt* number = fmx::SdkCall(FM_DataVect_AtAsNumber, &parameters, uint32_t{0});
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

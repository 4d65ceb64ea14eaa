// Calculation functions: the script start and the last error. The last error
// is the pair scriptErrNum / scriptErrText of gVars; SetError writes both, a
// script start writes the number alone, nothing clears them.
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "functions/Functions.h"

void SetError(int number, const char* text) {
    gVars.scriptErrNum = number;
    fmx::SdkCall(FM_Text_Assign, gVars.scriptErrText.get(), text, int32_t{fmx::kEncoding_Native});
}

namespace {

constexpr int16_t kDisabledError = 1;
constexpr int16_t kUnknownControlError = 1200;

const fmx::Text* ParameterText(const fmx::DataVect& parameters, uint32_t position) {
    return fmx::SdkCall(FM_DataVect_AtAsText, &parameters, position);
}

// The script control of `word`, compared lower-cased with the four control words; -1 if none.
int ControlOf(const fmx::Text* word) {
    fmx::TextAutoPtr lowered;
    fmx::SdkCall(FM_Text_AppendText, lowered.get(), word, uint32_t{0}, fmx::kTextAll);
    fmx::SdkCall(FM_Text_Lowercase, lowered.get());
    const fmx::TextAutoPtr* words[] = {&gVars.haltKeyword, &gVars.exitKeyword, &gVars.resumeKeyword,
                                       &gVars.pauseKeyword};
    for (int control = 0; control < 4; ++control) {
        if (fmx::SdkCall(FM_Text_operatorEQ, static_cast<const fmx::Text*>(lowered.get()),
                         static_cast<const fmx::Text*>(words[control]->get())))
            return control;
    }
    return -1;
}

}  // namespace

VELCAST_CALC_FUNCTION(Function_Velcast) {
    if (gVars.pluginDisabled) {
        SetError(kDisabledError, "Velcast is disabled.");
        return kDisabledError;
    }
    uint32_t count = fmx::SdkCall(FM_DataVect_Size, &parameters);
    const fmx::Text* script = ParameterText(parameters, 0);
    const fmx::Text* file = nullptr;
    const fmx::Data* scriptParameter = nullptr;
    uint8_t control = 3;
    fmx::DataAutoPtr fileName{nullptr};
    int16_t code;
    if (count <= 1) {
        // The calling calculation's own file.
        fileName.renew();
        fmx::SdkCall(FM_ExprEnv_Evaluate, &environment, static_cast<const fmx::Text*>(gVars.fileNameCalc.get()),
                     fileName.get());
        file = fmx::SdkCall(FM_Data_GetAsText, static_cast<const fmx::Data*>(fileName.get()));
    } else {
        file = ParameterText(parameters, 1);
        if (count >= 3) scriptParameter = fmx::SdkCall(FM_DataVect_At, &parameters, uint32_t{2});
        if (count >= 4) {
            int matched = ControlOf(ParameterText(parameters, 3));
            if (matched < 0) {
                gVars.scriptErrNum = kUnknownControlError;
                return kUnknownControlError;
            }
            control = static_cast<uint8_t>(matched);
        }
    }
    code = gFMX_ExternCallPtr->startScriptCallback(file, script, control, scriptParameter);
    gVars.scriptErrNum = code;
    return code;
}

VELCAST_CALC_FUNCTION(Function_GetScriptErrNum) {
    fmx::FixPtAutoPtr number;
    fmx::SdkCall(FM_FixPt_AssignInt, number.get(), int32_t{gVars.scriptErrNum});
    fmx::SdkCall(FM_Data_SetAsNumber, &result, static_cast<const fmx::FixPt*>(number.get()),
                 int32_t{fmx::numberType});
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetScriptErrText) {
    const fmx::Locale* locale = fmx::SdkCall(FM_Data_GetLocale, static_cast<const fmx::Data*>(&result));
    return fmx::SdkCall(FM_Data_SetAsText, &result, static_cast<const fmx::Text*>(gVars.scriptErrText.get()), locale,
                        int32_t{fmx::textType});
}

// Calculation functions: the script start and the last error. The last error
// is the pair scriptErrNum / scriptErrText of gVars; SetError writes both, a
// script start writes the number alone, nothing clears them.
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "functions/FunctionSupport.h"

// Number and text change together here, so they match until a later script start replaces the
// number.
void SetError(int number, const char* text) {
    gVars.scriptErrNum = number;
    AssignText(gVars.scriptErrText.get(), text);
}

namespace {

constexpr int16_t kDisabledError = 1;
constexpr int16_t kUnknownControlError = 1200;

}  // namespace

// The parameters are, in order, script, file, script parameter and control. The disabled check
// comes first, so a disabled plug-in reads no parameter and never reaches the host callback.
VELCAST_CALC_FUNCTION(Function_Velcast) {
    if (gVars.pluginDisabled) {
        SetError(kDisabledError, "Velcast is disabled.");
        return kDisabledError;
    }
    uint32_t count = fmx::SdkCall(FM_DataVect_Size, &parameters);
    const fmx::Text* script = ParameterText(parameters, 0);
    const fmx::Text* file = nullptr;
    // Stays null with fewer than three parameters, which tells the callback that none was given,
    // as distinct from an empty one.
    const fmx::Data* scriptParameter = nullptr;
    uint8_t control = 3;
    // Declared at this level because `file` may point at text held by this value, which has to
    // live until the callback returns.
    fmx::DataAutoPtr fileName{nullptr};
    int16_t code;
    if (count <= 1) {
        // The calling calculation's own file.
        fileName.renew();
        fmx::SdkCall(FM_ExprEnv_Evaluate, &environment, gVars.fileNameCalc.get(), fileName.get());
        file = fmx::SdkCall(FM_Data_GetAsText, fileName.get());
    } else {
        file = ParameterText(parameters, 1);
        if (count >= 3) scriptParameter = fmx::SdkCall(FM_DataVect_At, &parameters, uint32_t{2});
        if (count >= 4) {
            const int matched = ControlOf(LowerCasedParameter(parameters, 3).get());
            // Case is ignored, but an unknown word refuses the start here, before the callback,
            // instead of falling back to control 3.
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
    fmx::SdkCall(FM_Data_SetAsNumber, &result, number.get(), int32_t{fmx::numberType});
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetScriptErrText) {
    return SetResultText(result, gVars.scriptErrText.get());
}

// Calculation functions: the alarm flag and the trigger evaluation of each host
// idle level. They only store and read the ten texts of gVars; the idle handlers
// evaluate and disarm. The one-parameter Set forms write levels 0 and 1 together,
// the no-parameter Get forms read level 1.
#include "core/GlobalVars.h"
#include "functions/FunctionSupport.h"

namespace {

// The members of one host idle level.
struct Level {
    const fmx::TextAutoPtr* alarm = nullptr;
    const fmx::TextAutoPtr* calculation = nullptr;
};

// The level that the word of parameter `position` names, case aside. On no match the
// last error is set and `level` is left empty.
bool LookUpLevel(const fmx::DataVect& parameters, uint32_t position, Level& level) {
    const Level levels[] = {
        {&gVars.userIdleAlarm, &gVars.userIdleEval},
        {&gVars.userNotIdleAlarm, &gVars.userNotIdleEval},
        {&gVars.scriptPausedAlarm, &gVars.scriptPausedEval},
        {&gVars.scriptRunningAlarm, &gVars.scriptRunningEval},
        {&gVars.unsafeAlarm, &gVars.unsafeEval},
    };
    const fmx::TextAutoPtr word = LowerCasedParameter(parameters, position);
    const int found = KeywordIndex(word.get(), {&gVars.userIdleKeyword, &gVars.userNotIdleKeyword,
                                                &gVars.scriptPausedKeyword, &gVars.scriptRunningKeyword,
                                                &gVars.unsafeKeyword});
    if (found < 0) {
        SetError(kInvalidIdleMode,
                 "Invalid idle mode specified. Valid idle modes are userIdle/userNotIdle/scriptPaused/scriptRunning/unsafe");
        return false;
    }
    level = levels[found];
    return true;
}

}  // namespace

VELCAST_CALC_FUNCTION(Function_SetTriggerEval) {
    const fmx::Text* calculation = ParameterText(parameters, 0);
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) == 1) {
        ReplaceText(gVars.userIdleEval.get(), calculation);
        ReplaceText(gVars.userNotIdleEval.get(), calculation);
        return 0;
    }
    Level level;
    if (!LookUpLevel(parameters, 1, level)) return kInvalidIdleMode;
    ReplaceText(level.calculation->get(), calculation);
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetTriggerEval) {
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) == 0)
        return SetResultText(result, gVars.userNotIdleEval.get());
    Level level;
    if (!LookUpLevel(parameters, 0, level)) return kInvalidIdleMode;
    return SetResultText(result, level.calculation->get());
}

VELCAST_CALC_FUNCTION(Function_SetAlarm) {
    const fmx::Text* flag = ParameterText(parameters, 0);
    if (fmx::SdkCall(FM_Text_operatorNE, gVars.trueText.get(), flag) &&
        fmx::SdkCall(FM_Text_operatorNE, gVars.falseText.get(), flag)) {
        return ReportBooleanExpected();
    }
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) == 1) {
        ReplaceText(gVars.userIdleAlarm.get(), flag);
        ReplaceText(gVars.userNotIdleAlarm.get(), flag);
        return 0;
    }
    Level level;
    if (!LookUpLevel(parameters, 1, level)) return kInvalidIdleMode;
    ReplaceText(level.alarm->get(), flag);
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetAlarm) {
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) == 0)
        return SetResultText(result, gVars.userNotIdleAlarm.get());
    Level level;
    if (!LookUpLevel(parameters, 0, level)) return kInvalidIdleMode;
    const fmx::Locale* locale = fmx::SdkCall(FM_Data_GetLocale, fmx::SdkCall(FM_DataVect_At, &parameters, uint32_t{0}));
    return SetResultText(result, level.alarm->get(), locale);
}

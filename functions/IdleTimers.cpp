// Calculation functions: the idle timers, the idle counters, the idle mode and the
// clock. Seconds and ticks convert through the host's fixed-point numbers at
// ticksPerSecond ticks a second; the timers are read back to 3 decimal digits,
// the clock to 16.
#include "core/GlobalVars.h"
#include "core/TextConversions.h"
#include "functions/FunctionSupport.h"

namespace {

constexpr int16_t kNegativeSeconds = 14;

// The members of one idle handler.
struct Handler {
    int64_t* interval = nullptr;
    const fmx::FixPtAutoPtr* counter = nullptr;
};

// The idle handler that the word of parameter `position` names, case aside. On no match
// the last error is set and `handler` is left empty.
bool LookUpHandler(const fmx::DataVect& parameters, uint32_t position, Handler& handler) {
    const Handler handlers[] = {
        {&gVars.safeIdleInterval, &gVars.safeIdleCounter},
        {&gVars.semiSafeIdleInterval, &gVars.semiSafeIdleCounter},
        {&gVars.unsafeIdleInterval, &gVars.unsafeIdleCounter},
    };
    const fmx::TextAutoPtr word = LowerCasedParameter(parameters, position);
    const int found =
        KeywordIndex(word.get(), {&gVars.safeIdleKeyword, &gVars.semiSafeIdleKeyword, &gVars.unsafeIdleKeyword});
    if (found < 0) {
        SetError(kInvalidIdleMode, "Invalid idle mode specified. Valid idle modes are safeIdle/semiSafeIdle/unsafeIdle.");
        return false;
    }
    handler = handlers[found];
    return true;
}

// The factor between seconds and ticks: the low 32 bits of ticksPerSecond.
int32_t TicksPerSecond() { return static_cast<int32_t>(static_cast<uint32_t>(gVars.ticksPerSecond)); }

}  // namespace

VELCAST_CALC_FUNCTION(Function_GetIdleMode) {
    return SetResultText(result, gVars.idleModeName.get());
}

VELCAST_CALC_FUNCTION(Function_SetIdleTimer) {
    fmx::FixPtAutoPtr seconds;
    fmx::SdkCall(FM_FixPt_AssignFixPt, seconds.get(), fmx::SdkCall(FM_DataVect_AtAsNumber, &parameters, uint32_t{0}));
    if (!fmx::SdkCall(FM_FixPt_operatorLE, gVars.zeroFixPt.get(), seconds.get())) return kNegativeSeconds;
    fmx::FixPtAutoPtr factor;
    fmx::SdkCall(FM_FixPt_AssignInt, factor.get(), TicksPerSecond());
    fmx::FixPtAutoPtr ticks;
    fmx::SdkCall(FM_FixPt_Multiply, seconds.get(), factor.get(), ticks.get());
    const int64_t interval = fmx::SdkCall(FM_FixPt_AsLong, ticks.get());
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) == 1) {
        gVars.safeIdleInterval = interval;
        gVars.semiSafeIdleInterval = interval;
        return 0;
    }
    Handler handler;
    if (!LookUpHandler(parameters, 1, handler)) return kInvalidIdleMode;
    *handler.interval = interval;
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetIdleTimer) {
    fmx::FixPtAutoPtr quotient;
    fmx::SdkCall(FM_FixPt_SetPrecision, quotient.get(), int32_t{3});
    int64_t interval = gVars.semiSafeIdleInterval;
    if (fmx::SdkCall(FM_DataVect_Size, &parameters) != 0) {
        Handler handler;
        if (!LookUpHandler(parameters, 0, handler)) return kInvalidIdleMode;
        interval = *handler.interval;
    }
    fmx::FixPtAutoPtr ticks;
    fmx::SdkCall(FM_FixPt_AssignInt, ticks.get(), static_cast<int32_t>(static_cast<uint32_t>(interval)));
    fmx::FixPtAutoPtr factor;
    fmx::SdkCall(FM_FixPt_AssignInt, factor.get(), TicksPerSecond());
    int16_t code = fmx::SdkCall(FM_FixPt_Divide, ticks.get(), factor.get(), quotient.get());
    fmx::SdkCall(FM_Data_SetAsNumber, &result, quotient.get(), int32_t{fmx::numberType});
    return code;
}

VELCAST_CALC_FUNCTION(Function_GetCounter) {
    Handler handler;
    if (!LookUpHandler(parameters, 0, handler)) return kInvalidIdleMode;
    fmx::SdkCall(FM_Data_SetAsNumber, &result, handler.counter->get(), int32_t{fmx::numberType});
    return 0;
}

VELCAST_CALC_FUNCTION(Function_GetSeconds) {
    // The tick count is unsigned, and the host takes 32-bit signed integers: it goes in as
    // twice its half, plus one when odd, so that past 2^31 ticks (about 414 days) it stays positive.
    const uint32_t count = GetSystemTicks();
    fmx::FixPtAutoPtr half;
    fmx::SdkCall(FM_FixPt_AssignInt, half.get(), static_cast<int32_t>(count / 2));
    fmx::FixPtAutoPtr two;
    fmx::SdkCall(FM_FixPt_AssignInt, two.get(), int32_t{2});
    fmx::FixPtAutoPtr ticks;
    fmx::SdkCall(FM_FixPt_Multiply, half.get(), two.get(), ticks.get());
    if (count % 2 != 0) fmx::SdkCall(FM_FixPt_Increment, ticks.get(), int32_t{1});
    fmx::FixPtAutoPtr factor;
    fmx::SdkCall(FM_FixPt_AssignInt, factor.get(), TicksPerSecond());
    fmx::FixPtAutoPtr quotient;
    int16_t code = fmx::SdkCall(FM_FixPt_Divide, ticks.get(), factor.get(), quotient.get());
    fmx::SdkCall(FM_Data_SetAsNumber, &result, quotient.get(), int32_t{fmx::numberType});
    return code;
}

// The three idle handlers and the event pass. Each handler makes at most one
// pass per idle timer: it counts the pass, runs the event pass (safe and
// semi-safe handlers) and evaluates the armed alarm of the host idle level.
// A waiting call costs one tick reading (and, for the safe and semi-safe
// handlers, the listener poll and the idle mode text), nothing more.
#include "engine/IdleHandlers.h"

#include <cstdint>

#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "core/ModuleGlobals.h"
#include "core/TextConversions.h"
#include "engine/PollingPass.h"
#include "engine/WindowWatchers.h"
#include "listener/Listener.h"

namespace {

// One handler's timing: the tick at which it may make its next pass, and the tick
// reading at the end of the pass that set it. Both 0 at load, so the first call passes.
struct Deadline {
    uint32_t at = 0;    // the deadline
    uint32_t base = 0;  // the reading it was computed from
};

Deadline nextSafeIdleTick;
Deadline nextSemiSafeIdleTick;
Deadline nextUnsafeIdleTick;

// 1 while an event pass is under way: a nested idle message never runs a second one.
uint8_t inEventPass = 0;

// Holds a one-byte flag at 1 for the life of the scope and sets it back to 0 on every
// way out, a host failure's exception included.
class FlagScope {
public:
    explicit FlagScope(uint8_t& flag) : flag_(flag) { flag_ = 1; }
    ~FlagScope() { flag_ = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    uint8_t& flag_;
};

// True while the handler has to wait: the tick count is below the deadline (unsigned).
// When the deadline itself did not wrap, a reading below the one it was computed from
// means the clock has wrapped past 2^32 since: the deadline lies behind, the wait is over.
inline bool Waiting(const Deadline& d) {
    uint32_t now = GetSystemTicks();
    return now < d.at && (d.at < d.base || now >= d.base);
}

// The next deadline: a new tick reading plus the low 32 bits of the idle timer, modulo 2^32.
inline void Renew(Deadline& d, int64_t interval) {
    d.base = GetSystemTicks();
    d.at = d.base + static_cast<uint32_t>(interval);
}

bool Equal(const fmx::TextAutoPtr& a, const fmx::TextAutoPtr& b) {
    return fmx::SdkCall(FM_Text_operatorEQ, a.get(), b.get());
}

// An alarm is evaluated when its flag is "1" and its trigger evaluation is not empty.
bool Armed(const fmx::TextAutoPtr& flag, const fmx::TextAutoPtr& calculation) {
    return fmx::SdkCall(FM_Text_operatorEQ, flag.get(), gVars.trueText.get()) &&
           fmx::SdkCall(FM_Text_operatorNE, calculation.get(), gVars.emptyText.get());
}

// Evaluates an alarm's calculation into evalResult; true when the alarm fires, that is
// when the result's text is anything but "0".
bool Fires(const fmx::TextAutoPtr& calculation) {
    fmx::SdkCall(FM_ExprEnv_Evaluate, expressionEnvironment.get(),
                 calculation.get(), evalResult.get());
    const fmx::Text* text = fmx::SdkCall(FM_Data_GetAsText, evalResult.get());
    return fmx::SdkCall(FM_Text_operatorNE, gVars.falseText.get(), text);
}

void FillEnvironment() {
    if (gFMX_ExternCallPtr && gFMX_ExternCallPtr->currentEnvCallback)
        gFMX_ExternCallPtr->currentEnvCallback(expressionEnvironment.get());
}

void CountPass(const fmx::FixPtAutoPtr& counter) { fmx::SdkCall(FM_FixPt_Increment, counter.get(), int32_t{1}); }

}  // namespace

void SafeIdle() {
    AcceptSocket();
    if (gVars.inSafeIdle != 0) return;
    FlagScope guard(gVars.inSafeIdle);
    AssignText(gVars.idleModeName.get(), "safeIdle");
    if (Waiting(nextSafeIdleTick)) return;
    CheckEvents();
    CountPass(gVars.safeIdleCounter);
    if (Armed(gVars.userIdleAlarm, gVars.userIdleEval) && Fires(gVars.userIdleEval)) {
        AssignText(gVars.userIdleAlarm.get(), "0");
        if (Equal(gVars.userIdleEval, gVars.userNotIdleEval)) AssignText(gVars.userNotIdleAlarm.get(), "0");
    }
    Renew(nextSafeIdleTick, gVars.safeIdleInterval);
}

void SemiSafeIdle(unsigned char level) {
    AcceptSocket();
    if (gVars.inSemiSafeIdle != 0) return;
    FlagScope guard(gVars.inSemiSafeIdle);
    AssignText(gVars.idleModeName.get(), "semiSafeIdle");
    if (Waiting(nextSemiSafeIdleTick)) return;
    CountPass(gVars.semiSafeIdleCounter);
    CheckEvents();
    AssignText(alarmInstruction.get(), "");
    const fmx::TextAutoPtr* flag = nullptr;
    const fmx::TextAutoPtr* calculation = nullptr;
    switch (level) {
        case 3: flag = &gVars.scriptRunningAlarm; calculation = &gVars.scriptRunningEval; break;
        case 2: flag = &gVars.scriptPausedAlarm; calculation = &gVars.scriptPausedEval; break;
        case 1: flag = &gVars.userNotIdleAlarm; calculation = &gVars.userNotIdleEval; break;
        default: break;
    }
    if (flag && Armed(*flag, *calculation)) {
        AppendText(alarmInstruction.get(), calculation->get());
        if (Fires(alarmInstruction)) {
            AssignText(flag->get(), "0");
            if (level == 1 && Equal(gVars.userIdleEval, gVars.userNotIdleEval))
                AssignText(gVars.userIdleAlarm.get(), "0");
        }
    }
    Renew(nextSemiSafeIdleTick, gVars.semiSafeIdleInterval);
}

void UnsafeIdle() {
    if (gVars.inUnsafeIdle != 0) return;
    FlagScope guard(gVars.inUnsafeIdle);
    if (Waiting(nextUnsafeIdleTick)) return;
    CountPass(gVars.unsafeIdleCounter);
    if (Armed(gVars.unsafeAlarm, gVars.unsafeEval)) {
        FillEnvironment();
        if (Fires(gVars.unsafeEval)) AssignText(gVars.unsafeAlarm.get(), "0");
    }
    Renew(nextUnsafeIdleTick, gVars.unsafeIdleInterval);
}

void CheckEvents() {
    if (gVars.pluginDisabled != 0) return;
    if (inEventPass != 0) {
        // A nested idle message from inside the pass (a trigger's action, a watcher's script):
        // its alarm still sees the host's current context; the trigger pass and the watchers
        // are the outer pass's.
        FillEnvironment();
        return;
    }
    FlagScope pass(inEventPass);
    ProcessIn();
    FillEnvironment();
    fmx::SdkCall(FM_ExprEnv_Evaluate, expressionEnvironment.get(),
                 gVars.windowModeCalc.get(), evalResult.get());
    const fmx::Text* mode = fmx::SdkCall(FM_Data_GetAsText, evalResult.get());
    if (fmx::SdkCall(FM_Text_operatorEQ, mode, gVars.unwatchedWindowMode.get()))
        return;
    if (CheckWindowNameChanged()) return;
    CheckWindowMoved();
    CheckWindowZoomed();
    CheckTextRulerTriggered();
    CheckLayoutViewStateChanged();
    if (CheckStatusArea()) return;
    CheckWindowResized();
}

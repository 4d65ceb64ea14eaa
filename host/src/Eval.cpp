// Evaluation in the host's current context, and the nested idle hook: a host
// function that sends an idle message from inside the evaluation that calls it,
// so that tests can reach the plug-in's re-entry paths.
#include <exception>

#include "AlertSim.h"
#include "HostState.h"
#include "Values.h"

namespace host {

fmsim::EvalResult Host::Eval(const std::u16string& calculation) {
    HostState& s = State(this);
    fmx::ExprEnv* env = fmsim::NewEnv();
    fmsim::FillEnv(env, s.context);
    ++s.evalDepth;
    fmsim::EvalResult result = fmsim::Evaluate(env, calculation);
    --s.evalDepth;
    fmsim::DeleteEnv(env);
    // As after a message: what the evaluation autoreleased goes once the outermost call is done.
    if (s.evalDepth == 0 && s.depth == 0) macsim::DrainAutoreleasePool();
    return result;
}

fmsim::EvalResult Host::Eval(const std::string& calculationUtf8) { return Eval(fmsim::FromUtf8(calculationUtf8)); }

namespace {

// Twk_HostNestedIdle ( level ): sends an idle message of `level` (0 to 255) to the current
// host's bundle. Answers 0 and an empty result, or 1 with the failure's text as the result
// when the level is out of range or a failure left FMExternCallProc.
int16_t NestedIdle(const fmx::ExprEnv&, const fmx::DataVect& parameters, fmx::Data& result) {
    Host* host = Host::Current();
    if (!host || parameters.items.empty()) return 1;
    std::optional<mpq_class> level = fmsim::TextToNumber(fmsim::GetText(*parameters.items[0]));
    if (!level || *level < 0 || *level > 255 || level->get_den() != 1) {
        fmsim::SetText(result, u"level out of range");
        return 1;
    }
    if (!host->Idle(static_cast<uint8_t>(level->get_num().get_ui()))) {
        fmsim::SetText(result, fmsim::FromUtf8(host->LastError()));
        return 1;
    }
    fmsim::SetText(result, u"");
    return 0;
}

}  // namespace

void Host::EnableNestedIdleHook() { fmsim::RegisterHostFunction(u"Twk_HostNestedIdle", 1, 1, NestedIdle); }

}  // namespace host

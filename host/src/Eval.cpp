// Evaluation in the host's current context, and the nested idle hook: a host
// function that sends an idle message from inside the evaluation that calls it,
// so that tests can reach the plug-in's re-entry paths.
#include <cstdint>
#include <exception>
#include <optional>

#include "AlertSim.h"
#include "HostState.h"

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
    const fmx::Data* parameter = fmsim::ParameterAt(parameters, 0);
    if (!host || !parameter) return 1;
    std::optional<int64_t> level = fmsim::TextToWholeNumber(fmsim::ValueOf(parameter).text);
    if (!level || *level < 0 || *level > 255) {
        fmsim::SetDataText(result, u"level out of range");
        return 1;
    }
    if (!host->Idle(static_cast<uint8_t>(*level))) {
        fmsim::SetDataText(result, fmsim::FromUtf8(host->LastError()));
        return 1;
    }
    fmsim::SetDataText(result, u"");
    return 0;
}

}  // namespace

void Host::EnableNestedIdleHook() { fmsim::RegisterHostFunction(u"Twk_HostNestedIdle", 1, 1, NestedIdle); }

}  // namespace host

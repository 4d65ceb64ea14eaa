// The two host callbacks of the call record and what they record: script starts
// (kept, never run inside the call) and the filling of an expression environment
// with the host's current file and front window.
#include <exception>

#include "HostState.h"

namespace host {

int16_t StartScriptCallback(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t control,
                            const fmx::Data* parameter) {
    Host* host = Host::Current();
    if (!host) return 1;
    try {
        HostState& s = State(host);
        ScriptStart start;
        if (fileName) start.file = fmsim::TextOf(fileName);
        if (scriptName) start.script = fmsim::TextOf(scriptName);
        start.control = control;
        if (parameter) start.parameter = fmsim::ValueOf(parameter);
        s.starts.push_back(start);
        if (s.onStart) s.onStart(s.starts.back());
        return s.startAnswer;
    } catch (...) {
        return 1;  // out of memory while recording: the host could not take the start
    }
}

int16_t CurrentEnvCallback(fmx::ExprEnv* env) {
    Host* host = Host::Current();
    if (!host || !env) return 1;
    try {
        HostState& s = State(host);
        fmsim::FillEnv(env, s.context);
        ++s.envFills;
        return 0;
    } catch (...) {
        return 1;
    }
}

const std::vector<ScriptStart>& Host::Starts() const { return State(this).starts; }
void Host::ClearStarts() { State(this).starts.clear(); }
void Host::SetStartAnswer(int16_t answer) { State(this).startAnswer = answer; }
void Host::OnStart(std::function<void(const ScriptStart&)> listener) { State(this).onStart = std::move(listener); }

void Host::SetFileName(const std::u16string& name) { State(this).context.fileName = name; }
WindowState& Host::Window() { return State(this).context; }
fmsim::EnvContext Host::Context() const { return State(this).context; }
int Host::EnvFills() const { return State(this).envFills; }

}  // namespace host

// The ExprEnv family of the SDK stand-in: expression environments, evaluation
// through the host's calculation engine, and the table of registered calculation
// functions keyed by plug-in id and function id, with refusal for tests.
#include <algorithm>
#include <map>

#include "Sim.h"
#include "Values.h"

using fmx::SdkError;

namespace fmsim {
namespace {

constexpr int16_t kNotRegistered = 1;   // unregistering an id that is not registered
constexpr int16_t kNoHandler = 1;       // a registration without a function to call
constexpr int16_t kFirstHostId = 20000; // ids of the host's own test functions

// State shared by the plug-in calls and the test helpers. Functions are held by pointer, so an
// address from FindFunction survives growth of the list. Refusals go by function id alone,
// whichever plug-in asks.
struct Registry {
    std::vector<std::unique_ptr<RegisteredFunction>> functions;
    std::map<int16_t, int16_t> refusals;  // function id -> answer
    std::vector<RegistrationEvent> log;
    int16_t nextHostId = kFirstHostId;
};

// Built on first use, so it is ready even for a call made while other static objects are being set
// up.
Registry& Reg() {
    static Registry registry;
    return registry;
}

// The four characters have no terminator, so the length is given; zero bytes are kept as part of
// the id.
std::string PluginIdOf(const fmx::QuadChar& id) { return std::string(id.c, 4); }

// Store keeps each pair of plug-in id and function id unique, so the first match is the only one.
// The iterator is good until the list changes.
auto FindById(const std::string& pluginId, int16_t id) {
    auto& fs = Reg().functions;
    for (auto it = fs.begin(); it != fs.end(); ++it)
        if ((*it)->pluginId == pluginId && (*it)->id == id) return it;
    return fs.end();
}

bool IsAscii(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

// Whether two function names are the same under case folding; ASCII names, the usual kind,
// are compared in place. `folded` is FoldCase(name), made by the caller when name is not ASCII.
bool SameName(const std::u16string& candidate, const std::u16string& name, bool nameAscii,
              const std::u16string& folded) {
    // Folding by hand spares two string copies for each table entry. Only A to Z is shifted, so
    // 'A' (65) becomes 'a' (97) and digits or underscores must match exactly.
    if (nameAscii && IsAscii(candidate)) {
        if (candidate.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char16_t a = candidate[i], b = name[i];
            if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + (u'a' - u'A'));
            if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + (u'a' - u'A'));
            if (a != b) return false;
        }
        return true;
    }
    // When `name` is ASCII the caller left `folded` empty, so it is folded here for the rare
    // candidate that is not ASCII.
    return FoldCase(candidate) == (nameAscii ? FoldCase(name) : folded);
}

// Looks only at entries under "HOST", so a plug-in function with the same name is not replaced or
// removed by the host calls.
auto FindHostByName(const std::u16string& name) {
    auto& fs = Reg().functions;
    const bool ascii = IsAscii(name);
    const std::u16string folded = ascii ? std::u16string() : FoldCase(name);
    for (auto it = fs.begin(); it != fs.end(); ++it)
        if ((*it)->pluginId == "HOST" && SameName((*it)->name, name, ascii, folded)) return it;
    return fs.end();
}

// Puts `f` in the table, replacing the entry of the same plug-in id and function id.
void Store(RegisteredFunction f) {
    // The lookup reads `f`, so it must come before the move. Building the entry leaves the list
    // alone, so the iterator still holds afterwards.
    auto it = FindById(f.pluginId, f.id);
    auto entry = std::make_unique<RegisteredFunction>(std::move(f));
    // Replacing in place keeps the entry's position, which matters when several names match in
    // FindFunction. The old object is destroyed, and pointers to it with it.
    if (it != Reg().functions.end()) *it = std::move(entry);
    else Reg().functions.push_back(std::move(entry));
}

}  // namespace

// An answer of 0 would read as success, so it becomes 1. Functions already in the table stay
// there.
void RefuseRegistration(int16_t functionId, int16_t answer) { Reg().refusals[functionId] = answer ? answer : 1; }
void AllowAllRegistrations() { Reg().refusals.clear(); }

// Copies, so a test can keep the list while registrations go on.
std::vector<RegisteredFunction> Functions() {
    std::vector<RegisteredFunction> out;
    for (auto& f : Reg().functions) out.push_back(*f);
    return out;
}

// Answers the first match in table order, across all plug-ins and the host. The pointer is good
// until that entry is replaced or removed. Entries may have an empty name, and those are never
// matched.
const RegisteredFunction* FindFunction(const std::u16string& name) {
    if (name.empty()) return nullptr;
    const bool ascii = IsAscii(name);
    const std::u16string folded = ascii ? std::u16string() : FoldCase(name);
    for (auto& f : Reg().functions)
        if (!f->name.empty() && SameName(f->name, name, ascii, folded)) return f.get();
    return nullptr;
}

std::vector<RegistrationEvent> RegistrationLog() { return Reg().log; }
void ClearRegistrationLog() { Reg().log.clear(); }

void RegisterHostFunction(const std::u16string& name, int16_t minParameters, int16_t maxParameters,
                          std::function<int16_t(const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&)> handler) {
    RegisteredFunction f;
    f.pluginId = "HOST";
    auto existing = FindHostByName(name);
    // A known name keeps its id, so Store replaces its entry. The first two names get 20000 and
    // 20001; registering the first again gives 20000 and leaves the counter alone. Refusals and
    // the log play no part here.
    f.id = existing != Reg().functions.end() ? (*existing)->id : Reg().nextHostId++;
    f.name = name;
    f.prototype = name;
    f.minParameters = minParameters;
    f.maxParameters = maxParameters;
    f.hostHandler = std::move(handler);
    Store(std::move(f));
}

// An unknown name is ignored. The id is not given out again, because the counter only rises.
void UnregisterHostFunction(const std::u16string& name) {
    auto it = FindHostByName(name);
    if (it != Reg().functions.end()) Reg().functions.erase(it);
}

void FillEnv(fmx::ExprEnv* env, const EnvContext& context) {
    if (env) env->context = context;
}

// Answers null both for a missing environment and for one that was never filled. Otherwise the
// pointer leads into `env` and must not outlive it.
const EnvContext* EnvContextOf(const fmx::ExprEnv* env) {
    return env && env->context ? &*env->context : nullptr;
}

fmx::ExprEnv* NewEnv() {
    detail::Made();
    return new fmx::ExprEnv;
}

void DeleteEnv(fmx::ExprEnv* env) { detail::Destroy(env); }

EvalResult Evaluate(const fmx::ExprEnv* env, const std::u16string& calculation) {
    // Stands in for a null `env`, so a calculation can be tried without any context.
    static const fmx::ExprEnv unfilled;
    fmx::Data result;
    EvalResult r;
    r.code = EvaluateCalculation(env ? *env : unfilled, calculation, result);
    // Read while `result` still exists, and whatever the code is, so a caller must look at the
    // code before relying on the value.
    r.value = ValueOf(&result);
    return r;
}

}  // namespace fmsim

FMX_API fmx::ExprEnv* FM_ExprEnv_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    return fmsim::NewEnv();
}

FMX_API void FM_ExprEnv_Delete(fmx::ExprEnv* env, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::DeleteEnv(env);
}

FMX_API int16_t FM_ExprEnv_Evaluate(const fmx::ExprEnv* env, const fmx::Text* expression, fmx::Data* result,
                                    SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(env && expression && result, err, -1);
    // Copied because `expression` may belong to `result`, which the evaluation writes to.
    std::u16string calculation = expression->s;
    return fmsim::EvaluateCalculation(*env, calculation, *result);
}

FMX_API int16_t FM_ExprEnv_RegisterExternalFunction(const fmx::QuadChar* pluginId, int16_t functionId,
                                                    const fmx::Text* name, const fmx::Text* prototype,
                                                    int16_t minParameters, int16_t maxParameters, uint32_t flags,
                                                    fmx::ExtPluginFunction handler, SdkError* err) {
    using namespace fmsim;
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(pluginId, err, -1);
    std::string plugin = PluginIdOf(*pluginId);
    int16_t answer = 0;
    // Refusal is tested first, so a refused id gets its set answer even without a handler. In both
    // failing cases an earlier entry for the same ids stays registered.
    if (auto refusal = Reg().refusals.find(functionId); refusal != Reg().refusals.end()) {
        answer = refusal->second;
    } else if (!handler) {
        answer = kNoHandler;
    } else {
        RegisteredFunction f;
        f.pluginId = plugin;
        f.id = functionId;
        // A missing name is stored as empty; such a function can be found by its ids but not by
        // FindFunction.
        f.name = name ? name->s : std::u16string();
        f.prototype = prototype ? prototype->s : std::u16string();
        f.minParameters = minParameters;
        f.maxParameters = maxParameters;
        f.flags = flags;
        f.handler = handler;
        // Registering the same ids again replaces the earlier function and still answers 0.
        Store(std::move(f));
    }
    // Failed attempts are logged too, with their answer, so tests can see what was tried. A
    // missing plug-in id is turned away before this point.
    Reg().log.push_back(RegistrationEvent{true, plugin, functionId, answer});
    return answer;
}

FMX_API int16_t FM_ExprEnv_UnRegisterExternalFunction(const fmx::QuadChar* pluginId, int16_t functionId,
                                                      SdkError* err) {
    using namespace fmsim;
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(pluginId, err, -1);
    std::string plugin = PluginIdOf(*pluginId);
    // Refusals are not consulted, so an id refused for registration can still be removed.
    auto it = FindById(plugin, functionId);
    int16_t answer = kNotRegistered;
    if (it != Reg().functions.end()) {
        Reg().functions.erase(it);
        answer = 0;
    }
    // `false` marks a removal. It is logged even when nothing was registered, with kNotRegistered
    // as its answer.
    Reg().log.push_back(RegistrationEvent{false, plugin, functionId, answer});
    return answer;
}

// Controls of the SDK stand-in for the stand-in host and for tests; the bundle's
// compile line does not see this folder. Nothing here goes through the counted C functions,
// so fault injection counts only the bundle's own SDK calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FMWrapper/FMWrapper.h"

#define FMSIM_API __attribute__((visibility("default")))

namespace fmsim {

// ---- Fault injection -----------------------------------------------------------------------
// Fails the `nth` counted C call from now (1 = the next one) with `code` (1 or 2); with
// `persistent`, every call from then on fails too. A failed call does nothing but write the code.
FMSIM_API void FailCall(uint64_t nth, uint32_t code, bool persistent = false);
FMSIM_API void ClearFaults();
FMSIM_API uint64_t CallCount();    // counted C calls since load (or ResetCallCount)
FMSIM_API void ResetCallCount();
FMSIM_API uint64_t FaultsFired();  // faults fired since load (or ClearFaults)
// Makes registration of `functionId` (any plug-in id) answer `answer` (non-zero) instead of taking it.
FMSIM_API void RefuseRegistration(int16_t functionId, int16_t answer = 1);
FMSIM_API void AllowAllRegistrations();

// ---- Registered functions --------------------------------------------------------------------
struct RegisteredFunction {
    std::string pluginId;    // four characters
    int16_t id = 0;
    std::u16string name;
    std::u16string prototype;
    int16_t minParameters = 0;
    int16_t maxParameters = 0;
    uint32_t flags = 0;
    fmx::ExtPluginFunction handler = nullptr;                      // a plug-in's function, or
    std::function<int16_t(const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&)> hostHandler;  // a host test one
};
// Every register and unregister call, in order, as the host saw it.
struct RegistrationEvent {
    bool registered;   // false: an unregister call
    std::string pluginId;
    int16_t id;
    int16_t answer;
};
FMSIM_API std::vector<RegisteredFunction> Functions();
FMSIM_API const RegisteredFunction* FindFunction(const std::u16string& name);  // case-insensitive
FMSIM_API std::vector<RegistrationEvent> RegistrationLog();
FMSIM_API void ClearRegistrationLog();
// Registers a function of the host's own (plug-in id "HOST"), for tests: a recording stand-in
// of a plug-in function, or a hook that sends a nested idle message from inside an evaluation.
FMSIM_API void RegisterHostFunction(
    const std::u16string& name, int16_t minParameters, int16_t maxParameters,
    std::function<int16_t(const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&)> handler);
FMSIM_API void UnregisterHostFunction(const std::u16string& name);

// ---- Environments -------------------------------------------------------------------------------
// The host's current context, as currentEnvCallback copies it into an environment.
struct EnvContext {
    std::u16string fileName;
    std::u16string windowName;
    int64_t windowWidth = 0;
    int64_t windowHeight = 0;
    int64_t windowTop = 0;
    int64_t windowLeft = 0;
    std::u16string windowZoomLevel;  // text, e.g. "100"
    int64_t textRulerVisible = 0;
    int64_t statusAreaState = 0;
    int64_t layoutViewState = 0;
    int64_t windowMode = 0;
};
// Copies `context` into `env` (the environment keeps its own copy).
FMSIM_API void FillEnv(fmx::ExprEnv* env, const EnvContext& context);
// The context that `env` was last filled with; null when never filled (queries answer empty texts).
FMSIM_API const EnvContext* EnvContextOf(const fmx::ExprEnv* env);

// ---- Values, uncounted -----------------------------------------------------------------------
// Plain views of host values for the host and tests.
struct Value {
    int32_t type = fmx::invalidType;  // native type
    std::u16string text;              // the value's text as the host writes it
};
FMSIM_API Value ValueOf(const fmx::Data* data);
FMSIM_API std::u16string TextOf(const fmx::Text* text);
FMSIM_API fmx::Data* NewTextData(const std::u16string& text);
FMSIM_API fmx::Data* NewNumberData(const std::string& decimal);  // e.g. "7", "-1.5"
FMSIM_API fmx::Text* NewText(const std::u16string& text);
FMSIM_API fmx::ExprEnv* NewEnv();
FMSIM_API void DeleteData(fmx::Data* data);
FMSIM_API void DeleteText(fmx::Text* text);
FMSIM_API void DeleteEnv(fmx::ExprEnv* env);
// A function's parameter `index` (from 0); null past the last one.
FMSIM_API const fmx::Data* ParameterAt(const fmx::DataVect& parameters, size_t index);
// Makes `data` the text value `text` (a host function's result, say).
FMSIM_API void SetDataText(fmx::Data& data, const std::u16string& text);
// Reads `text` by the GetAsNumber rule; nullopt when it holds no digit, has a fraction or does
// not fit in 64 bits.
FMSIM_API std::optional<int64_t> TextToWholeNumber(const std::u16string& text);
// Live host objects of each family, for leak checks.
FMSIM_API uint64_t LiveObjects();

// ---- Evaluation, uncounted -------------------------------------------------------------------
struct EvalResult {
    Value value;
    int16_t code = 0;  // 0, or the evaluation's error code
};
FMSIM_API EvalResult Evaluate(const fmx::ExprEnv* env, const std::u16string& calculation);

// ---- Text helpers ---------------------------------------------------------------------------
FMSIM_API std::u16string FromUtf8(const std::string& s);  // invalid bytes read as U+FFFD
FMSIM_API std::string ToUtf8(const std::u16string& s);    // lone surrogates written as U+FFFD

}  // namespace fmsim

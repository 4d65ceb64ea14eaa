// Helpers shared by the calculation engine's tests: evaluation in an environment,
// and recording stand-ins of registered functions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "Values.h"

namespace calc_test {

// One call of a recording function: the native type and text of each parameter.
struct Call {
    std::vector<fmsim::Value> parameters;
};

// An environment, optionally filled with a context; deleted with the helper.
class Env {
public:
    Env() : env_(fmsim::NewEnv()) {}
    explicit Env(const fmsim::EnvContext& context) : Env() { fmsim::FillEnv(env_, context); }
    ~Env() { fmsim::DeleteEnv(env_); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    fmx::ExprEnv* get() const { return env_; }
    fmsim::EvalResult Eval(const std::u16string& calculation) const { return fmsim::Evaluate(env_, calculation); }
    fmsim::EvalResult Eval(const std::string& utf8) const { return Eval(fmsim::FromUtf8(utf8)); }

private:
    fmx::ExprEnv* env_;
};

// The parameters as plain values (read from the stand-in's inside, uncounted).
inline std::vector<fmsim::Value> ValuesOf(const fmx::DataVect& parameters) {
    std::vector<fmsim::Value> out;
    for (const auto& item : parameters.items) out.push_back(fmsim::ValueOf(item.get()));
    return out;
}

}  // namespace calc_test

// Calls a calculation function that the loaded bundle registered, by name, straight
// through its handler (no calculation engine involved): the parameters are text or
// number values, the environment is filled from the host's current context, and the
// result value starts as a marker text so that a test can see whether it was set.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "host/Host.h"

namespace velcast_test {

// One parameter: a text, or a number written in decimal.
struct Arg {
    Arg(const char* utf8) : text(fmsim::FromUtf8(utf8)) {}
    Arg(const std::string& utf8) : text(fmsim::FromUtf8(utf8)) {}
    std::u16string text;
    bool number = false;
};
inline Arg Num(const std::string& decimal) {
    Arg a(decimal);
    a.number = true;
    return a;
}

struct CallResult {
    int16_t code = -1;
    fmsim::Value value;  // the result value after the call
    std::string text() const { return fmsim::ToUtf8(value.text); }
};

// What the result value holds before the call.
inline const std::string kUntouched = "<untouched>";

inline CallResult CallFunction(host::Host& host, const std::string& name, const std::vector<Arg>& args = {}) {
    CallResult r;
    const fmsim::RegisteredFunction* f = fmsim::FindFunction(fmsim::FromUtf8(name));
    if (!f || !f->handler) {
        ADD_FAILURE() << "no registered function " << name;
        return r;
    }
    fmx::SdkError err{1, 0};
    fmx::DataVect* parameters = FM_DataVect_Constructor1(&err);
    for (const Arg& a : args) {
        fmx::Data* d = a.number ? fmsim::NewNumberData(fmsim::ToUtf8(a.text)) : fmsim::NewTextData(a.text);
        FM_DataVect_PushBack(parameters, d, &err);
        fmsim::DeleteData(d);
    }
    fmx::ExprEnv* env = fmsim::NewEnv();
    fmsim::FillEnv(env, host.Context());
    fmx::Data* result = fmsim::NewTextData(fmsim::FromUtf8(kUntouched));
    r.code = f->handler(f->id, *env, *parameters, *result);
    r.value = fmsim::ValueOf(result);
    fmsim::DeleteData(result);
    fmsim::DeleteEnv(env);
    FM_DataVect_Delete(parameters, &err);
    return r;
}

// Calls a function and expects it to answer `code` with the result as the host passed it.
inline void ExpectUntouched(host::Host& host, const std::string& name, const std::vector<Arg>& args, int16_t code) {
    SCOPED_TRACE(name);
    const CallResult r = CallFunction(host, name, args);
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(r.text(), kUntouched);
}

// The text of the result of a call that is expected to succeed.
inline std::string CallText(host::Host& host, const std::string& name, const std::vector<Arg>& args = {}) {
    CallResult r = CallFunction(host, name, args);
    EXPECT_EQ(r.code, 0) << name;
    return r.text();
}

}  // namespace velcast_test

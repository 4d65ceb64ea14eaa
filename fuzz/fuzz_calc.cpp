// Any text, taken as UTF-8, parses and evaluates in the host's calculation engine
// without a crash, a hang or unbounded memory, and answers a value with a code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FMWrapper/FMSim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fmx::ExprEnv* env = fmsim::NewEnv();
    const std::u16string calculation =
        fmsim::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    fmsim::EvalResult r = fmsim::Evaluate(env, calculation);
    // A failed evaluation answers "?"; a successful one a code of 0.
    if (r.code != 0 && r.value.text != u"?") std::abort();
    return 0;
}

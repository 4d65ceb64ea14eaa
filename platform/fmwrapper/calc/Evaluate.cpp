// The host's calculation engine: placeholder that answers "?" until the engine lands.
#include "Values.h"

namespace fmsim {

int16_t EvaluateCalculation(const fmx::ExprEnv&, const std::u16string&, fmx::Data& result) {
    SetText(result, u"?");
    return 1;
}

}  // namespace fmsim

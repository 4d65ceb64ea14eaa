// The host's calculation engine, behind FM_ExprEnv_Evaluate: parses a calculation,
// evaluates it in an environment and writes the value, or "?" with the error's code.
#include <exception>
#include <new>

#include "CalcErrors.h"
#include "Evaluator.h"
#include "TreeCache.h"
#include "Values.h"

namespace fmsim {

int16_t EvaluateCalculation(const fmx::ExprEnv& env, const std::u16string& calculation, fmx::Data& result) {
    int16_t code = calc::kErrGeneric;
    try {
        calc::TreeLease lease;
        const calc::Node& tree = calc::AcquireTree(calculation, lease);
        calc::Evaluator evaluator(env);
        calc::Val value = evaluator.Eval(tree);
        calc::ToData(value, result);
        return evaluator.LastCode();
    } catch (const calc::CalcFailure& failure) {
        code = failure.code;
    } catch (const std::bad_alloc&) {
        code = calc::kErrOutOfRange;
    } catch (const std::exception&) {
        code = calc::kErrGeneric;
    }
    SetText(result, u"?");
    return code;
}

}  // namespace fmsim

// If, Case and IsEmpty: the functions that choose what is evaluated.
#include "Builtins.h"
#include "CalcErrors.h"
#include "Evaluator.h"

namespace fmsim::calc {

namespace {

// Only the chosen branch is evaluated; a false test without an else is empty.
Val If(Evaluator& ev, const Node& call) {
    if (TruthOf(ev.Arg(call, 0))) return ev.Arg(call, 1);
    if (ev.ArgCount(call) == 3) return ev.Arg(call, 2);
    return TextVal(u"");
}

// Tests in order, the first true one wins; an odd last argument is the default.
Val Case(Evaluator& ev, const Node& call) {
    size_t n = ev.ArgCount(call);
    for (size_t i = 0; i + 1 < n; i += 2)
        if (TruthOf(ev.Arg(call, i))) return ev.Arg(call, i + 1);
    if (n % 2 == 1) return ev.Arg(call, n - 1);
    return TextVal(u"");
}

// Empty, or an argument that cannot be evaluated (a missing name, a division by zero…).
Val IsEmpty(Evaluator& ev, const Node& call) {
    try {
        return BoolVal(IsEmptyVal(ev.Arg(call, 0)));
    } catch (const CalcFailure& f) {
        if (f.fatal) throw;
        return BoolVal(true);
    }
}

const Builtin kLogic[] = {
    {u"if", 2, 3, If},
    {u"case", 2, -1, Case},
    {u"isempty", 1, 1, IsEmpty},
};

}  // namespace

std::span<const Builtin> LogicBuiltins() { return kLogic; }

}  // namespace fmsim::calc

// The evaluator: operators, Let scopes, Get queries and calls of registered functions.
#include "Evaluator.h"

#include <cmath>
#include <ctime>
#include <memory>

#include "Builtins.h"
#include "CalcErrors.h"
#include "StackGuard.h"

namespace fmsim::calc {

namespace {

// Evaluates a parsed calculation by recursion: Eval picks the work by node kind, and the operator
// chains, Let and registered calls come back to it for their operands. Results travel up as return
// values, failures as a thrown CalcFailure. Two things outlive a single node: the stack of Let
// variables, which each Let trims to its former size when it ends, and the last non-zero code from
// a registered function. The arithmetic functions hold no state.
constexpr size_t kMaxTextUnits = size_t(1) << 24;

bool IsInteger(const mpq_class& v) { return v.get_den() == 1; }

// log10 |v| for v ≠ 0, good to a few digits whatever the size of v.
double Log10Abs(const mpq_class& v) {
    long numExp = 0, denExp = 0;
    // Each part is split into a mantissa from 0.5 up to 1 and a power of two, so numbers far
    // beyond a double's range still work. For 1000 that is 0.9765625 × 2^10, over 0.5 × 2^1 for
    // the denominator, giving 3.
    double n = mpz_get_d_2exp(&numExp, v.get_num_mpz_t());
    double d = mpz_get_d_2exp(&denExp, v.get_den_mpz_t());
    return std::log10(std::fabs(n)) - std::log10(d) + double(numExp - denExp) * std::log10(2.0);
}

mpq_class FromDouble(double r) {
    mpq_class v(r);
    // The exact value of a double carries a long binary tail (0.1 has 55 decimals); rounding
    // removes it before the number goes on.
    return RoundDecimal(v, 16);
}

// Restores the Let scope when a Let ends, also when its evaluation fails.
struct ScopeMark {
    std::deque<std::pair<std::u16string, Val>>& scope;
    size_t size;
    ~ScopeMark() { scope.resize(size); }
};

bool IsDateLike(int32_t type) {
    return type == fmx::dateType || type == fmx::timeType || type == fmx::timeStampType;
}

Val SameKind(int32_t type, mpq_class v) {
    CheckNumber(v);
    switch (type) {
        case fmx::dateType: {
            // Truncates, so a date plus 1.5 moves one whole day. The bounds are tested on the big
            // integer, before it is narrowed.
            mpz_class day(v);
            if (day < 1 || day > 1460970) throw CalcFailure{kErrOutOfRange};
            return DateVal(day.get_si());
        }
        case fmx::timeType: return TimeVal(std::move(v));
        case fmx::timeStampType: return TimestampVal(std::move(v));
        default: return NumberVal(std::move(v));
    }
}

}  // namespace

void CheckTextSize(size_t units) {
    if (units > kMaxTextUnits) throw CalcFailure{kErrOutOfRange};
}

Val Add(const Val& a, const Val& b, bool subtract) {
    // Texts are read as numbers first, so a date plus "3" is still a date, three days on.
    mpq_class x = NumberOf(a), y = NumberOf(b);
    mpq_class r = subtract ? mpq_class(x - y) : mpq_class(x + y);
    // A date, a time or a timestamp moved by a number stays one; the difference of two of a
    // kind, and anything else, is a number.
    if (IsDateLike(a.type) && !IsDateLike(b.type)) return SameKind(a.type, std::move(r));
    // Only a sum may take its kind from the right operand: 10 minus a date is a plain number.
    if (!subtract && IsDateLike(b.type) && !IsDateLike(a.type)) return SameKind(b.type, std::move(r));
    CheckNumber(r);
    return NumberVal(std::move(r));
}

Val Multiply(const Val& a, const Val& b) {
    mpq_class r = NumberOf(a) * NumberOf(b);
    CheckNumber(r);
    return NumberVal(std::move(r));
}

Val Divide(const Val& a, const Val& b) {
    mpq_class d = NumberOf(b);
    // A text without digits reads as 0, so it fails here too when used as the divisor.
    if (sgn(d) == 0) throw CalcFailure{kErrDivideByZero};
    mpq_class r = NumberOf(a) / d;
    CheckNumber(r);
    return NumberVal(std::move(r));
}

Val Power(const Val& a, const Val& b) {
    mpq_class base = NumberOf(a), e = NumberOf(b);
    // Zero is settled first because its logarithm does not exist: 0^0 is 1, 0 to a negative power
    // counts as a division by zero.
    if (sgn(base) == 0) {
        if (sgn(e) < 0) throw CalcFailure{kErrDivideByZero};
        return NumberVal(sgn(e) == 0 ? 1 : 0);
    }
    if (sgn(e) == 0) return NumberVal(1);
    bool negative = sgn(base) < 0;
    if (negative && !IsInteger(e)) throw CalcFailure{kErrOutOfRange};
    // The size of the result is estimated before anything is computed, so that 10^1000000 is
    // refused without building it. The limit lies half a digit above 10^400 to leave borderline
    // cases to the exact check further down; results below 10^-420 count as 0.
    double magnitude = Log10Abs(base) * e.get_d();
    if (magnitude > 400.5) throw CalcFailure{kErrOutOfRange};
    if (magnitude < -420) return NumberVal(0);
    if (IsInteger(e)) {
        mpz_class n = abs(e.get_num());
        size_t bits = mpz_sizeinbase(base.get_num_mpz_t(), 2) + mpz_sizeinbase(base.get_den_mpz_t(), 2);
        // Bounds the work of the exact path, with `n` tested first so that get_ui cannot cut it.
        // 1.01^1000 is 101/100, 14 bits times 1000, and stays exact; an exponent of 200000 goes
        // through logarithms.
        if (n <= 100000 && bits * n.get_ui() <= 400000) {
            mpz_class num, den;
            mpz_pow_ui(num.get_mpz_t(), base.get_num_mpz_t(), n.get_ui());
            mpz_pow_ui(den.get_mpz_t(), base.get_den_mpz_t(), n.get_ui());
            // A negative exponent swaps the parts. (-2)^-3 gives 1/-8, which canonicalize turns
            // into -1/8; GMP needs that form for later arithmetic.
            mpq_class r = sgn(e) > 0 ? mpq_class(num, den) : mpq_class(den, num);
            r.canonicalize();
            CheckNumber(r);
            return NumberVal(std::move(r));
        }
    }
    // Reached with fractional or very large exponents: 2^0.5 is 10^0.1505, about 1.414. The
    // logarithm was taken of the absolute value, so an odd exponent has to restore the minus sign.
    double r = std::pow(10.0, magnitude);
    if (negative && mpz_odd_p(e.get_num_mpz_t())) r = -r;
    if (!std::isfinite(r)) throw CalcFailure{kErrOutOfRange};
    return NumberVal(FromDouble(r));
}

Val Evaluator::Eval(const Node& node) {
    // Nested calculations recurse through this method, so a check on entry covers each level,
    // whichever node kind leads deeper.
    CheckStack();
    switch (node.kind) {
        case NodeKind::Const: return node.value;
        case NodeKind::Var:
            // Searched from the newest entry back, so an inner variable hides an outer one of the
            // same name.
            for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
                if (it->first == node.name) return it->second;
            throw CalcFailure{kErrFieldMissing};
        case NodeKind::Call: return node.builtin->fn(*this, node);
        case NodeKind::Plugin: return CallRegistered(node);
        case NodeKind::Let: return LetValue(node);
        case NodeKind::Get: return Query(node.name);
        case NodeKind::Chain: return Chain(node);
        case NodeKind::Neg: {
            Val v = Eval(*node.kids[0]);
            // A negated time stays a time; a negated date turns into a plain number.
            if (v.type == fmx::timeType) return TimeVal(-v.num);
            return NumberVal(-NumberOf(v));
        }
        case NodeKind::Not: return BoolVal(!TruthOf(Eval(*node.kids[0])));
        case NodeKind::Pair: break;  // only Substitute reads pairs, as pairs
    }
    throw CalcFailure{kErrOperandExpected};
}

Val Evaluator::Chain(const Node& node) {
    const auto& kids = node.kids;
    switch (node.level) {
        case kOrLevel: {
            bool acc = TruthOf(Eval(*kids[0]));
            for (size_t i = 1; i < kids.size(); ++i) {
                // `or` skips its right operand once the result is true, while `xor` needs both
                // sides. They run left to right: in `1 or x xor 1`, x is not evaluated and the
                // result is 0.
                if (node.ops[i - 1] == Tok::Or) {
                    if (!acc) acc = TruthOf(Eval(*kids[i]));
                } else {
                    acc = acc != TruthOf(Eval(*kids[i]));
                }
            }
            return BoolVal(acc);
        }
        case kAndLevel: {
            bool acc = TruthOf(Eval(*kids[0]));
            // Stops at the first false operand; those after it are not evaluated, so they cannot
            // fail either.
            for (size_t i = 1; i < kids.size() && acc; ++i) acc = TruthOf(Eval(*kids[i]));
            return BoolVal(acc);
        }
        case kCompareLevel: {
            Val acc = Eval(*kids[0]);
            for (size_t i = 1; i < kids.size(); ++i) {
                // Each result becomes the left side of the next comparison: 3 > 2 > 1 is 1 > 1,
                // hence 0.
                int c = Compare(acc, Eval(*kids[i]));
                bool r = false;
                switch (node.ops[i - 1]) {
                    case Tok::Eq: r = c == 0; break;
                    case Tok::Ne: r = c != 0; break;
                    case Tok::Lt: r = c < 0; break;
                    case Tok::Gt: r = c > 0; break;
                    case Tok::Le: r = c <= 0; break;
                    default: r = c >= 0; break;
                }
                acc = BoolVal(r);
            }
            return acc;
        }
        case kConcatLevel: {
            std::u16string s = TextOf(Eval(*kids[0]));
            for (size_t i = 1; i < kids.size(); ++i) {
                s += TextOf(Eval(*kids[i]));
                // Checked after each operand, so a long chain fails early instead of building the
                // whole text first.
                CheckTextSize(s.size());
            }
            return TextVal(std::move(s));
        }
        case kAddLevel: {
            Val acc = Eval(*kids[0]);
            for (size_t i = 1; i < kids.size(); ++i) acc = Add(acc, Eval(*kids[i]), node.ops[i - 1] == Tok::Minus);
            return acc;
        }
        case kMulLevel: {
            Val acc = Eval(*kids[0]);
            for (size_t i = 1; i < kids.size(); ++i)
                acc = node.ops[i - 1] == Tok::Star ? Multiply(acc, Eval(*kids[i])) : Divide(acc, Eval(*kids[i]));
            return acc;
        }
        default: {
            Val acc = Eval(*kids[0]);
            // Powers also group from the left: 2^3^2 is 8^2, 64.
            for (size_t i = 1; i < kids.size(); ++i) acc = Power(acc, Eval(*kids[i]));
            return acc;
        }
    }
}

Val Evaluator::LetValue(const Node& node) {
    ScopeMark mark{scope_, scope_.size()};
    for (size_t i = 0; i < node.names.size(); ++i) {
        // The value is computed before its name enters the scope, so a binding sees earlier ones,
        // including an older one of its own name: with a = 2 and then a = a + 1, the result sees
        // 3. `kids` holds one entry more than `names`, the result expression.
        Val v = Eval(*node.kids[i]);
        scope_.emplace_back(node.names[i], std::move(v));
    }
    return Eval(*node.kids.back());
}

// Keep this list in step with Query: a name listed here without a branch there would end in
// kErrBadGetParameter.
bool IsGetQuery(const std::u16string& n) {
    static const char16_t* const kQueries[] = {
        u"currentdate", u"currenttime", u"currenttimestamp", u"filename", u"windowname",
        u"windowmode", u"windowwidth", u"windowheight", u"windowtop", u"windowleft",
        u"windowzoomlevel", u"textrulervisible", u"statusareastate", u"layoutviewstate",
    };
    for (const char16_t* q : kQueries)
        if (n == q) return true;
    return false;
}

Val Evaluator::Query(const std::u16string& n) {
    if (n == u"currentdate" || n == u"currenttime" || n == u"currenttimestamp") {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The C library counts years from 1900 and months from 0.
        int64_t day = DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        if (n == u"currentdate") return DateVal(day);
        if (n == u"currenttime") return TimeVal(mpq_class(static_cast<long>(seconds)));
        // Day 1 begins at second 0, so only the full days before today count.
        return TimestampVal(mpq_class(static_cast<long>((day - 1) * kSecondsPerDay + seconds)));
    }
    // Without a context the file and window queries answer an empty text rather than fail.
    if (!env_.context) return TextVal(u"");
    const EnvContext& c = *env_.context;
    auto number = [](int64_t v) { return NumberVal(mpq_class(static_cast<long>(v))); };
    if (n == u"filename") return TextVal(c.fileName);
    if (n == u"windowname") return TextVal(c.windowName);
    if (n == u"windowmode") return number(c.windowMode);
    if (n == u"windowwidth") return number(c.windowWidth);
    if (n == u"windowheight") return number(c.windowHeight);
    if (n == u"windowtop") return number(c.windowTop);
    if (n == u"windowleft") return number(c.windowLeft);
    if (n == u"windowzoomlevel") return TextVal(c.windowZoomLevel);
    if (n == u"textrulervisible") return number(c.textRulerVisible);
    if (n == u"statusareastate") return number(c.statusAreaState);
    if (n == u"layoutviewstate") return number(c.layoutViewState);
    throw CalcFailure{kErrBadGetParameter};
}

Val Evaluator::CallRegistered(const Node& node) {
    // A copy: the function may unregister itself, or others, while it runs.
    const RegisteredFunction* found = FindFunction(node.name);
    if (!found) throw CalcFailure{kErrUnknownFunction};
    RegisteredFunction f = *found;
    size_t count = node.kids.size();
    // Counts are checked before any argument is evaluated. A negative maximum means no limit.
    if (static_cast<long>(count) < f.minParameters) throw CalcFailure{kErrTooFewParameters};
    if (f.maxParameters >= 0 && static_cast<long>(count) > f.maxParameters) throw CalcFailure{kErrTooManyParameters};

    fmx::DataVect parameters;
    for (const auto& kid : node.kids) {
        auto d = std::make_unique<fmx::Data>();
        // Arguments are evaluated outside the try block below, so a failing argument keeps its own
        // error code.
        ToData(Eval(*kid), *d);
        parameters.items.push_back(std::move(d));
    }
    fmx::Data result;
    int16_t code = 0;
    try {
        if (f.handler) {
            code = f.handler(f.id, env_, parameters, result);
        } else if (f.hostHandler) {
            code = f.hostHandler(env_, parameters, result);
        }
    } catch (...) {
        // Whatever the function throws becomes one fatal failure, so foreign exceptions do not
        // travel through the evaluator.
        throw CalcFailure{kErrGeneric, true};
    }
    // A code of 0 does not erase an earlier one, and a non-zero code does not discard the result,
    // which is still converted and used.
    if (code != 0) lastCode_ = code;
    return FromData(result);
}

}  // namespace fmsim::calc

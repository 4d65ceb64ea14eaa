// Parser of the host calculation language: recursive descent, one loop per
// precedence level, prefix operators above them.
#include "Parser.h"

#include <optional>

#include "Builtins.h"
#include "CalcErrors.h"
#include "StackGuard.h"

namespace fmsim::calc {

namespace {

// Builds the tree in one forward pass over the tokens. Expr descends through the binary levels to
// Unary and Primary, which come back to Expr for parentheses, arguments and Let bodies. Names are
// resolved the moment they are met, against the Let variables in scope, then the built-ins, then
// the registered functions. An error is thrown as a CalcFailure, so a partial tree is never
// returned. Along the way the record collects plain pointers to nodes that the tree owns.
bool IsKeyword(const std::u16string& lower) {
    return lower == u"and" || lower == u"or" || lower == u"xor" || lower == u"not" || lower == u"true" ||
           lower == u"false";
}

// Serves one parse. It refers to the caller's tokens and record, so both must outlive it, and the
// record's pointers hold only as long as the returned tree; after a throw they must not be
// followed.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, ParseRecord& record) : t_(tokens), record_(record) {}

    NodePtr All() {
        NodePtr e = Expr();
        // Expr stops at the first token that cannot continue it. A leftover closing bracket is
        // unbalanced, while anything else, as in "1 2", counts as a missing operator.
        if (Kind() == Tok::RParen || Kind() == Tok::RBracket) throw CalcFailure{kErrParenthesis};
        if (Kind() != Tok::End) throw CalcFailure{kErrUnknownFunction};
        return e;
    }

private:
    // No bounds check: the token list must finish with an End token, which no step consumes.
    Tok Kind() const { return t_[p_].kind; }
    const Token& Cur() const { return t_[p_]; }
    // `lower` must already be lower-case, since only the token's side is lowered.
    bool NameIs(const char16_t* lower) const { return Kind() == Tok::Name && AsciiLower(Cur().text) == lower; }

    // A closing token where one must be: the end of the text or a stray token is reported
    // as the unbalanced bracket or the missing operator that it is.
    void Expect(Tok kind) {
        if (Kind() == kind) {
            ++p_;
            return;
        }
        if (Kind() == Tok::End || Kind() == Tok::RParen || Kind() == Tok::RBracket) throw CalcFailure{kErrParenthesis};
        throw CalcFailure{kErrUnknownFunction};
    }

    NodePtr Expr() { return Binary(kOrLevel); }

    // Which operator of `level` the current token is; false when it is none.
    bool OpOf(Level level, Tok& op) const {
        // The token is only looked at, not consumed. The symbol levels write `op` even when they
        // answer false, so callers may use it only after true.
        Tok k = Kind();
        switch (level) {
            case kOrLevel:
                if (NameIs(u"or")) { op = Tok::Or; return true; }
                if (NameIs(u"xor")) { op = Tok::Xor; return true; }
                return false;
            case kAndLevel:
                if (NameIs(u"and")) { op = Tok::And; return true; }
                return false;
            case kCompareLevel:
                op = k;
                return k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Gt || k == Tok::Le || k == Tok::Ge;
            case kConcatLevel: op = k; return k == Tok::Amp;
            case kAddLevel: op = k; return k == Tok::Plus || k == Tok::Minus;
            case kMulLevel: op = k; return k == Tok::Star || k == Tok::Slash;
            case kPowLevel: op = k; return k == Tok::Caret;
            default: return false;
        }
    }

    NodePtr Operand(Level level) {
        // The operands of one level are expressions of the next, so higher levels bind tighter,
        // and past the last one come the prefix operators.
        return level + 1 == kLevels ? Unary() : Binary(static_cast<Level>(level + 1));
    }

    NodePtr Binary(Level level) {
        NodePtr first = Operand(level);
        Tok op;
        // Without an operator the operand passes through unwrapped, so a lone "5" does not gain a
        // node for each level.
        if (!OpOf(level, op)) return first;
        auto chain = std::make_unique<Node>();
        chain->kind = NodeKind::Chain;
        chain->level = level;
        chain->kids.push_back(std::move(first));
        // The chain is flat: "1 - 2 + 3" gives three kids and the operators Minus and Plus. ops[i]
        // stands between kids[i] and kids[i + 1], so there is always one kid more than operators.
        while (OpOf(level, op)) {
            ++p_;
            chain->ops.push_back(op);
            chain->kids.push_back(Operand(level));
        }
        return chain;
    }

    // Each prefix operator, parenthesis, call and pair is one level of nesting.
    NodePtr Unary() {
        if (Kind() == Tok::Minus || NameIs(u"not")) {
            DepthGuard depth(depth_);
            auto n = std::make_unique<Node>();
            // The kind is read before the cursor moves off the operator.
            n->kind = Kind() == Tok::Minus ? NodeKind::Neg : NodeKind::Not;
            ++p_;
            // The operand is another Unary, not a Binary, so a prefix operator takes in no binary
            // operator: "-2^2" negates 2 first, and "not a = b" applies to `a` alone.
            n->kids.push_back(Unary());
            return n;
        }
        if (Kind() == Tok::Plus) {
            // A plus leaves no node behind, yet it recurses and so has to count as nesting.
            DepthGuard depth(depth_);
            ++p_;
            return Unary();
        }
        return Primary();
    }

    static NodePtr Const(Val v) {
        auto n = std::make_unique<Node>();
        // The node's kind stays at its default here.
        n->value = std::move(v);
        return n;
    }

    NodePtr Primary() {
        switch (Kind()) {
            case Tok::Number: {
                mpq_class v = NumberOfLiteral(Cur().text);
                CheckNumber(v);
                ++p_;
                return Const(NumberVal(std::move(v)));
            }
            case Tok::Text: {
                NodePtr n = Const(TextVal(t_[p_++].text));
                // The pointer stays good when the node is moved into its parent, because only
                // ownership moves. Left-to-right parsing keeps the list in token order.
                record_.texts.push_back(n.get());
                return n;
            }
            case Tok::LParen: {
                DepthGuard depth(depth_);
                ++p_;
                // Parentheses leave no node of their own, but "(1 + 2) + 3" keeps its inner chain
                // as the first kid instead of being flattened.
                NodePtr e = Expr();
                if (Kind() != Tok::RParen) {
                    if (Kind() == Tok::End || Kind() == Tok::RBracket) throw CalcFailure{kErrParenthesis};
                    throw CalcFailure{kErrUnknownFunction};
                }
                ++p_;
                return e;
            }
            case Tok::Name: return NameOrCall();
            case Tok::End: throw CalcFailure{kErrUnexpectedEnd};
            case Tok::RParen:
            case Tok::RBracket: throw CalcFailure{kErrParenthesis};
            default: throw CalcFailure{kErrOperandExpected};
        }
    }

    bool InScope(const std::u16string& folded) const {
        // Expects a name already passed through FoldCase, as Binding stores them. Only membership
        // matters, so a name bound twice does no harm.
        for (const auto& s : scope_)
            if (s == folded) return true;
        return false;
    }

    static void CheckCount(size_t count, int minArgs, int maxArgs) {
        if (static_cast<long>(count) < minArgs) throw CalcFailure{kErrTooFewParameters};
        // A negative maximum means no upper limit.
        if (maxArgs >= 0 && static_cast<long>(count) > maxArgs) throw CalcFailure{kErrTooManyParameters};
    }

    NodePtr NameOrCall() {
        std::u16string written = Cur().text;
        std::u16string lower = AsciiLower(written);
        // Has to precede the keyword test, which also matches these two and would refuse them as
        // operands.
        if (lower == u"true" || lower == u"false") {
            ++p_;
            return Const(BoolVal(lower == u"true"));
        }
        if (IsKeyword(lower)) throw CalcFailure{kErrOperandExpected};
        ++p_;
        // Only an opening parenthesis right after the name makes a call, so a Let variable `x`
        // does not hide a function written as "x(".
        bool call = Kind() == Tok::LParen;
        // Held in an optional outside the `if` so that the level stays counted until this method
        // returns, through Let, Get and the arguments too.
        std::optional<DepthGuard> depth;
        if (call) depth.emplace(depth_);
        if (!call) {
            std::u16string folded = FoldCase(written);
            if (InScope(folded)) {
                auto n = std::make_unique<Node>();
                n->kind = NodeKind::Var;
                n->name = std::move(folded);
                return n;
            }
        }
        if (call && lower == u"let") return Let();
        if (call && lower == u"get") return Get();
        // A built-in name without parentheses becomes a call with no arguments, which the count
        // check refuses when the function needs some.
        if (const Builtin* b = FindBuiltin(lower)) {
            auto n = std::make_unique<Node>();
            n->kind = NodeKind::Call;
            n->builtin = b;
            if (call) Arguments(*n, b->pairs);
            CheckCount(n->kids.size(), b->minArgs, b->maxArgs);
            if (b->pairs) CheckPairs(*n);
            return n;
        }
        const RegisteredFunction* f = FindFunction(written);
        // An unknown bare name is reported as a missing field, an unknown call as a missing
        // function.
        if (!f) throw CalcFailure{call ? kErrUnknownFunction : kErrFieldMissing};
        int minArgs = f->minParameters, maxArgs = f->maxParameters;
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Plugin;
        // Noted before its arguments are parsed, so in "f(g(1))" the outer call precedes the inner
        // one.
        record_.plugins.push_back(n.get());
        // The node keeps the name as written, not a pointer to the registration.
        n->name = written;
        if (call) Arguments(*n, false);
        CheckCount(n->kids.size(), minArgs, maxArgs);
        return n;
    }

    // A function taking pairs takes either only pairs after its first argument, or exactly
    // three plain arguments.
    static void CheckPairs(const Node& n) {
        if (n.kids.size() < 2) return;
        // The second argument sets the form for the rest. ( t ; [ a ; b ] ; c ) fails as mixed, (
        // t ; a ; b ) passes, and ( t ; a ) has too few.
        bool pairs = n.kids[1]->kind == NodeKind::Pair;
        for (size_t i = 2; i < n.kids.size(); ++i)
            if ((n.kids[i]->kind == NodeKind::Pair) != pairs) throw CalcFailure{kErrOperandExpected};
        if (!pairs) CheckCount(n.kids.size(), 3, 3);
    }

    // `( a ; b ; … )` after a function name; `( )` gives no argument.
    void Arguments(Node& n, bool pairs) {
        Expect(Tok::LParen);
        if (Kind() == Tok::RParen) {
            ++p_;
            return;
        }
        while (true) {
            // A bracket opens a pair only after the first argument of a function that takes pairs;
            // elsewhere it reaches Primary and fails as a missing operand.
            if (pairs && !n.kids.empty() && Kind() == Tok::LBracket) {
                n.kids.push_back(Pair());
            } else {
                n.kids.push_back(Expr());
            }
            // A semicolon demands another argument, so "( 1 ; )" fails at the closing parenthesis.
            if (Kind() == Tok::Semi) {
                ++p_;
                continue;
            }
            Expect(Tok::RParen);
            return;
        }
    }

    NodePtr Pair() {
        DepthGuard depth(depth_);
        Expect(Tok::LBracket);
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Pair;
        n->kids.push_back(Expr());
        Expect(Tok::Semi);
        n->kids.push_back(Expr());
        Expect(Tok::RBracket);
        return n;
    }

    // One `name = expression` of a Let; the name is in scope from the next binding on.
    void Binding(Node& let) {
        if (Kind() != Tok::Name || IsKeyword(AsciiLower(Cur().text))) throw CalcFailure{kErrNameMissing};
        std::u16string folded = FoldCase(Cur().text);
        ++p_;
        // Takes only the first equals sign: "x = a = b" binds `x` to the comparison of `a` and
        // `b`.
        Expect(Tok::Eq);
        // Parsed before the name enters the scope, so in [ x = 1 ; x = x + 1 ] the last `x` means
        // the first binding. kids[i] is the value of names[i].
        let.kids.push_back(Expr());
        let.names.push_back(folded);
        scope_.push_back(std::move(folded));
    }

    NodePtr Let() {
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Let;
        // Marks where this Let's names begin, so that leaving it drops them and keeps those of an
        // enclosing Let.
        size_t scopeBefore = scope_.size();
        Expect(Tok::LParen);
        if (Kind() == Tok::LBracket) {
            ++p_;
            while (true) {
                Binding(*n);
                if (Kind() == Tok::Semi) {
                    ++p_;
                    continue;
                }
                Expect(Tok::RBracket);
                break;
            }
        } else {
            Binding(*n);
        }
        Expect(Tok::Semi);
        // The body goes last, which leaves one kid more than there are names.
        n->kids.push_back(Expr());
        Expect(Tok::RParen);
        scope_.resize(scopeBefore);
        return n;
    }

    NodePtr Get() {
        Expect(Tok::LParen);
        if (Kind() != Tok::Name) throw CalcFailure{kErrBadGetParameter};
        // The parameter is a bare word checked while parsing; it is not resolved as a variable or
        // function.
        std::u16string lower = AsciiLower(Cur().text);
        if (!IsGetQuery(lower)) throw CalcFailure{kErrBadGetParameter};
        ++p_;
        Expect(Tok::RParen);
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Get;
        n->name = std::move(lower);
        return n;
    }

    const std::vector<Token>& t_;
    ParseRecord& record_;
    size_t p_ = 0;
    // The number of DepthGuards now alive in this parse.
    int depth_ = 0;
    // Folded names of the open Lets, innermost last; Binding pushes and Let cuts back.
    std::vector<std::u16string> scope_;
};

}  // namespace

// Letters outside A to Z stay as they are, and the length does not change.
std::u16string AsciiLower(const std::u16string& s) {
    std::u16string out = s;
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

NodePtr Parse(const std::vector<Token>& tokens, ParseRecord& record) { return Parser(tokens, record).All(); }

}  // namespace fmsim::calc

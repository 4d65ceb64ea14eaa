// Text functions: lengths, cuts, search, substitution, case and trimming.
// Counts and positions are in characters, from 1.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "Builtins.h"
#include "CalcErrors.h"
#include "CodePoints.h"
#include "Evaluator.h"

namespace fmsim::calc {

namespace {

// Measures, cuts, searches and rewrites the text arguments of a calculation. Functions that count
// positions first turn the text into code points, so a character stored as a surrogate pair counts
// once, and turn the chosen part back. Those that need no positions, such as replacing, trimming
// and comparing, stay in UTF-16. Arguments are evaluated through the evaluator on each call and
// nothing is kept between calls; the table at the end is what the parser's lookup and argument
// checks rely on.
std::u32string CharsOf(Evaluator& ev, const Node& call, size_t i) { return ToCodePoints(TextOf(ev.Arg(call, i))); }
int64_t CountOf(Evaluator& ev, const Node& call, size_t i) { return ToCount(NumberOf(ev.Arg(call, i))); }

Val Length(Evaluator& ev, const Node& call) {
    return NumberVal(static_cast<long>(CharsOf(ev, call, 0).size()));
}

Val Left(Evaluator& ev, const Node& call) {
    std::u32string t = CharsOf(ev, call, 0);
    int64_t n = CountOf(ev, call, 1);
    // Tested before the cast below, which would turn a negative count into a huge one.
    if (n <= 0) return TextVal(u"");
    return TextVal(FromCodePoints(t, 0, static_cast<size_t>(n)));
}

Val Right(Evaluator& ev, const Node& call) {
    std::u32string t = CharsOf(ev, call, 0);
    int64_t n = CountOf(ev, call, 1);
    if (n <= 0) return TextVal(u"");
    // Five characters and a count of 2 start at index 3. A count at or above the length starts at
    // 0, which keeps the subtraction from wrapping.
    size_t from = static_cast<uint64_t>(n) >= t.size() ? 0 : t.size() - static_cast<size_t>(n);
    return TextVal(FromCodePoints(t, from));
}

// A start below 1 counts from 1; past the end, or no characters asked for, gives "".
Val Middle(Evaluator& ev, const Node& call) {
    std::u32string t = CharsOf(ev, call, 0);
    int64_t start = CountOf(ev, call, 1);
    int64_t n = CountOf(ev, call, 2);
    if (start < 1) start = 1;
    // By now `start` is at least 1, so the unsigned comparison holds and `start - 1` below is a
    // valid index.
    if (n <= 0 || static_cast<uint64_t>(start) > t.size()) return TextVal(u"");
    return TextVal(FromCodePoints(t, static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

std::u32string Folded(std::u32string s) {
    // Folds one character to one character, so the length is unchanged and an index in the folded
    // text is also right for the original. For the same reason "ß" does not match "ss".
    for (auto& c : s) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return s;
}

// Ignores case. Forward for a positive occurrence, backward from `start` for a negative one;
// overlapping matches count. 0 when not found, for occurrence 0, an empty search text or a
// start past the end.
Val Position(Evaluator& ev, const Node& call) {
    std::u32string t = Folded(CharsOf(ev, call, 0));
    std::u32string s = Folded(CharsOf(ev, call, 1));
    int64_t start = CountOf(ev, call, 2);
    int64_t occurrence = CountOf(ev, call, 3);
    if (start < 1) start = 1;
    // The length test also protects the subtraction below, which would wrap for a search text
    // longer than the text.
    if (s.empty() || occurrence == 0 || static_cast<uint64_t>(start) > t.size() || s.size() > t.size())
        return NumberVal(0);
    size_t last = t.size() - s.size();  // the last index where a match can begin
    auto matchAt = [&](size_t i) { return t.compare(i, s.size(), s) == 0; };
    // Runs towards `occurrence` with the same sign: up when searching forward, down when searching
    // backward.
    int64_t seen = 0;
    if (occurrence > 0) {
        // For "aaa", "aa", start 1 and occurrence 2, the matches at indexes 0 and 1 both count and
        // the answer is 2.
        for (size_t i = static_cast<size_t>(start - 1); i <= last; ++i)
            if (matchAt(i) && ++seen == occurrence) return NumberVal(static_cast<long>(i + 1));
    } else {
        // A start too near the end for a whole match is pulled back. For "abab", "ab", start 4 and
        // occurrence -1, index 3 becomes 2, which matches and gives 3.
        size_t i = std::min(static_cast<size_t>(start - 1), last);
        while (true) {
            if (matchAt(i) && --seen == occurrence) return NumberVal(static_cast<long>(i + 1));
            // Index 0 is tried before the loop leaves; the unsigned index must not be decremented
            // below it.
            if (i == 0) break;
            --i;
        }
    }
    return NumberVal(0);
}

// Every occurrence, case-sensitive; an empty search text changes nothing.
void ReplaceAll(std::u16string& text, const std::u16string& search, const std::u16string& replacement) {
    // An empty search text would match at `from` each time and the loop would not advance.
    if (search.empty()) return;
    std::u16string out;
    size_t from = 0;
    while (true) {
        size_t at = text.find(search, from);
        if (at == std::u16string::npos) break;
        out.append(text, from, at - from);
        out += replacement;
        // Checked after each replacement, so that growth is caught while the result is being
        // built.
        CheckTextSize(out.size());
        // The search resumes behind the match in the source, so replacements are not searched
        // again: "aaa" with "aa" replaced by "a" gives "aa".
        from = at + search.size();
    }
    // Since the search text is not empty, `from` is still 0 only when nothing matched, and the
    // text stays as it was.
    if (from == 0) return;
    out.append(text, from, std::u16string::npos);
    CheckTextSize(out.size());
    text = std::move(out);
}

// Substitute ( text ; search ; replacement ) or Substitute ( text ; [ s1 ; r1 ] ; [ s2 ; r2 ] … ),
// the pairs applied in order, each to the output of the one before.
Val Substitute(Evaluator& ev, const Node& call) {
    std::u16string text = TextOf(ev.Arg(call, 0));
    size_t n = ev.ArgCount(call);
    // The second argument is present because the table demands at least two.
    bool pairs = call.kids[1]->kind == NodeKind::Pair;
    for (size_t i = 2; i < n; ++i)
        if ((call.kids[i]->kind == NodeKind::Pair) != pairs) throw CalcFailure{kErrOperandExpected};
    if (!pairs) {
        if (n != 3) throw CalcFailure{n < 3 ? kErrTooFewParameters : kErrTooManyParameters};
        std::u16string search = TextOf(ev.Arg(call, 1));
        ReplaceAll(text, search, TextOf(ev.Arg(call, 2)));
        return TextVal(std::move(text));
    }
    for (size_t i = 1; i < n; ++i) {
        const Node& pair = *call.kids[i];
        // Both halves of a pair are evaluated only when its turn comes. With "a" and the pairs [
        // "a" ; "b" ] and [ "b" ; "c" ], the text becomes "b" and then "c".
        std::u16string search = TextOf(ev.Eval(*pair.kids[0]));
        ReplaceAll(text, search, TextOf(ev.Eval(*pair.kids[1])));
    }
    return TextVal(std::move(text));
}

Val Upper(Evaluator& ev, const Node& call) {
    std::u16string s = TextOf(ev.Arg(call, 0));
    if (s.empty()) return TextVal(u"");
    // Upper-casing can lengthen a text, as "ß" becomes "SS", so the first try has some room to
    // spare.
    std::u16string out(s.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                 reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "",
                                 &status);
        // On overflow ICU still reports the length it needs, so the second try gets a buffer of
        // exactly that size.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            CheckTextSize(static_cast<size_t>(n));
            out.assign(static_cast<size_t>(n), u'\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        // Cuts off the unused rest of the buffer.
        out.resize(static_cast<size_t>(n));
        return TextVal(std::move(out));
    }
    throw CalcFailure{kErrOutOfRange};
}

Val Lower(Evaluator& ev, const Node& call) { return TextVal(Lowercase(TextOf(ev.Arg(call, 0)))); }

// Leading and trailing blanks (U+0020) only.
Val Trim(Evaluator& ev, const Node& call) {
    std::u16string s = TextOf(ev.Arg(call, 0));
    size_t b = s.find_first_not_of(u' ');
    if (b == std::u16string::npos) return TextVal(u"");
    size_t e = s.find_last_not_of(u' ');
    // For "  a b " the bounds are 2 and 4, so three characters remain, the inner blank among them.
    return TextVal(s.substr(b, e - b + 1));
}

Val Exact(Evaluator& ev, const Node& call) {
    // Compares unit by unit, so case matters, and a value that is not text is compared by its text
    // form.
    return BoolVal(TextOf(ev.Arg(call, 0)) == TextOf(ev.Arg(call, 1)));
}

Val GetAsText(Evaluator& ev, const Node& call) { return TextVal(TextOf(ev.Arg(call, 0))); }

// The fifth field, set for "substitute" alone, lets the parser accept bracketed pairs; its maximum
// of -1 leaves their number open.
const Builtin kText[] = {
    {u"length", 1, 1, Length},
    {u"left", 2, 2, Left},
    {u"right", 2, 2, Right},
    {u"middle", 3, 3, Middle},
    {u"position", 4, 4, Position},
    {u"substitute", 2, -1, Substitute, true},
    {u"upper", 1, 1, Upper},
    {u"lower", 1, 1, Lower},
    {u"trim", 1, 1, Trim},
    {u"exact", 2, 2, Exact},
    {u"getastext", 1, 1, GetAsText},
};

}  // namespace

std::span<const Builtin> TextBuiltins() { return kText; }

}  // namespace fmsim::calc

// Value lists (values separated by returns) and words.
#include "Builtins.h"
#include "CodePoints.h"
#include "Evaluator.h"

#include <unicode/uchar.h>

namespace fmsim::calc {

namespace {

// Cuts a text into return-separated values or into words and answers with counts or chosen pieces.
// Each function evaluates its first argument as text, splits it afresh, then fits the count
// arguments to what was found. Value functions copy the pieces and close each with a return, while
// word functions keep index spans and cut one stretch out of the original text. No state survives
// a call, and the table at the end binds names and argument limits to the functions.
constexpr char16_t kReturn = u'\r';

bool IsValueSeparator(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029'; }

// The values of a list; one separator at the very end adds no value, and "" holds none.
std::vector<std::u16string> Values(const std::u16string& s) {
    std::vector<std::u16string> out;
    if (s.empty()) return out;
    size_t from = 0;
    // For "a\rb\r" the loop stores "a" and "b" and leaves `from` at 4, the text's size, so nothing
    // is added after it. Adjacent separators do count: "a\r\rb" gives "a", "" and "b".
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsValueSeparator(s[i])) {
            out.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    }
    if (from < s.size()) out.push_back(s.substr(from));
    return out;
}

std::vector<std::u16string> ValuesOf(Evaluator& ev, const Node& call) { return Values(TextOf(ev.Arg(call, 0))); }
int64_t CountOf(Evaluator& ev, const Node& call, size_t i) { return ToCount(NumberOf(ev.Arg(call, i))); }

Val ValueCount(Evaluator& ev, const Node& call) { return NumberVal(static_cast<long>(ValuesOf(ev, call).size())); }

Val GetValue(Evaluator& ev, const Node& call) {
    auto values = ValuesOf(ev, call);
    int64_t n = CountOf(ev, call, 1);
    // The lower bound is tested first, since a negative count cast to unsigned would become huge.
    if (n < 1 || static_cast<uint64_t>(n) > values.size()) return TextVal(u"");
    return TextVal(values[static_cast<size_t>(n - 1)]);
}

// Values [from, to) each followed by a return.
Val Joined(const std::vector<std::u16string>& values, size_t from, size_t to) {
    // Callers keep `from` <= `to` <= values.size(); an equal pair gives an empty text.
    std::u16string out;
    for (size_t i = from; i < to; ++i) {
        out += values[i];
        out.push_back(kReturn);
    }
    return TextVal(std::move(out));
}

Val LeftValues(Evaluator& ev, const Node& call) {
    auto values = ValuesOf(ev, call);
    int64_t n = CountOf(ev, call, 1);
    // Must come before the cast below, where a negative count would turn into a huge one and
    // select every value.
    if (n <= 0) return TextVal(u"");
    return Joined(values, 0, std::min(values.size(), static_cast<size_t>(n)));
}

Val RightValues(Evaluator& ev, const Node& call) {
    auto values = ValuesOf(ev, call);
    int64_t n = CountOf(ev, call, 1);
    if (n <= 0) return TextVal(u"");
    size_t take = std::min(values.size(), static_cast<size_t>(n));
    // With five values and a count of 2, `take` is 2 and the values at indexes 3 and 4 are joined.
    return Joined(values, values.size() - take, values.size());
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Whether the character at `i` ends a word: blanks, returns and the punctuation below; a point
// or a comma between two digits belongs to the number it sits in.
bool IsWordSeparator(const std::u32string& t, size_t i) {
    char32_t c = t[i];
    // "3.14" stays one word, but the point in "a.b" or at the end of "3." separates. The bounds
    // are tested before the neighbours are read.
    if (c == U'.' || c == U',')
        return !(i > 0 && i + 1 < t.size() && IsDigit(t[i - 1]) && IsDigit(t[i + 1]));
    // An ASCII character not listed here, such as a backtick, is part of its word; beyond ASCII,
    // Unicode white space decides.
    if (c < 0x80) {
        switch (c) {
            case U' ': case U'\t': case U'\r': case U'\n': case U'!': case U'@': case U'#': case U'$':
            case U'%': case U'^': case U'&': case U'*': case U'(': case U')': case U'_': case U'+':
            case U'=': case U'{': case U'}': case U'[': case U']': case U'|': case U'\\': case U':':
            case U';': case U'"': case U'\'': case U'<': case U'>': case U'?': case U'/': case U'~':
            case U'-': return true;
            default: return false;
        }
    }
    return c == U'\u2028' || c == U'\u2029' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// The spans are indexes into `text`, so the two must stay together and `text` must not change
// after the split.
struct Words {
    std::u32string text;
    std::vector<std::pair<size_t, size_t>> spans;  // [begin, end) of each word
};

Words WordsOf(Evaluator& ev, const Node& call) {
    Words w;
    w.text = ToCodePoints(TextOf(ev.Arg(call, 0)));
    size_t i = 0, n = w.text.size();
    // "one, two" gives the spans [0, 3) and [5, 8).
    while (i < n) {
        while (i < n && IsWordSeparator(w.text, i)) ++i;
        // Trailing separators end here; going on would record an empty span.
        if (i == n) break;
        size_t b = i;
        while (i < n && !IsWordSeparator(w.text, i)) ++i;
        w.spans.emplace_back(b, i);
    }
    return w;
}

// The stretch from the first chosen word to the end of the last, separators between kept.
Val Stretch(const Words& w, size_t first, size_t last) {
    // Needs `first` <= `last` < spans.size(), which the callers ensure by returning early when
    // there is no word to take.
    size_t b = w.spans[first].first, e = w.spans[last].second;
    return TextVal(FromCodePoints(w.text, b, e - b));
}

Val WordCount(Evaluator& ev, const Node& call) { return NumberVal(static_cast<long>(WordsOf(ev, call).spans.size())); }

Val LeftWords(Evaluator& ev, const Node& call) {
    Words w = WordsOf(ev, call);
    int64_t n = CountOf(ev, call, 1);
    // Without the test for no words, the subtraction below would wrap around from zero.
    if (n <= 0 || w.spans.empty()) return TextVal(u"");
    return Stretch(w, 0, std::min(w.spans.size(), static_cast<size_t>(n)) - 1);
}

Val RightWords(Evaluator& ev, const Node& call) {
    Words w = WordsOf(ev, call);
    int64_t n = CountOf(ev, call, 1);
    if (n <= 0 || w.spans.empty()) return TextVal(u"");
    size_t take = std::min(w.spans.size(), static_cast<size_t>(n));
    return Stretch(w, w.spans.size() - take, w.spans.size() - 1);
}

Val MiddleWords(Evaluator& ev, const Node& call) {
    Words w = WordsOf(ev, call);
    int64_t start = CountOf(ev, call, 1);
    int64_t n = CountOf(ev, call, 2);
    // Raising the start does not shorten the count: start -1 with count 2 still gives the first
    // two words.
    if (start < 1) start = 1;
    if (n <= 0 || static_cast<uint64_t>(start) > w.spans.size()) return TextVal(u"");
    size_t first = static_cast<size_t>(start - 1);
    // With five words, start 4 and count 3, `first` is 3 and `last` is the smaller of 4 and 5, so
    // words 4 and 5 are returned.
    size_t last = std::min(w.spans.size() - 1, first + static_cast<size_t>(n) - 1);
    return Stretch(w, first, last);
}

// Names are lower-case because the parser looks them up lowered. It also enforces the two argument
// limits, so the functions read their arguments without counting them.
const Builtin kLists[] = {
    {u"valuecount", 1, 1, ValueCount},
    {u"getvalue", 2, 2, GetValue},
    {u"leftvalues", 2, 2, LeftValues},
    {u"rightvalues", 2, 2, RightValues},
    {u"wordcount", 1, 1, WordCount},
    {u"leftwords", 2, 2, LeftWords},
    {u"rightwords", 2, 2, RightWords},
    {u"middlewords", 3, 3, MiddleWords},
};

}  // namespace

std::span<const Builtin> ListBuiltins() { return kLists; }

}  // namespace fmsim::calc

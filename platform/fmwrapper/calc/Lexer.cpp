// Tokenizer of the host calculation language.
#include "Lexer.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "CalcErrors.h"

namespace fmsim::calc {

namespace {

// Cuts a calculation into tokens in a single pass. The scanner alternates between skipping blanks
// with comments and reading one token at `i_`, and closes the list with a default token so that a
// reader always finds an end. Malformed input leaves as a CalcFailure with the matching code.
// ReadTextLiteral works without the scanner and answers false instead of throwing; NumberOfLiteral
// turns the digits of a number token into an exact fraction.
constexpr char16_t kPilcrow = u'\u00B6';
constexpr char16_t kReturn = u'\r';

bool IsSpace(UChar32 c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
           u_isUWhiteSpace(c);
}
bool IsNameStart(UChar32 c) { return c == '_' || c == '$' || u_isalpha(c); }
// A point or a digit may continue a name but not start one: "a.b" is one name, ".5" a number.
bool IsNamePart(UChar32 c) { return c == '_' || c == '$' || c == '.' || u_isalnum(c); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class Scanner {
public:
    explicit Scanner(const std::u16string& s) : s_(s) {}

    std::vector<Token> Run() {
        std::vector<Token> out;
        while (true) {
            SkipBlanks();
            if (i_ >= s_.size()) break;
            size_t at = i_;
            Token t = Next();
            t.at = at;
            // Position and length count UTF-16 units of the source, quotes and escapes included,
            // so they can differ from the size of `text`.
            t.length = i_ - at;
            out.push_back(std::move(t));
        }
        out.push_back(Token{});
        return out;
    }

private:
    // `at` must lie inside the text, as U16_NEXT reads without checking. A surrogate pair comes
    // back as one character.
    UChar32 PeekCodePoint(size_t at) const {
        UChar32 c;
        size_t j = at;
        U16_NEXT(s_.data(), j, s_.size(), c);
        return c;
    }
    size_t CodePointEnd(size_t at) const {
        size_t j = at;
        U16_FWD_1(s_.data(), j, s_.size());
        return j;
    }
    // Answers false past the end, which lets callers look one unit ahead without a bounds test.
    bool At(size_t j, char16_t c) const { return j < s_.size() && s_[j] == c; }

    void SkipBlanks() {
        while (i_ < s_.size()) {
            // Comments are taken out before Next runs, so a slash that gets there is a division.
            if (At(i_, u'/') && At(i_ + 1, u'/')) {
                while (i_ < s_.size() && s_[i_] != u'\r' && s_[i_] != u'\n') ++i_;
            } else if (At(i_, u'/') && At(i_ + 1, u'*')) {
                size_t end = s_.find(u"*/", i_ + 2);
                if (end == std::u16string::npos) throw CalcFailure{kErrOpenComment};
                i_ = end + 2;
            } else if (IsSpace(PeekCodePoint(i_))) {
                i_ = CodePointEnd(i_);
            } else {
                return;
            }
        }
    }

    Token Simple(Tok kind, size_t length) {
        i_ += length;
        Token t;
        t.kind = kind;
        return t;
    }

    Token Next() {
        char16_t c = s_[i_];
        switch (c) {
            case u'"': return TextLiteral();
            // Outside quotes the pilcrow is a text of its own, holding one carriage return.
            case kPilcrow: {
                ++i_;
                Token t;
                t.kind = Tok::Text;
                t.text = std::u16string(1, kReturn);
                return t;
            }
            case u'&': return Simple(Tok::Amp, 1);
            case u'+': return Simple(Tok::Plus, 1);
            case u'-': return Simple(Tok::Minus, 1);
            case u'*': return Simple(Tok::Star, 1);
            case u'/': return Simple(Tok::Slash, 1);
            case u'^': return Simple(Tok::Caret, 1);
            case u'=': return Simple(Tok::Eq, 1);
            case u'\u2260': return Simple(Tok::Ne, 1);
            case u'\u2264': return Simple(Tok::Le, 1);
            case u'\u2265': return Simple(Tok::Ge, 1);
            case u'<':
                // The two-character operators are tried first; otherwise "<=" would split into "<"
                // and "=".
                if (At(i_ + 1, u'>')) return Simple(Tok::Ne, 2);
                if (At(i_ + 1, u'=')) return Simple(Tok::Le, 2);
                return Simple(Tok::Lt, 1);
            case u'>':
                if (At(i_ + 1, u'=')) return Simple(Tok::Ge, 2);
                return Simple(Tok::Gt, 1);
            case u'(': return Simple(Tok::LParen, 1);
            case u')': return Simple(Tok::RParen, 1);
            case u'[': return Simple(Tok::LBracket, 1);
            case u']': return Simple(Tok::RBracket, 1);
            case u';': return Simple(Tok::Semi, 1);
            default: break;
        }
        // A leading point needs a digit after it. A second point ends a number, so "1.2.3" becomes
        // "1.2" and ".3". A minus is always a separate token.
        if (IsDigit(c) || (c == u'.' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) return NumberLiteral();
        if (IsNameStart(PeekCodePoint(i_))) return Name();
        throw CalcFailure{kErrUnknownFunction};
    }

    Token TextLiteral() {
        Token t;
        if (!ReadTextLiteral(s_, i_, t)) throw CalcFailure{kErrOpenText};
        i_ += t.length;
        return t;
    }

    // Digits with at most one point; a literal longer than 4000 units is out of range.
    Token NumberLiteral() {
        size_t start = i_;
        bool point = false;
        while (i_ < s_.size() && (IsDigit(s_[i_]) || (s_[i_] == u'.' && !point))) {
            if (s_[i_] == u'.') point = true;
            ++i_;
        }
        if (i_ - start > 4000) throw CalcFailure{kErrOutOfRange};
        Token t;
        t.kind = Tok::Number;
        t.text = s_.substr(start, i_ - start);
        return t;
    }

    Token Name() {
        size_t start = i_;
        i_ = CodePointEnd(i_);
        while (i_ < s_.size() && IsNamePart(PeekCodePoint(i_))) i_ = CodePointEnd(i_);
        Token t;
        t.kind = Tok::Name;
        t.text = s_.substr(start, i_ - start);
        return t;
    }

    const std::u16string& s_;
    size_t i_ = 0;
};

}  // namespace

std::vector<Token> Tokenize(const std::u16string& calculation) { return Scanner(calculation).Run(); }

// `at` must be the index of the opening quote. When the closing quote is missing, `t` is left with
// the text read so far and its length unset.
bool ReadTextLiteral(const std::u16string& s, size_t at, Token& t) {
    t.kind = Tok::Text;
    t.text.clear();
    t.at = at;
    size_t i = at + 1;  // after the opening quote
    while (true) {
        if (i >= s.size()) return false;
        char16_t c = s[i++];
        if (c == u'"') break;
        if (c == u'\\' && i < s.size()) {
            char16_t e = s[i];
            // An escaped quote, backslash or pilcrow stands for itself, so only a bare pilcrow
            // turns into a return. In any other pair, such as \n, both characters are kept.
            if (e == u'"' || e == u'\\' || e == kPilcrow) {
                t.text.push_back(e);
                ++i;
                continue;
            }
            t.text.push_back(c);  // kept with the character after it
            continue;
        }
        t.text.push_back(c == kPilcrow ? kReturn : c);
    }
    t.length = i - at;
    return true;
}

mpq_class NumberOfLiteral(const std::u16string& digits) {
    std::string whole;  // the digits without the point
    size_t fraction = 0;
    bool point = false;
    for (char16_t c : digits) {
        if (c == u'.') {
            point = true;
        } else {
            whole.push_back(static_cast<char>(c));
            if (point) ++fraction;
        }
    }
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, fraction);
    // "12.50" gives the digits 1250 and two decimals, so 1250/100, which canonicalize reduces to
    // 25/2. Base 10 is stated because GMP would by default read a leading zero as octal.
    mpq_class v(mpz_class(whole, 10), scale);
    v.canonicalize();
    return v;
}

}  // namespace fmsim::calc

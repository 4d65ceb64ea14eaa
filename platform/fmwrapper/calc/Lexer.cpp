// Tokenizer of the host calculation language.
#include "Lexer.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "CalcErrors.h"

namespace fmsim::calc {

namespace {

constexpr char16_t kPilcrow = u'\u00B6';
constexpr char16_t kReturn = u'\r';

bool IsAsciiLetter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }

// ASCII answered directly, the rest by the Unicode properties.
bool IsSpace(UChar32 c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    return u_isUWhiteSpace(c);
}
bool IsNameStart(UChar32 c) {
    if (c < 0x80) return c == '_' || c == '$' || IsAsciiLetter(c);
    return u_isalpha(c);
}
bool IsNamePart(UChar32 c) {
    if (c < 0x80) return c == '_' || c == '$' || c == '.' || IsAsciiLetter(c) || IsAsciiDigit(c);
    return u_isalnum(c);
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Compares ASCII-case-insensitively with a lower-case keyword.
bool IsWord(std::u16string_view s, const char16_t* lower) {
    size_t i = 0;
    for (; lower[i]; ++i) {
        if (i >= s.size()) return false;
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lower[i]) return false;
    }
    return i == s.size();
}

Word WordOf(std::u16string_view s) {
    if (s.size() > 5) return Word::None;
    if (IsWord(s, u"and")) return Word::And;
    if (IsWord(s, u"or")) return Word::Or;
    if (IsWord(s, u"xor")) return Word::Xor;
    if (IsWord(s, u"not")) return Word::Not;
    if (IsWord(s, u"true")) return Word::True;
    if (IsWord(s, u"false")) return Word::False;
    return Word::None;
}

class Scanner {
public:
    explicit Scanner(const std::u16string& s) : s_(s) {}

    std::vector<Token> Run() {
        std::vector<Token> out;
        out.reserve(s_.size() / 2 + 2);
        while (true) {
            SkipBlanks();
            if (i_ >= s_.size()) break;
            out.push_back(Next());
        }
        out.push_back(Token{});
        return out;
    }

private:
    UChar32 PeekCodePoint(size_t at) const {
        if (s_[at] < 0xD800) return s_[at];
        UChar32 c;
        size_t j = at;
        U16_NEXT(s_.data(), j, s_.size(), c);
        return c;
    }
    size_t CodePointEnd(size_t at) const {
        if (s_[at] < 0xD800) return at + 1;
        size_t j = at;
        U16_FWD_1(s_.data(), j, s_.size());
        return j;
    }
    bool At(size_t j, char16_t c) const { return j < s_.size() && s_[j] == c; }

    void SkipBlanks() {
        while (i_ < s_.size()) {
            char16_t c = s_[i_];
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
                ++i_;
            } else if (c == u'/' && At(i_ + 1, u'/')) {
                while (i_ < s_.size() && s_[i_] != u'\r' && s_[i_] != u'\n') ++i_;
            } else if (c == u'/' && At(i_ + 1, u'*')) {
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
        if (IsDigit(c) || (c == u'.' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) return NumberLiteral();
        if (IsNameStart(PeekCodePoint(i_))) return Name();
        throw CalcFailure{kErrUnknownFunction};
    }

    Token TextLiteral() {
        Token t;
        t.kind = Tok::Text;
        t.contentBegin = ++i_;  // after the opening quote
        if (!ReadTextLiteral(s_, t.contentBegin, t.text, t.contentEnd)) throw CalcFailure{kErrOpenText};
        i_ = t.contentEnd + 1;
        return t;
    }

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
        t.span = std::u16string_view(s_).substr(start, i_ - start);
        return t;
    }

    Token Name() {
        size_t start = i_;
        i_ = CodePointEnd(i_);
        while (i_ < s_.size() && IsNamePart(PeekCodePoint(i_))) i_ = CodePointEnd(i_);
        Token t;
        t.kind = Tok::Name;
        t.span = std::u16string_view(s_).substr(start, i_ - start);
        t.word = WordOf(t.span);
        return t;
    }

    const std::u16string& s_;
    size_t i_ = 0;
};

}  // namespace

std::vector<Token> Tokenize(const std::u16string& calculation) { return Scanner(calculation).Run(); }

bool ReadTextLiteral(const std::u16string& s, size_t begin, std::u16string& text, size_t& close) {
    text.clear();
    size_t i = begin;
    while (true) {
        // The plain run up to the next character that needs a look.
        size_t run = i;
        while (run < s.size() && s[run] != u'"' && s[run] != u'\\' && s[run] != kPilcrow) ++run;
        text.append(s, i, run - i);
        i = run;
        if (i >= s.size()) return false;
        char16_t c = s[i++];
        if (c == u'"') break;
        if (c == kPilcrow) {
            text.push_back(kReturn);
            continue;
        }
        // A backslash: before a quote, a backslash or a pilcrow it stands for that character;
        // before anything else it is kept with it.
        if (i < s.size() && (s[i] == u'"' || s[i] == u'\\' || s[i] == kPilcrow)) {
            text.push_back(s[i++]);
        } else {
            text.push_back(c);
        }
    }
    close = i - 1;
    return true;
}

mpq_class NumberOfLiteral(std::u16string_view digits) {
    std::string ascii;
    ascii.reserve(digits.size());
    size_t fraction = 0;
    bool point = false;
    for (char16_t c : digits) {
        if (c == u'.') {
            point = true;
            continue;
        }
        ascii.push_back(static_cast<char>(c));
        if (point) ++fraction;
    }
    mpz_class n(ascii.empty() ? std::string("0") : ascii, 10);
    if (fraction == 0) return mpq_class(n);
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, fraction);
    mpq_class v(n, scale);
    v.canonicalize();
    return v;
}

}  // namespace fmsim::calc

// Tokenizer of the host calculation language: turns a calculation's UTF-16 text
// into numbers, text literals, names, operators and punctuation. Comments and
// whitespace are dropped; "¶" outside a literal becomes a text of one return.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fmsim::calc {

enum class Tok : uint8_t {
    Number,    // `number`
    Text,      // `text` (literals and ¶)
    Name,      // `text`: function, variable or keyword, as written
    Amp, Plus, Minus, Star, Slash, Caret,
    Eq, Ne, Lt, Gt, Le, Ge,
    And, Or, Xor,  // the word operators, as the parser names them in chains
    LParen, RParen, LBracket, RBracket, Semi,
    End,
};

// The word operators and constants, recognised once by the tokenizer (any case).
enum class Word : uint8_t { None, And, Or, Xor, Not, True, False };

struct Token {
    Tok kind = Tok::End;
    Word word = Word::None;  // Name: which keyword it is, if any
    std::u16string text;     // Text: the literal's characters
    std::u16string_view span;  // Name: as written; Number: its digits (both inside the calculation)
    size_t contentBegin = kNoContent;  // Text from quotes: where its content starts, after the quote
    size_t contentEnd = kNoContent;    // and where its closing quote stands
    static constexpr size_t kNoContent = static_cast<size_t>(-1);
};

// Reads the text literal of `calculation` whose content starts at `begin`, just after its
// opening quote: its characters into `text` and the place of its closing quote into `close`.
// False when the literal is not closed.
bool ReadTextLiteral(const std::u16string& calculation, size_t begin, std::u16string& text, size_t& close);

// The value of a Number token's digits (with at most one point).
mpq_class NumberOfLiteral(std::u16string_view digits);

// Tokenizes the whole calculation, which must outlive the tokens; fails with a CalcFailure on an unterminated literal or
// comment, or a character that the language has no use for.
std::vector<Token> Tokenize(const std::u16string& calculation);

}  // namespace fmsim::calc

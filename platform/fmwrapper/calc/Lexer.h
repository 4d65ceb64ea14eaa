// Tokenizer of the host calculation language: turns a calculation's UTF-16 text
// into numbers, text literals, names, operators and punctuation. Comments and
// whitespace are dropped; "¶" outside a literal becomes a text of one return.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fmsim::calc {

enum class Tok : uint8_t {
    Number,    // `text`: its digits, with at most one point
    Text,      // `text`: the characters of a literal, or the return of a ¶
    Name,      // `text`: function, variable or keyword, as written
    Amp, Plus, Minus, Star, Slash, Caret,
    Eq, Ne, Lt, Gt, Le, Ge,
    And, Or, Xor,  // the word operators, as the parser names them in chains
    LParen, RParen, LBracket, RBracket, Semi,
    End,
};

struct Token {
    Tok kind = Tok::End;
    std::u16string text;
    size_t at = 0;      // where the token starts in the calculation
    size_t length = 0;  // how many units it takes there (a literal's quotes included)
};

// The value of a Number token's digits.
mpq_class NumberOfLiteral(const std::u16string& digits);

// Tokenizes the whole calculation; fails with a CalcFailure on an unterminated literal or
// comment, or a character that the language has no use for.
std::vector<Token> Tokenize(const std::u16string& calculation);

// Reads the text literal whose opening quote stands at `at` of `calculation` into `t`;
// false when the literal is not closed.
bool ReadTextLiteral(const std::u16string& calculation, size_t at, Token& t);

}  // namespace fmsim::calc

// Error codes of the host's calculation engine, and the exception that carries one
// from where an evaluation fails to the entry point, which turns it into "?".
#pragma once

#include <cstdint>

namespace fmsim::calc {

enum ErrorCode : int16_t {
    kErrOutOfRange = 14,         // a number, a date or a text beyond what the host holds
    kErrDivideByZero = 15,
    kErrFieldMissing = 102,      // a name that is no variable and no function
    kErrGeneric = 1200,          // nesting too deep, a plug-in function that failed by throwing
    kErrTooFewParameters = 1201,
    kErrTooManyParameters = 1202,
    kErrUnexpectedEnd = 1203,
    kErrOperandExpected = 1204,  // a number, a text, a name or "(" expected
    kErrOpenComment = 1205,      // a "/*" without its "*/"
    kErrOpenText = 1206,         // a text literal without its closing quote
    kErrParenthesis = 1207,      // unbalanced parentheses or brackets
    kErrUnknownFunction = 1208,  // unknown function, or an operator missing
    kErrNameMissing = 1209,      // a Let binding without its name
    kErrBadGetParameter = 1215,  // Get ( … ) of a name the host does not know
};

struct CalcFailure {
    int16_t code;
    bool fatal = false;  // not caught by IsEmpty: the whole calculation is "?"
};

}  // namespace fmsim::calc

// Small routines over zero-terminated 16-bit strings (UTF-16 units), some of which take or
// give zero-terminated byte strings: search, length, compare, copy, append, and reading a
// decimal number. They allocate nothing and never check a destination's room: that is the
// caller's. The group is offered under two names, Plugin_Toolbox and TwkStringTools, with
// one implementation behind both.
#pragma once

#include <cstdint>

namespace Plugin_Toolbox {

using unit16 = uint16_t;

// The first unit of `s` equal to `c`; with `c` 0 the terminator of `s`; null when none.
const unit16* wcschr(const unit16* s, unit16 c);
unit16* wcschr(unit16* s, unit16 c);
// Units before the terminator.
uint64_t wcslen(const unit16* s);
// Value of the first unequal position of `a` minus that of `b` (units and bytes unsigned), or 0.
int32_t wcscmp(const unit16* a, const unit16* b);
int32_t wcscmp(const unit16* a, const char* b);
// As wcscmp over at most `n` positions; `n` 0 answers 0 without reading either string.
int32_t wcsncmp(const unit16* a, const unit16* b, uint64_t n);
int32_t wcsncmp(const unit16* a, const char* b, uint64_t n);
// Copies `source` with its terminator into `destination`; answers `destination`.
unit16* wcscpy(unit16* destination, const unit16* source);
// Widens each byte of `source` with its sign (0x80..0xFF become 0xFF80..0xFFFF).
unit16* wcscpy(unit16* destination, const char* source);
// Narrows each unit of `source` to its low 8 bits; the copy ends after the first zero byte.
char* wcscpy(char* destination, const unit16* source);
// Copies at most `n` units; pads with zero units when the source ends first, and writes no
// terminator when the source holds `n` units or more.
unit16* wcsncpy(unit16* destination, const unit16* source, uint64_t n);
// Appends `source` (with its terminator) at the terminator of `destination`.
unit16* wcscat(unit16* destination, const unit16* source);
unit16* wcscat(unit16* destination, const char* source);
// Reads an optional '-' and decimal digits after leading units 1 to 32, in 32-bit arithmetic
// (wrapping); no '+'. 0 without digits.
int64_t watol(const unit16* s);
// As watol, with an optional fraction after '.', in double precision; no exponent. A '-'
// flips the sign bit, so "-" alone answers negative zero.
double watod(const unit16* s);

}  // namespace Plugin_Toolbox

namespace TwkStringTools = Plugin_Toolbox;

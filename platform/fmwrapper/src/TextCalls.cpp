// The Text family of the SDK stand-in: UTF-16 texts counted in units. Byte strings
// cross in UTF-8 for both selectors (UTF-8 is this platform's native encoding).
#include <algorithm>
#include <cstring>

#include "Sim.h"
#include "Values.h"

using fmx::SdkError;
using fmx::Text;

namespace {

// The units of `s` from `position`, at most `count` of them.
std::u16string Part(const std::u16string& s, uint32_t position, uint32_t count) {
    // substr throws for a position past the end, hence the test; it clips an overlong count
    // itself, so "abcde" from 3 for 10 gives "de".
    if (position >= s.size()) return {};
    return s.substr(position, count);
}

}  // namespace

FMX_API Text* FM_Text_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new Text;
}

FMX_API void FM_Text_Delete(Text* text, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(text);
}

FMX_API void FM_Text_Assign(Text* text, const char* s, int32_t, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    // FromUtf8 takes a std::string, so reading stops at the first NUL. A null `s` empties the
    // text.
    text->s = s ? fmsim::FromUtf8(s) : std::u16string();
}

FMX_API void FM_Text_AssignUnicode(Text* text, const fmx::unichar16* s, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    text->s.clear();
    if (s)
        while (*s) text->s.push_back(static_cast<char16_t>(*s++));
}

FMX_API void FM_Text_AssignUnicodeWithLength(Text* text, const fmx::unichar16* s, uint32_t length, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    // Null is allowed only with length 0, which empties the text. Zero units inside the given
    // length are kept, unlike in FM_Text_AssignUnicode.
    FMSIM_REQUIRE(s || length == 0, err, );
    text->s.assign(s, s + length);
}

FMX_API void FM_Text_SetText(Text* text, const Text* source, uint32_t position, uint32_t count, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text && source, err, );
    // Part returns a separate string, so `source` may be `text` itself.
    text->s = Part(source->s, position, count);
}

FMX_API void FM_Text_AppendText(Text* text, const Text* source, uint32_t position, uint32_t count, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text && source, err, );
    text->s += Part(source->s, position, count);
}

FMX_API void FM_Text_InsertText(Text* text, const Text* source, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text && source, err, );
    // The copy keeps the inserted units intact when `source` is `text` itself. A position past the
    // end appends.
    std::u16string insert = source->s;
    text->s.insert(position < text->s.size() ? position : text->s.size(), insert);
}

FMX_API uint32_t FM_Text_Find(const Text* text, const Text* search, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, fmx::kTextNotFound);
    FMSIM_REQUIRE(text && search, err, fmx::kTextNotFound);
    // A position equal to the size is still searched, so an empty search text is found there.
    if (position > text->s.size()) return fmx::kTextNotFound;
    size_t at = text->s.find(search->s, position);
    return at == std::u16string::npos ? fmx::kTextNotFound : static_cast<uint32_t>(at);
}

FMX_API void FM_Text_DeleteText(Text* text, uint32_t position, uint32_t count, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    // erase throws for a position past the end but clips an overlong count, so the guard only has
    // to test the position.
    if (position < text->s.size()) text->s.erase(position, count);
}

FMX_API uint32_t FM_Text_GetSize(const Text* text, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(text, err, 0);
    // Counts UTF-16 units, so a character outside the BMP counts as two.
    return static_cast<uint32_t>(text->s.size());
}

FMX_API void FM_Text_GetBytes(const Text* text, char* buffer, uint32_t bufferSize, uint32_t position, uint32_t count,
                              int32_t, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    if (!buffer || bufferSize == 0) return;
    // `position` and `count` are in UTF-16 units, `bufferSize` in bytes. A range that cuts a
    // surrogate pair yields U+FFFD for the half.
    std::string utf8 = fmsim::ToUtf8(Part(text->s, position, count));
    // Whole characters only, and always room for the closing NUL.
    size_t used = std::min<size_t>(utf8.size(), bufferSize - 1);
    while (used > 0 && used < utf8.size() && (static_cast<uint8_t>(utf8[used]) & 0xC0) == 0x80) --used;
    // With "aé" (61 C3 A9) and a buffer of 3, `used` starts at 2, finds the continuation byte A9
    // and steps back to 1, leaving "a" and the NUL.
    std::memcpy(buffer, utf8.data(), used);
    buffer[used] = '\0';
}

FMX_API void FM_Text_GetUnicode(const Text* text, fmx::unichar16* buffer, uint32_t position, uint32_t count,
                                SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    if (!buffer) return;
    std::u16string part = Part(text->s, position, count);
    // Writes no closing zero and is told no buffer size: the caller must provide room for `count`
    // units, or for what the text holds from `position` if that is less.
    std::memcpy(buffer, part.data(), part.size() * sizeof(char16_t));
}

FMX_API void FM_Text_Lowercase(Text* text, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(text, err, );
    // The size may change, as U+0130 lower-cases to two units, so sizes and positions taken
    // earlier may no longer fit.
    text->s = fmsim::Lowercase(text->s);
}

// Orders by raw UTF-16 units, case-sensitively: "Z" sorts before "a", and surrogate pairs sort
// before U+E000 to U+FFFF. Faults and null arguments answer false, even for NE.
#define FMSIM_TEXT_COMPARISON(NAME, OP)                                      \
    FMX_API bool FM_Text_operator##NAME(const Text* a, const Text* b, SdkError* err) { \
        FMSIM_ENTER(err, false);                                             \
        FMSIM_REQUIRE(a && b, err, false);                                   \
        return a->s OP b->s;                                                 \
    }
FMSIM_TEXT_COMPARISON(EQ, ==)
FMSIM_TEXT_COMPARISON(NE, !=)
FMSIM_TEXT_COMPARISON(LT, <)
FMSIM_TEXT_COMPARISON(LE, <=)
FMSIM_TEXT_COMPARISON(GT, >)
FMSIM_TEXT_COMPARISON(GE, >=)

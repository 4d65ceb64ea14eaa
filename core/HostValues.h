// Conversions between host values (texts, data values, fixed-point numbers,
// parameter and row vectors) and plain values: byte strings, 16-bit strings,
// wide strings, integers, booleans and error numbers. Byte and 16-bit strings
// handed out are made with array new and belong to the caller (delete[]); host
// objects handed out belong to the returned handle. Host handles and values
// passed in stay the caller's unless said otherwise. A host failure leaves an
// operation as its exception, after its temporaries are deleted, except where
// a fallback is named. Beside them stand the system's own assign, append and
// copy of host texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/FMXHandles.h"

// An owned wide string: one 32-bit character per UTF-16 unit of a host text.
using WStringAutoPtr = std::unique_ptr<std::wstring>;

// The system's own assign, append and copy of host texts, for the places where no stls
// maker fits (an existing text written in place, a text appended to a text). Bytes are
// read with the native selector 0.

// Replaces the content of `text` with the NUL-ended bytes.
inline void AssignText(fmx::Text* text, const char* bytes) {
    fmx::SdkCall(FM_Text_Assign, text, bytes, int32_t{fmx::kEncoding_Native});
}
// Appends the whole of `piece` to `text`.
inline void AppendText(fmx::Text* text, const fmx::Text* piece) {
    fmx::SdkCall(FM_Text_AppendText, text, piece, 0u, fmx::kTextAll);
}
// Replaces the content of `text` with the whole of `source`: emptied, then appended to.
inline void ReplaceText(fmx::Text* text, const fmx::Text* source) {
    AssignText(text, "");
    AppendText(text, source);
}
// A new text holding the whole of `source`.
fmx::TextAutoPtr CopyText(const fmx::Text* source);

namespace stls {

// The whole text as NUL-ended UTF-8; room for three bytes per unit, so nothing is cut.
char* Text2Char(const fmx::TextAutoPtr& text);
// The text's n UTF-16 units followed by a zero unit.
fmx::unichar16* Text2UniChar(const fmx::TextAutoPtr& text);
// The text read as a number by the host (value 0, precision 16 before the reading).
fmx::FixPtAutoPtr Text2FixPtr(const fmx::TextAutoPtr& text);
// A new text of the NUL-ended bytes (native encoding).
fmx::TextAutoPtr Char2Text(const char* bytes);
// The host's text of the number.
fmx::TextAutoPtr Int2Text(int32_t value);
// The text read as a number, as a signed 32-bit whole number (the host's rounding).
int32_t Text2Int(const fmx::TextAutoPtr& text);
// The host's text of the number, fraction included; the number is handed over and deleted.
fmx::TextAutoPtr FixPtr2Text(fmx::FixPtAutoPtr number);
// A new number 1 or 0.
fmx::FixPtAutoPtr Bool2AutoPtr(bool value);
// A new text "1" or "0".
fmx::TextAutoPtr Bool2Text(bool value);
// The host's text of the error number (sign kept: -1 gives the text of -1).
fmx::TextAutoPtr Err2Text(const int16_t& error);
// The text of parameter `index` as NUL-ended UTF-8, as Text2Char gives it.
char* DataVect2Char(const fmx::DataVect& parameters, uint32_t index);
// The text of parameter `index` as units followed by a zero unit.
fmx::unichar16* DataVect2Unichar(const fmx::DataVect& parameters, uint32_t index);
// Parameter `index` as a boolean; `fallback` when the host fails to read it.
bool DataVect2Bool(const fmx::DataVect& parameters, uint32_t index, bool fallback);
// Parameter `index` as a signed 32-bit whole number; 0 when the host fails to read it.
int32_t DataVect2Int(const fmx::DataVect& parameters, uint32_t index);
// Copies `source` into `destination` by its native type (a boolean arrives as a number).
// Answers -1 for an invalid source (nothing written), the host's code of the copy for a
// text, and 0 otherwise (nothing written for an unknown type).
int16_t SetData2Data(const fmx::Data& source, fmx::Data& destination);
// Stores the number `value` into `destination`.
void Int2Data(int32_t value, fmx::Data& destination);
// Stores the text of the NUL-ended bytes into `destination`, in its own locale.
void SetChar2Data(const char* bytes, fmx::Data& destination);
// Copies the cell at `row`, `column` (0-based) of `rows` into `destination`; answers as SetData2Data.
int16_t RowData(const fmx::RowVect& rows, uint32_t row, uint32_t column, fmx::Data& destination);
// Appends the NUL-ended bytes (native encoding) to `text`.
void AppendChar2Text(fmx::TextAutoPtr& text, const char* bytes);

}  // namespace stls

// The text as a wide string, up to its first U+0000; empty when a host failure or a failed
// allocation interrupts the conversion.
WStringAutoPtr GetFMXTextAsWideString(const fmx::TextAutoPtr& text);
// The text of parameter `index` as a wide string; empty on a host failure or a failed allocation.
WStringAutoPtr GetDataVectAsWideString(const fmx::DataVect& parameters, uint32_t index);

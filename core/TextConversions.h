// The tick clock and the conversions of host texts into byte strings and wide strings.
// Byte strings handed out are made with array new; the receiver releases them with delete[].
#pragma once

#include <cstdint>

#include "core/FMXHandles.h"
#include "core/HostValues.h"

// Sixtieths of a second since the system started, wrapping at 2^32.
uint32_t GetSystemTicks();
// The whole text as NUL-ended UTF-8 (3 bytes per unit always suffice).
char* FmxTextToChar(fmx::TextAutoPtr text);
// The text of parameter `position` as NUL-ended UTF-8.
char* GetFunctionParameterAsChar(const fmx::DataVect& parameters, int position);
// The text followed by the character `c` (nothing for 0), as NUL-ended UTF-8.
char* FmxTextAppendChar(fmx::TextAutoPtr text, char c);
// The host's own text of the number `value`.
fmx::TextAutoPtr ConvertIntToTextAutoPtr(int value);
// One wide character per UTF-16 unit, up to the first U+0000; the empty string when a host
// failure or an allocation failure interrupts the conversion. These are GetDataVectAsWideString
// and GetFMXTextAsWideString (core/HostValues.h) under their other names;
// fmxTextAutoPtrAsWideString takes the text over and deletes it as the call ends.
WStringAutoPtr ParameterAsWideString(const fmx::DataVect& parameters, unsigned long position);
WStringAutoPtr fmxTextAutoPtrAsWideString(fmx::TextAutoPtr text);

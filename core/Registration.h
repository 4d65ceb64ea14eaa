// Registration of the calculation functions with the host, and the readers of
// the bundle's "Localizable" strings table that give their names and prototypes.
#pragma once

#include <cstdint>

#include "FMWrapper/FMWrapper.h"

// The form of every calculation function: function id, the caller's environment, the
// parameters (from position 0) and the result value; answers a host error code.
using CalcFunctionHandler = fmx::ExtPluginFunction;

// Registers ids 1 to 27; true when the host took all of them. On the first refusal the ids
// registered before it are unregistered again and the answer is false.
bool RegisterExternalFunctions();
// Unregisters ids 31 down to 1; the host's answers are not looked at.
void UnRegisterExternalFunctions();
// Registers one function under the name and prototype of bundle string 100 + id; answers the
// host's code, 0 when it took the function.
int16_t RegisterExternalFunction(int16_t id, int16_t minParameters, int16_t maxParameters, uint32_t flags,
                                 CalcFunctionHandler handler);
int16_t UnRegisterExternalFunction(int16_t id);

// Writes bundle string "String<number>" into `buffer` of `size` units, zero-ended; leaves the
// empty string when the string is missing or has size - 1 units or more. Size 0 writes nothing.
void ReadString(fmx::unichar16* buffer, uint32_t size, int32_t number);
// Copies bundle string "String<number>", zero-ended, into `buffer` when it has fewer than
// size - 1 units; answers the units copied, 0 (buffer untouched) otherwise.
int64_t Sub_OSXLoadString(int64_t number, fmx::unichar16* buffer, int64_t size);

// The host's call record as the plug-in sees it (byte-packed, little-endian,
// every field at the byte the host fixes), the message codes, and the pointer
// to the record of the most recent message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FMWrapper/FMWrapper.h"

// Starts a host script: file, script, control (0 halt, 1 exit, 2 resume, 3 pause) and a
// parameter or null; answers a host error code, 0 when the host has taken the start.
using StartScriptCallback = int16_t (*)(const fmx::Text* fileName, const fmx::Text* scriptName,
                                        uint8_t control, const fmx::Data* parameter);
// Fills an expression environment with the host's current context (answer not used).
using CurrentEnvCallback = int16_t (*)(fmx::ExprEnv* env);

#pragma pack(push, 1)
struct ExternCallRecord {
    uint16_t sdkVersion;                       // byte 0: host plug-in interface version
    uint8_t reserved2[13];
    uint8_t messageCode;                       // byte 15: a HostMessage
    uint8_t reserved16;
    uint8_t param1;                            // byte 17: idle level, or string id
    uint64_t param2;                           // byte 18: not used
    uint64_t param3;                           // byte 26: get-string buffer size in units (low 32 bits)
    void* bundleRef;                           // byte 34: the plug-in's own bundle
    uint64_t callResult;                       // byte 42: init answer, or the get-string buffer
    uint8_t reserved50[8];
    StartScriptCallback startScriptCallback;   // byte 58
    CurrentEnvCallback currentEnvCallback;     // byte 66
};
#pragma pack(pop)
static_assert(offsetof(ExternCallRecord, messageCode) == 15);
static_assert(offsetof(ExternCallRecord, param1) == 17);
static_assert(offsetof(ExternCallRecord, param3) == 26);
static_assert(offsetof(ExternCallRecord, bundleRef) == 34);
static_assert(offsetof(ExternCallRecord, callResult) == 42);
static_assert(offsetof(ExternCallRecord, startScriptCallback) == 58);
static_assert(offsetof(ExternCallRecord, currentEnvCallback) == 66);

enum HostMessage : uint8_t {
    InitMessage = 0,
    IdleMessage = 1,
    ShutdownMessage = 4,
    GetStringMessage = 7,
};

// The record of the most recent message; read at the moment of use by every caller of the
// host callbacks, also by calculation functions that the host calls outside any message.
extern ExternCallRecord* gFMX_ExternCallPtr;

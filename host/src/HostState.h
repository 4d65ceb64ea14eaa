// Inside of the stand-in host: what each Host holds, and the two host callbacks
// whose addresses go into the call record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreFoundation/CoreFoundation.h"
#include "host/Host.h"

namespace host {

struct HostState {
    using EntryPoint = void (*)(ExternCallRecord*);

    void* handle = nullptr;                   // dlopen handle of the bundle's binary
    CFBundleRef bundle = nullptr;             // what bundleRef designates
    EntryPoint proc = nullptr;                // the bundle's FMExternCallProc
    // The one record, valid for the host's life. It starts 6 bytes past an 8-byte boundary,
    // which puts every 8-byte field (bytes 18 to 66) on an 8-byte boundary.
    std::unique_ptr<uint64_t[]> recordStorage;
    ExternCallRecord* record = nullptr;
    int64_t initAnswer = 0;                   // callResult after the last initialise message
    std::string lastError;                    // what left FMExternCallProc last
    int depth = 0;                            // messages under way (more than 1: nested)
    int evalDepth = 0;                        // Eval calls under way

    std::vector<ScriptStart> starts;          // script starts, in order
    int16_t startAnswer = 0;                  // what startScriptCallback answers
    std::function<void(const ScriptStart&)> onStart;

    fmsim::EnvContext context;                // current file and front window
    int envFills = 0;                         // currentEnvCallback calls

    // Sends one message prepared by `prepare`; false with lastError set when a failure
    // left FMExternCallProc or no bundle is loaded.
    bool Send(const std::function<void(ExternCallRecord&)>& prepare);
};

// The state that `host` holds.
HostState& State(const Host* host);

// The host callbacks. They answer for Host::Current() and never let an exception out.
int16_t StartScriptCallback(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t control,
                            const fmx::Data* parameter);
int16_t CurrentEnvCallback(fmx::ExprEnv* env);

}  // namespace host

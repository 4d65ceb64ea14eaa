// The stand-in host: loads a plug-in bundle with dlopen, builds the call record
// with the host's byte layout, sends the host's messages, answers the two host
// callbacks (script start, current environment) and holds the current file and
// front-window state. Used by fmhost and by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"

namespace host {

// The host's call record, byte-packed and little-endian, every field at its fixed byte.
#pragma pack(push, 1)
struct ExternCallRecord {
    uint16_t sdkVersion;                // byte 0
    uint8_t unused2[13];                // bytes 2..14
    uint8_t messageCode;                // byte 15
    uint8_t unused16;                   // byte 16
    uint8_t param1;                     // byte 17: idle level or string id
    uint64_t param2;                    // byte 18
    uint64_t param3;                    // byte 26: get-string buffer size in units (low 32 bits)
    uint64_t bundleRef;                 // byte 34
    uint64_t callResult;                // byte 42: init answer, or the get-string buffer's address
    uint8_t unused50[8];                // bytes 50..57
    uint64_t startScriptCallback;       // byte 58
    uint64_t currentEnvCallback;        // byte 66
    uint8_t tail[32];                   // byte 74 onward: not used by plug-ins
};
#pragma pack(pop)
static_assert(offsetof(ExternCallRecord, messageCode) == 15);
static_assert(offsetof(ExternCallRecord, param1) == 17);
static_assert(offsetof(ExternCallRecord, param2) == 18);
static_assert(offsetof(ExternCallRecord, param3) == 26);
static_assert(offsetof(ExternCallRecord, bundleRef) == 34);
static_assert(offsetof(ExternCallRecord, callResult) == 42);
static_assert(offsetof(ExternCallRecord, startScriptCallback) == 58);
static_assert(offsetof(ExternCallRecord, currentEnvCallback) == 66);

enum MessageCode : uint8_t {
    kInitMessage = 0,
    kIdleMessage = 1,
    kShutdownMessage = 4,
    kGetStringMessage = 7,
};

// One script start that the plug-in asked for.
struct ScriptStart {
    std::u16string file;
    std::u16string script;
    uint8_t control = 0;
    std::optional<fmsim::Value> parameter;  // none when the plug-in passed no parameter
};

// The front window, as the Get ( Window… ) queries see it.
using WindowState = fmsim::EnvContext;

struct HostState;  // what one host holds (host/src/HostState.h)

class Host {
public:
    Host();
    ~Host();  // unloads
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The bundle that the build made (Velcast.fmplugin), and the test fixture bundle.
    static std::string DefaultBundlePath();
    static std::string FixtureBundlePath();

    // Loads the bundle folder; false with `error` set when it cannot be loaded.
    bool Load(const std::string& bundleDir, std::string* error = nullptr);
    void Unload();  // dlclose; the bundle's module destructors run
    bool Loaded() const;

    // Messages. Each answers false (with LastError()) when a failure left FMExternCallProc.
    bool Init(uint16_t sdkVersion = 53);  // answer in InitAnswer()
    int64_t InitAnswer() const;           // callResult as the plug-in wrote it (as a signed integer)
    bool Idle(uint8_t level);
    bool Shutdown();
    // Get-string message with a buffer of `units` units, filled with `fill` beforehand;
    // answers the buffer's units up to the first zero unit (or all of it when there is none).
    std::u16string GetString(uint8_t id, uint32_t units = 1024, char16_t fill = 0);
    std::vector<char16_t> GetStringBuffer(uint8_t id, uint32_t units, char16_t fill = 0);
    bool Message(uint8_t code, uint8_t param1 = 0);
    const std::string& LastError() const;  // what left FMExternCallProc last, empty if nothing

    // The record of the last message (kept valid between messages, as the host does).
    ExternCallRecord& Record();

    // Evaluates a calculation in the host's current context (a fresh environment filled as
    // currentEnvCallback would fill it).
    fmsim::EvalResult Eval(const std::u16string& calculation);
    fmsim::EvalResult Eval(const std::string& calculationUtf8);

    // Script starts.
    const std::vector<ScriptStart>& Starts() const;
    void ClearStarts();
    void SetStartAnswer(int16_t answer);  // what startScriptCallback answers (default 0)
    void OnStart(std::function<void(const ScriptStart&)> listener);  // called at once per start

    // The current context.
    void SetFileName(const std::u16string& name);
    WindowState& Window();  // the front window, settable
    fmsim::EnvContext Context() const;
    int EnvFills() const;  // currentEnvCallback calls so far

    // Test hook: while it is set, `Twk_HostNestedIdle ( level )` (a host function) sends an idle
    // message of that level from inside the evaluation that calls it.
    void EnableNestedIdleHook();

    static Host* Current();  // the host whose callbacks are live (one per process)

private:
    friend HostState& State(const Host* host);
    std::unique_ptr<HostState> state_;
};

}  // namespace host

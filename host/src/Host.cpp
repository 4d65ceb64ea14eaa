// The stand-in host: loading a bundle folder, the call record and the messages.
// One record lives as long as the host, so its callback and bundle fields stay
// valid between messages, when the plug-in's calculation functions read them.
// A failure that leaves FMExternCallProc is caught here and kept as LastError.
#include "host/Host.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <typeinfo>

#include "AlertSim.h"
#include "HostState.h"
#include "MacSim.h"

namespace host {

namespace {

Host* gCurrent = nullptr;

// The name of the exception being handled, demangled when possible.
std::string CurrentExceptionName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "an exception";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string result = (status == 0 && name) ? name : type->name();
    std::free(name);
    return result;
}

}  // namespace

HostState& State(const Host* host) { return *host->state_; }

Host::Host() : state_(std::make_unique<HostState>()) {
    HostState& s = *state_;
    constexpr size_t kWords = (sizeof(ExternCallRecord) + 6 + 7) / 8;
    s.recordStorage = std::make_unique<uint64_t[]>(kWords);  // zeroed
    s.record = new (reinterpret_cast<unsigned char*>(s.recordStorage.get()) + 6) ExternCallRecord;
    std::memset(s.record, 0, sizeof(ExternCallRecord));
    s.record->startScriptCallback = reinterpret_cast<uint64_t>(&StartScriptCallback);
    s.record->currentEnvCallback = reinterpret_cast<uint64_t>(&CurrentEnvCallback);
    gCurrent = this;
}

Host::~Host() {
    Unload();
    if (gCurrent == this) gCurrent = nullptr;
}

Host* Host::Current() { return gCurrent; }

std::string Host::DefaultBundlePath() { return VELCAST_BUNDLE_PATH; }
std::string Host::FixtureBundlePath() { return FIXTURE_BUNDLE_PATH; }

bool Host::Load(const std::string& bundleDir, std::string* error) {
    Unload();
    HostState& s = State(this);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    namespace fs = std::filesystem;
    fs::path dir(bundleDir);
    while (dir.has_parent_path() && dir.filename().empty()) dir = dir.parent_path();  // trailing '/'
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail("no bundle folder at " + bundleDir);
    std::string name = dir.stem().string();
    fs::path binary = dir / "Contents" / "MacOS" / name;
    if (!fs::is_regular_file(binary, ec)) return fail("the bundle has no " + binary.string());

    std::string bundleError;
    CFBundleRef bundle = macsim::CreateBundle(dir.string(), &bundleError);
    if (!bundle) return fail("cannot read the bundle's resources: " + bundleError);

    dlerror();
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        macsim::ReleaseBundle(bundle);
        return fail(std::string("cannot load ") + binary.string() + ": " + (why ? why : "dlopen failed"));
    }
    void* proc = dlsym(handle, "FMExternCallProc");
    if (!proc) {
        dlclose(handle);
        macsim::ReleaseBundle(bundle);
        return fail(binary.string() + " has no FMExternCallProc");
    }
    s.handle = handle;
    s.bundle = bundle;
    s.proc = reinterpret_cast<HostState::EntryPoint>(proc);
    s.record->bundleRef = reinterpret_cast<uint64_t>(bundle);
    return true;
}

void Host::Unload() {
    HostState& s = State(this);
    if (s.handle) dlclose(s.handle);
    if (s.bundle) macsim::ReleaseBundle(s.bundle);
    s.handle = nullptr;
    s.bundle = nullptr;
    s.proc = nullptr;
    s.record->bundleRef = 0;
}

bool Host::Loaded() const { return State(this).proc != nullptr; }

// Sends the message that `prepare` writes into the record. A message sent from inside
// another (a nested idle) gets the same record; the outer message's fields are put back
// afterwards, so the outer call still sees its own message when the nested one returns.
bool HostState::Send(const std::function<void(ExternCallRecord&)>& prepare) {
    lastError.clear();
    if (!proc) {
        lastError = "no bundle is loaded";
        return false;
    }
    ExternCallRecord& r = *record;
    const bool nested = depth > 0;
    ExternCallRecord saved;
    if (nested) std::memcpy(&saved, &r, sizeof r);
    prepare(r);
    ++depth;
    bool ok = true;
    try {
        proc(&r);
    } catch (const std::exception& e) {
        std::string type = CurrentExceptionName();
        lastError = "FMExternCallProc raised " + type;
        if (type != e.what()) lastError += std::string(": ") + e.what();
        ok = false;
    } catch (...) {
        lastError = "FMExternCallProc raised " + CurrentExceptionName();
        ok = false;
    }
    --depth;
    // The host's event loop drains its autorelease pool once each outermost message is done.
    if (!nested && evalDepth == 0) macsim::DrainAutoreleasePool();
    if (nested) {
        // Keep what the nested message wrote into the record's result only for itself.
        std::memcpy(&r, &saved, sizeof r);
    }
    return ok;
}

namespace {

void SetMessage(ExternCallRecord& r, uint8_t code, uint8_t param1) {
    r.messageCode = code;
    r.param1 = param1;
    r.param2 = 0;
    r.param3 = 0;
    r.callResult = 0;
}

}  // namespace

bool Host::Init(uint16_t sdkVersion) {
    HostState& s = State(this);
    bool ok = s.Send([&](ExternCallRecord& r) {
        SetMessage(r, kInitMessage, 0);
        r.sdkVersion = sdkVersion;
    });
    s.initAnswer = static_cast<int64_t>(s.record->callResult);
    return ok;
}

int64_t Host::InitAnswer() const { return State(this).initAnswer; }

bool Host::Idle(uint8_t level) {
    return State(this).Send([&](ExternCallRecord& r) { SetMessage(r, kIdleMessage, level); });
}

bool Host::Shutdown() {
    return State(this).Send([&](ExternCallRecord& r) { SetMessage(r, kShutdownMessage, 0); });
}

std::vector<char16_t> Host::GetStringBuffer(uint8_t id, uint32_t units, char16_t fill) {
    // A heap block of exactly `units` units, so that a write past it is caught by the
    // sanitizer build.
    std::unique_ptr<char16_t[]> buffer(new char16_t[units]);
    for (uint32_t i = 0; i < units; ++i) buffer[i] = fill;
    State(this).Send([&](ExternCallRecord& r) {
        SetMessage(r, kGetStringMessage, id);
        r.param3 = units;
        r.callResult = reinterpret_cast<uint64_t>(buffer.get());
    });
    return std::vector<char16_t>(buffer.get(), buffer.get() + units);
}

std::u16string Host::GetString(uint8_t id, uint32_t units, char16_t fill) {
    std::vector<char16_t> buffer = GetStringBuffer(id, units, fill);
    std::u16string text;
    for (char16_t c : buffer) {
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

bool Host::Message(uint8_t code, uint8_t param1) {
    return State(this).Send([&](ExternCallRecord& r) { SetMessage(r, code, param1); });
}

const std::string& Host::LastError() const { return State(this).lastError; }

ExternCallRecord& Host::Record() { return *State(this).record; }

}  // namespace host

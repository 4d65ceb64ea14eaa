// The host entry point: stores the call record, then dispatches the message
// (initialise, idle, shutdown, get string). The initialise message runs the
// start-up, registers the calculation functions, writes the defaults, builds
// the trigger database path and opens the trigger database.
#include "core/EntryPoint.h"

#include <sys/stat.h>

#include <cstring>

#include "Carbon/Carbon.h"
#include "core/FMXHandles.h"
#include "core/GlobalVars.h"
#include "core/HostValues.h"
#include "core/Registration.h"
#include "engine/IdleHandlers.h"
#include "engine/SQLiteLayer.h"
#include "engine/Startup.h"
#include "engine/TriggerDatabase.h"

ExternCallRecord* gFMX_ExternCallPtr = nullptr;
uint8_t gPlugInInitialized = 0;

namespace {

constexpr int64_t InitAccepted = 53;
constexpr int64_t InitBadVersion = -1;
constexpr int64_t InitFailed = -2;
constexpr uint16_t minHostVersion = 50;
constexpr uint16_t maxHostVersion = 255;

constexpr uint8_t String1Request = 128;
constexpr uint8_t String2Request = 129;
constexpr uint8_t OptionsRequest = 131;

constexpr size_t kPathBufferSize = 1024;

void Answer(ExternCallRecord* record, int64_t answer) { record->callResult = static_cast<uint64_t>(answer); }

// Appends `part` to the NUL-ended path in `buffer`; false (buffer unchanged) when the
// result and its NUL would not fit.
bool AppendPath(char* buffer, const char* part) {
    size_t used = strnlen(buffer, kPathBufferSize);
    size_t extra = strlen(part);
    if (used + extra + 1 > kPathBufferSize) return false;
    memcpy(buffer + used, part, extra + 1);
    return true;
}

// Writes the trigger database path into triggerDbPath, making the two folders on the way.
// False, with triggerDbPath untouched, when the Application Support folder cannot be found
// or the whole path would not fit into the buffer.
bool BuildTriggerDbPath() {
    FSRef folder{};
    if (FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &folder) != noErr) return false;
    char path[kPathBufferSize] = {};
    if (FSRefMakePath(&folder, reinterpret_cast<UInt8*>(path), kPathBufferSize) != noErr) return false;
    path[kPathBufferSize - 1] = '\0';
    // Check the full length first so that no folder is made for a path that cannot be used.
    if (strlen(path) + strlen("/Tarnwick") + strlen("/Velcast") + strlen("/Velcast.sqliteDB") + 1 >
        kPathBufferSize)
        return false;
    AppendPath(path, "/Tarnwick");
    mkdir(path, 0700);
    AppendPath(path, "/Velcast");
    mkdir(path, 0700);
    AppendPath(path, "/Velcast.sqliteDB");
    AssignText(gVars.triggerDbPath.get(), path);
    return true;
}

void Initialise(ExternCallRecord* record) {
    if (record->sdkVersion < minHostVersion || record->sdkVersion > maxHostVersion) {
        Answer(record, InitBadVersion);
        return;
    }
    if (!Startup()) {
        Answer(record, InitFailed);
        return;
    }
    if (!RegisterExternalFunctions()) {
        Shutdown();
        Answer(record, InitFailed);
        return;
    }
    // The lists live as long as the process: a second initialise in the same load keeps them.
    if (!gDatabaseList) gDatabaseList = MakeNewList();
    if (!gQueryList) gQueryList = MakeNewList();
    gVars.columnSeparator = 124;
    gVars.rowSeparator = 13;
    gVars.ticksPerSecond = 60;
    gVars.safeIdleInterval = 60;
    gVars.semiSafeIdleInterval = 60;
    gVars.unsafeIdleInterval = 60;
    gVars.inUnsafeIdle = 0;
    AssignText(gVars.pidText.get(), "");
    if (!BuildTriggerDbPath()) {
        Answer(record, InitFailed);
        return;
    }
    // A second initialise in one load opens the file anew (it may have been removed or moved
    // since): the connection of the earlier one is closed first, so none is left per cycle.
    if (bridgeDB) SQLite_Close(bridgeDB);
    if (InitialiseScriptDB()) {
        gPlugInInitialized = 1;
        Answer(record, InitAccepted);
    } else {
        Answer(record, InitFailed);
    }
}

void Idle(const ExternCallRecord* record) {
    if (!gPlugInInitialized) return;
    switch (record->param1) {
        case 0: SafeIdle(); break;
        case 4: UnsafeIdle(); break;
        default: SemiSafeIdle(record->param1); break;
    }
}

void ShutdownPlugin() {
    gPlugInInitialized = 0;
    UnRegisterExternalFunctions();
    Shutdown();
}

void GetString(const ExternCallRecord* record) {
    auto* buffer = reinterpret_cast<fmx::unichar16*>(record->callResult);
    auto size = static_cast<uint32_t>(record->param3);
    switch (record->param1) {
        case String1Request: ReadString(buffer, size, 1); break;
        case String2Request: ReadString(buffer, size, 2); break;
        case OptionsRequest: {
            static const char options[] = "KVX41nnYYnn";  // the plug-in id, then the option flags
            constexpr uint32_t units = sizeof options;   // 11 characters and the zero unit
            // A buffer announced smaller than the options string is left as it is.
            if (buffer == nullptr || size < units) break;
            for (uint32_t i = 0; i < units; ++i) buffer[i] = static_cast<unsigned char>(options[i]);
            break;
        }
        default: break;
    }
}

}  // namespace

void* GetPluginBundle() { return gFMX_ExternCallPtr ? gFMX_ExternCallPtr->bundleRef : nullptr; }

extern "C" void FMExternCallProc(ExternCallRecord* record) {
    gFMX_ExternCallPtr = record;
    switch (record->messageCode) {
        case InitMessage: Initialise(record); break;
        case IdleMessage: Idle(record); break;
        case ShutdownMessage: ShutdownPlugin(); break;
        case GetStringMessage: GetString(record); break;
        default: break;
    }
}

// FSFindFolder and FSRefMakePath for the one folder the system asks for: the user
// domain's Application Support folder, which here is the user's data folder by
// the XDG convention ($XDG_DATA_HOME, else $HOME/.local/share). An FSRef holds
// the folder's NUL-ended path. Failures answer the codes the real calls use.
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Carbon/Carbon.h"
#include "MacSim.h"

namespace {

std::mutex failLock;
OSErr findFolderFailure = noErr;
bool findFolderPersistent = false;
OSStatus makePathFailure = noErr;
bool makePathPersistent = false;

// Answers the failure armed by the tests, disarming a one-time one.
template <typename Code>
Code TakeFailure(Code& failure, bool persistent) {
    std::lock_guard<std::mutex> hold(failLock);
    Code code = failure;
    if (!persistent) failure = 0;
    return code;
}

std::string DataFolder() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // the convention ignores relative paths
    const char* home = getenv("HOME");
    std::string base;
    if (home && home[0]) {
        base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        base = pw->pw_dir;
    }
    if (base.empty()) return {};
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/.local/share";
}

OSErr ErrFromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return dirNFErr;
        case EACCES:
        case EPERM:
        case EROFS: return permErr;
        case ENOMEM: return memFullErr;
        default: return ioErr;
    }
}

// Makes `path` and any missing parents (like mkdir -p).
OSErr MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return ErrFromErrno(errno);
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return ErrFromErrno(errno);
    return S_ISDIR(st.st_mode) ? noErr : dirNFErr;
}

}  // namespace

CARBON_API OSErr FSFindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef) return paramErr;
    if (OSErr failure = TakeFailure(findFolderFailure, findFolderPersistent)) return failure;
    if (vRefNum != kUserDomain || folderType != kApplicationSupportFolderType) return fnfErr;
    std::string path = DataFolder();
    if (path.empty()) return fnfErr;
    if (path.size() + 1 > sizeof foundRef->hidden) return paramErr;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || !createFolder) return fnfErr;
        if (OSErr made = MakeFolders(path)) return made;
    } else if (!S_ISDIR(st.st_mode)) {
        return dirNFErr;
    }
    std::memset(foundRef->hidden, 0, sizeof foundRef->hidden);
    std::memcpy(foundRef->hidden, path.c_str(), path.size() + 1);
    return noErr;
}

CARBON_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (!ref || !path) return paramErr;
    if (OSStatus failure = TakeFailure(makePathFailure, makePathPersistent)) return failure;
    size_t length = strnlen(reinterpret_cast<const char*>(ref->hidden), sizeof ref->hidden);
    if (length == 0 || length == sizeof ref->hidden) return paramErr;
    if (length + 1 > maxPathSize) return buffersTooSmall;
    std::memcpy(path, ref->hidden, length + 1);
    return noErr;
}

namespace macsim {

void FailFindFolder(int16_t err, bool persistent) {
    std::lock_guard<std::mutex> hold(failLock);
    findFolderFailure = err;
    findFolderPersistent = err != 0 && persistent;
}

std::string ApplicationSupportPath() { return DataFolder(); }

void FailMakePath(int32_t status, bool persistent) {
    std::lock_guard<std::mutex> hold(failLock);
    makePathFailure = status;
    makePathPersistent = status != 0 && persistent;
}

}  // namespace macsim

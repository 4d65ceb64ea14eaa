// Stand-in for the Carbon services the system calls (CoreServices): the tick
// clock, the Application Support folder, the memory manager and critical
// sections. Only these calls exist; nothing else of Carbon is offered.
#pragma once

#include <cstdint>

#include "CoreFoundation/CoreFoundation.h"

#define CARBON_API extern "C" __attribute__((visibility("default")))

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint8_t Boolean;
typedef uint8_t UInt8;
typedef uint32_t UInt32;
typedef char* Ptr;
typedef long Size;

// A reference to a file system object; the stand-in keeps a NUL-ended path in it.
struct FSRef {
    UInt8 hidden[1024];
};

enum : OSErr {
    noErr = 0,
    fnfErr = -43,
    memFullErr = -108,
    paramErr = -50,
    ioErr = -36,
    permErr = -54,
    dirNFErr = -120,
};
enum : OSStatus {
    buffersTooSmall = -8031,
};
enum : int16_t { kUserDomain = -32763 };
enum : OSType { kApplicationSupportFolderType = 0x61737570 /* 'asup' */ };
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };

// Sixtieths of a second since the system started, truncated to 32 bits.
CARBON_API UInt32 TickCount(void);

// Finds a special folder. The user domain's Application Support folder is the user's data
// folder ($XDG_DATA_HOME, else $HOME/.local/share), made when missing and createFolder is set.
CARBON_API OSErr FSFindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);
// Writes the NUL-ended path of `ref` into `path`; buffersTooSmall (writing nothing) when it does not fit.
CARBON_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// Memory manager blocks: null when memory cannot be had.
CARBON_API Ptr NewPtr(Size byteCount);
CARBON_API void DisposePtr(Ptr p);

// Critical sections (the stand-in counts their nesting; there is only one thread).
CARBON_API OSErr ThreadBeginCritical(void);
CARBON_API OSErr ThreadEndCritical(void);

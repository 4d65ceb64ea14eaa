// Stand-in for the CoreFoundation calls the system makes: format strings,
// localized bundle strings read from a bundle's "Localizable" strings table,
// and reading a string's UTF-16 units. Objects are reference counted.
#pragma once

#include <cstdint>

#define CF_API extern "C" __attribute__((visibility("default")))

typedef long CFIndex;
typedef uint16_t UniChar;
typedef uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFBundle* CFBundleRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFDictionary* CFDictionaryRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
enum : CFStringEncoding {
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF32LE = 0x1c000100,
};
// The Foundation string encoding that stands for `encoding` (UTF-8 and UTF-32 little-endian);
// 0x7fffffff (no such encoding) for any other.
CF_API unsigned long CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding);

// A string constant that lives for the process; CFRelease of it does nothing.
CF_API CFStringRef __CFStringMakeConstantString(const char* cString);
#define CFSTR(s) __CFStringMakeConstantString("" s "")

// Formats with printf directives (%d, %ld, %s, %@ for a CFStringRef).
CF_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                            CFStringRef format, ...);
CF_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cString,
                                             CFStringEncoding encoding);
CF_API CFIndex CFStringGetLength(CFStringRef s);
CF_API void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer);

// The value of `key` in the strings table `tableName` (default "Localizable") of `bundle`;
// when the table lacks the key, `value` itself (retained), or null when `value` is null.
CF_API CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                               CFStringRef tableName);

CF_API CFTypeRef CFRetain(CFTypeRef cf);
CF_API void CFRelease(CFTypeRef cf);

// Stand-in for the Foundation calls the system makes, as small C++ classes in
// place of the Objective-C ones: reference-counted objects with autorelease
// pools, strings made from C strings or from bytes in an encoding, a string's
// data in an encoding, and its length. A string holds UTF-16 units, as the
// real one does. Only these calls exist; a message to nil is the caller's to
// avoid (C++ has no nil receiver), so callers test for nil first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CoreFoundation/CoreFoundation.h"

#define NS_API __attribute__((visibility("default")))

typedef unsigned long NSUInteger;
typedef long NSInteger;
typedef NSUInteger NSStringEncoding;

constexpr std::nullptr_t nil = nullptr;

enum : NSStringEncoding {
    NSUTF8StringEncoding = 4,
    NSUTF32LittleEndianStringEncoding = 0x9c000100,
};

// The root of every object: one reference at creation (alloc or a class maker followed by
// autorelease), deleted when the last reference is released.
class NS_API NSObject {
public:
    NSObject* retain();
    void release();
    // Hands one reference to the innermost autorelease pool, which releases it when drained.
    NSObject* autorelease();
    NSUInteger retainCount() const;

protected:
    friend class NSString;
    NSObject();
    virtual ~NSObject();

private:
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    NSUInteger refs_ = 1;
    bool constant_ = false;  // lives for the process: retain, release and autorelease do nothing
};

// Immutable bytes.
class NS_API NSData : public NSObject {
public:
    // A new autoreleased copy of `length` bytes.
    static NSData* dataWithBytes(const void* bytes, NSUInteger length);
    NSUInteger length() const;
    const void* bytes() const;  // null when the length is 0

private:
    NSData() = default;
    std::vector<uint8_t> bytes_;
};

// An immutable string of UTF-16 units.
class NS_API NSString : public NSObject {
public:
    // A new autoreleased string of the bytes of `cString` up to its first zero byte, read in
    // `encoding` (UTF-8 or UTF-32 little-endian); nil when the bytes are not valid in it.
    static NSString* stringWithCString(const char* cString, NSStringEncoding encoding);
    // The process-long string of the UTF-8 literal `utf8` (what NSSTR gives); the same object
    // for the same literal. Not counted among live objects.
    static NSString* constantString(const char* utf8);
    // A new uninitialised string, owned by the caller; initialise it with initWithBytes.
    static NSString* alloc();
    // Sets the string from `length` bytes in `encoding` and answers it; when the bytes are not
    // valid in the encoding (or `length` is no whole number of its units) the string is released
    // and the answer is nil.
    NSString* initWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding);
    NSString* autorelease();
    NSString* retain();
    // The string's bytes in `encoding`, autoreleased; nil for an unknown encoding.
    NSData* dataUsingEncoding(NSStringEncoding encoding) const;
    NSUInteger length() const;  // UTF-16 units
    // The string as UTF-8, valid as long as the string lives.
    const char* UTF8String() const;

private:
    NSString() = default;
    std::u16string units_;
    mutable std::string utf8_;  // UTF8String's answer
};

// A constant string, as a string literal stands for one in the real language.
#define NSSTR(s) NSString::constantString("" s "")

// A pool of autoreleased references. Pools nest: autorelease goes to the innermost one, and
// with no pool of the caller's own, to the host's outermost pool, which the host drains after
// each message it sends.
class NS_API NSAutoreleasePool {
public:
    NSAutoreleasePool();
    ~NSAutoreleasePool();  // drains
    void drain();          // releases every reference handed to the pool so far

private:
    friend class NSObject;
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    std::vector<NSObject*> held_;  // one reference each, released at the drain
};

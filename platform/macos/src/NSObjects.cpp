// Foundation stand-in: reference counting, autorelease pools (the caller's own,
// nested, and the host's outermost one), NSData, and NSString over UTF-16 units
// with UTF-8 and UTF-32 little-endian conversions. Strings refuse bytes that are
// not valid in their encoding rather than replace them. Main thread only, as
// the real pools are; nothing here locks.
#include <cstring>
#include <map>

#include "AlertSim.h"
#include "Foundation/Foundation.h"
#include "Utf8.h"

namespace {

// Goes up in the NSObject constructor and down in the destructor. constantString takes its own
// strings back out, so LiveNSObjects counts just the objects whose references callers must
// balance.
uint64_t liveObjects = 0;
// A pool adds itself when built and takes itself out when destroyed; autorelease hands references
// to the last one.
std::vector<NSAutoreleasePool*> pools;   // the caller's pools, innermost last
// DrainAutoreleasePool releases these; a pool of the caller's never touches them.
std::vector<NSObject*> outermost;        // references autoreleased with no pool of the caller's

// Decodes `length` bytes in `encoding` into UTF-16 units; false when they are not valid.
bool Decode(const uint8_t* bytes, NSUInteger length, NSStringEncoding encoding, std::u16string& out) {
    // On failure `out` may still hold text: replaced characters after bad UTF-8, or the units
    // before a bad UTF-32 value. Callers must drop or overwrite it when the answer is false.
    out.clear();
    if (length > 0 && !bytes) return false;
    if (encoding == NSUTF8StringEncoding) {
        // FromUtf8 takes a 32-bit length, so a longer input would be cut by the cast below.
        if (length > static_cast<NSUInteger>(INT32_MAX)) return false;
        bool valid = false;
        // FromUtf8 replaces bad bytes and goes on, so just the flag tells them from a U+FFFD that
        // was really in the input.
        out = macsim::detail::FromUtf8(bytes, static_cast<int32_t>(length), &valid);
        return valid;
    }
    if (encoding == NSUTF32LittleEndianStringEncoding) {
        if (length % 4 != 0) return false;
        for (NSUInteger i = 0; i < length; i += 4) {
            // Built byte by byte, so neither the host's byte order nor alignment matters: 00 F6 01
            // 00 gives 0x1F600, stored as the units D83D DE00.
            uint32_t c = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                         static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
            // AppendUnits does not check its argument, so surrogates and values past the Unicode
            // range must stop here.
            if (c > 0x10FFFF || U_IS_SURROGATE(c)) return false;
            macsim::detail::AppendUnits(out, c);
        }
        return true;
    }
    return false;
}

// The code points of a string's units (a string never holds a lone surrogate).
std::vector<UChar32> CodePoints(const std::u16string& units) {
    std::vector<UChar32> out;
    int32_t n = static_cast<int32_t>(units.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        // Moves `i` past one unit, or past both units of a surrogate pair, so a pair becomes one
        // entry.
        U16_NEXT(units.data(), i, n, c);
        out.push_back(c);
    }
    return out;
}

}  // namespace

CF_API unsigned long CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding) {
    switch (encoding) {
        case kCFStringEncodingUTF8: return NSUTF8StringEncoding;
        case kCFStringEncodingUTF32LE: return NSUTF32LittleEndianStringEncoding;
        // Decode and dataUsingEncoding know no such encoding, so strings asked for with this value
        // come back nil.
        default: return 0x7fffffff;
    }
}

// ---- NSObject ---------------------------------------------------------------------------------
NSObject::NSObject() { ++liveObjects; }
NSObject::~NSObject() { --liveObjects; }

NSObject* NSObject::retain() {
    if (!constant_) ++refs_;
    return this;
}

void NSObject::release() {
    if (!constant_ && --refs_ == 0) delete this;
}

// Leaves the count alone: the caller's reference passes to the innermost pool, which releases it
// later. Autoreleasing twice queues two releases.
NSObject* NSObject::autorelease() {
    if (constant_) return this;
    if (pools.empty()) {
        outermost.push_back(this);
    } else {
        pools.back()->held_.push_back(this);
    }
    return this;
}

NSUInteger NSObject::retainCount() const { return refs_; }

// ---- NSAutoreleasePool ------------------------------------------------------------------------
NSAutoreleasePool::NSAutoreleasePool() { pools.push_back(this); }

NSAutoreleasePool::~NSAutoreleasePool() {
    // Drains while the pool is still registered, so that objects autoreleased by these releases
    // can land here and be taken by the same loop.
    drain();
    // Searches rather than popping the last entry, since pools may be destroyed out of order.
    for (auto it = pools.begin(); it != pools.end(); ++it) {
        if (*it == this) {
            pools.erase(it);
            break;
        }
    }
}

void NSAutoreleasePool::drain() {
    // Releasing may autorelease further objects into this pool: take them too.
    while (!held_.empty()) {
        std::vector<NSObject*> batch;
        // A release may push onto held_, which would invalidate an iteration over it; the swap
        // leaves held_ free to grow.
        batch.swap(held_);
        for (NSObject* o : batch) o->release();
    }
}

// ---- NSData -----------------------------------------------------------------------------------
NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length) {
    auto* d = new NSData;
    if (length > 0 && bytes) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        d->bytes_.assign(p, p + length);
    }
    d->autorelease();
    return d;
}

NSUInteger NSData::length() const { return bytes_.size(); }
const void* NSData::bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }

// ---- NSString ---------------------------------------------------------------------------------
NSString* NSString::stringWithCString(const char* cString, NSStringEncoding encoding) {
    if (!cString) return nil;
    NSString* s = alloc()->initWithBytes(cString, std::strlen(cString), encoding);
    // On nil, initWithBytes has already released the string, so nothing is left to autorelease.
    return s ? s->autorelease() : nil;
}

NSString* NSString::alloc() { return new NSString; }

NSString* NSString::constantString(const char* utf8) {
    // Never deleted, so constants stay valid until the process ends; equal texts share one object.
    static auto* constants = new std::map<std::string, NSString*>;
    std::string key = utf8 ? utf8 : "";
    auto it = constants->find(key);
    if (it != constants->end()) return it->second;
    auto* s = new NSString;
    if (!Decode(reinterpret_cast<const uint8_t*>(key.data()), key.size(), NSUTF8StringEncoding, s->units_))
        s->units_.assign(1, u'\uFFFD');
    s->constant_ = true;
    // Undoes the constructor's increment, so a constant does not look like a leaked object.
    --liveObjects;
    constants->emplace(key, s);
    return s;
}

NSString* NSString::initWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding) {
    if (!Decode(static_cast<const uint8_t*>(bytes), length, encoding, units_)) {
        // Gives up the reference from alloc, so after a failure the caller must use just the
        // returned nil and not its old pointer.
        release();
        return nil;
    }
    return this;
}

NSString* NSString::autorelease() { return static_cast<NSString*>(NSObject::autorelease()); }
NSString* NSString::retain() { return static_cast<NSString*>(NSObject::retain()); }

NSData* NSString::dataUsingEncoding(NSStringEncoding encoding) const {
    std::string bytes;
    if (encoding == NSUTF8StringEncoding) {
        bytes = macsim::detail::ToUtf8(units_);
    } else if (encoding == NSUTF32LittleEndianStringEncoding) {
        for (UChar32 c : CodePoints(units_)) {
            auto u = static_cast<uint32_t>(c);
            // Lowest byte first, the reverse of Decode: U+1F600 becomes 00 F6 01 00.
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
        }
    } else {
        return nil;
    }
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

NSUInteger NSString::length() const { return units_.size(); }

const char* NSString::UTF8String() const {
    // The text is kept in the object, so the pointer lasts until the next call on the same string
    // or the string's end.
    utf8_ = macsim::detail::ToUtf8(units_);
    return utf8_.c_str();
}

// ---- Controls ---------------------------------------------------------------------------------
namespace macsim {

void DrainAutoreleasePool() {
    while (!outermost.empty()) {
        std::vector<NSObject*> batch;
        batch.swap(outermost);
        for (NSObject* o : batch) o->release();
    }
}

uint64_t PendingAutoreleased() { return outermost.size(); }
uint64_t LiveNSObjects() { return liveObjects; }

}  // namespace macsim

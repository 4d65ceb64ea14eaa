// The Foundation stand-in: strings from C strings and from bytes in UTF-8 and
// UTF-32 little-endian, refusal of invalid bytes, data in an encoding, lengths
// in UTF-16 units, reference counts, autorelease pools and the host's draining.
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AlertSim.h"
#include "FMWrapper/FMSim.h"
#include "host/Host.h"

namespace {

// Writes each code point as four bytes, lowest first. The shifts work on the value and not on its
// memory, so the result is the same on any machine: U+1F600 gives 00 F6 01 00.
std::vector<uint8_t> Utf32(const std::u32string& s) {
    std::vector<uint8_t> out;
    for (char32_t c : s)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(c) >> (8 * k)) & 0xFF));
    return out;
}

TEST(FoundationTest, EncodingConversion) {
    EXPECT_EQ(CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingUTF32LE), NSUTF32LittleEndianStringEncoding);
    EXPECT_EQ(CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingUTF8), NSUTF8StringEncoding);
    // 4 is the number this constant has in Apple's own Foundation headers.
    EXPECT_EQ(NSUTF8StringEncoding, 4u);
}

TEST(FoundationTest, StringFromCString) {
    // stringWithCString hands out autoreleased strings. Without this pool they would wait in the
    // host's outermost one, where a later test expects to find exactly one pending object.
    NSAutoreleasePool pool;
    NSString* s = NSString::stringWithCString("caf\xC3\xA9 \xF0\x9F\x98\x80", NSUTF8StringEncoding);
    ASSERT_NE(s, nil);
    // c, a, f, U+00E9 and the space are one unit each, which makes five, and the emoji adds two.
    EXPECT_EQ(s->length(), 7u);  // the emoji is two UTF-16 units
    EXPECT_STREQ(s->UTF8String(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // C3 opens a two-byte sequence, and the string ends before its second byte.
    EXPECT_EQ(NSString::stringWithCString("bad \xC3", NSUTF8StringEncoding), nil);
    EXPECT_EQ(NSString::stringWithCString("\xED\xA0\x80", NSUTF8StringEncoding), nil);  // a surrogate
    EXPECT_EQ(NSString::stringWithCString(nullptr, NSUTF8StringEncoding), nil);
    // An empty string is a valid object of length 0; nil is kept for input that is refused.
    NSString* empty = NSString::stringWithCString("", NSUTF8StringEncoding);
    ASSERT_NE(empty, nil);
    EXPECT_EQ(empty->length(), 0u);
}

TEST(FoundationTest, StringFromUtf32Bytes) {
    NSAutoreleasePool pool;
    auto bytes = Utf32(U"ab\U0001F600");
    NSString* s = NSString::alloc()->initWithBytes(bytes.data(), bytes.size(), NSUTF32LittleEndianStringEncoding);
    ASSERT_NE(s, nil);
    // alloc and init leave the caller owning a reference, which is passed to the pool here. It
    // waits until after the nil check above.
    s->autorelease();
    EXPECT_EQ(s->length(), 4u);
    EXPECT_STREQ(s->UTF8String(), "ab\xF0\x9F\x98\x80");

    // Refused: a lone surrogate, a value past U+10FFFF, a length that is no whole number of units.
    std::vector<std::vector<uint8_t>> refused = {
        {0x00, 0xD8, 0x00, 0x00}, {0x00, 0x00, 0x11, 0x00}, {0x61, 0x00, 0x00}};
    for (const auto& b : refused) {
        SCOPED_TRACE(b.size());
        // Read anew for each case, so that one case cannot hide or cause a difference in the next.
        uint64_t before = macsim::LiveNSObjects();
        // alloc has already made an object when initWithBytes refuses the bytes. The caller gets
        // only nil and has nothing to release, so initWithBytes must do it.
        EXPECT_EQ(NSString::alloc()->initWithBytes(b.data(), b.size(), NSUTF32LittleEndianStringEncoding), nil);
        EXPECT_EQ(macsim::LiveNSObjects(), before);  // the refused string is released
    }
    // A null pointer is accepted as long as the length is 0.
    NSString* empty = NSString::alloc()->initWithBytes(nullptr, 0, NSUTF32LittleEndianStringEncoding);
    ASSERT_NE(empty, nil);
    EXPECT_EQ(empty->length(), 0u);
    // This string was never autoreleased, so the reference from alloc is given back by hand.
    empty->release();
}

TEST(FoundationTest, DataInAnEncoding) {
    NSAutoreleasePool pool;
    NSString* s = NSString::stringWithCString("a\xC3\xA9\xF0\x9F\x98\x80", NSUTF8StringEncoding);
    ASSERT_NE(s, nil);
    NSData* d = s->dataUsingEncoding(NSUTF32LittleEndianStringEncoding);
    ASSERT_NE(d, nil);
    auto expected = Utf32(U"a\u00E9\U0001F600");
    // Three code points make 12 bytes, with no byte order mark in front. The check must stop the
    // test on a mismatch, since memcmp below reads that many bytes from both sides.
    ASSERT_EQ(d->length(), expected.size());
    EXPECT_EQ(std::memcmp(d->bytes(), expected.data(), expected.size()), 0);
    NSData* u8 = s->dataUsingEncoding(NSUTF8StringEncoding);
    ASSERT_NE(u8, nil);
    EXPECT_EQ(std::string(static_cast<const char*>(u8->bytes()), u8->length()), "a\xC3\xA9\xF0\x9F\x98\x80");
    // An encoding number that is not supported answers nil instead of falling back to another
    // encoding.
    EXPECT_EQ(s->dataUsingEncoding(12345), nil);
}

TEST(FoundationTest, PoolsReleaseWhatIsAutoreleased) {
    uint64_t base = macsim::LiveNSObjects();
    NSString* kept = nullptr;
    {
        NSAutoreleasePool outer;
        NSString* a = NSString::stringWithCString("a", NSUTF8StringEncoding);
        // The pool holds one reference and retain adds a second, so this string outlives the outer
        // pool.
        kept = NSString::stringWithCString("kept", NSUTF8StringEncoding)->retain();
        {
            NSAutoreleasePool inner;
            NSString::stringWithCString("b", NSUTF8StringEncoding);
            // Alive here are "a", "kept" and "b"; the result of the last call was dropped, but the
            // inner pool still holds it.
            EXPECT_EQ(macsim::LiveNSObjects(), base + 3);
        }
        EXPECT_EQ(macsim::LiveNSObjects(), base + 2);  // the inner pool took only its own
        EXPECT_EQ(a->length(), 1u);
    }
    // "a" went with the outer pool. "kept" lost the pool's reference and has only the retained one
    // left.
    EXPECT_EQ(macsim::LiveNSObjects(), base + 1);
    EXPECT_EQ(kept->retainCount(), 1u);
    kept->release();
    EXPECT_EQ(macsim::LiveNSObjects(), base);

    // With no pool of the caller's own, the host's outermost pool holds the reference.
    NSString::stringWithCString("x", NSUTF8StringEncoding);
    // This is an absolute count, not one relative to a base, so it also needs the outermost pool
    // to be empty when the test begins.
    EXPECT_EQ(macsim::PendingAutoreleased(), 1u);
    macsim::DrainAutoreleasePool();
    EXPECT_EQ(macsim::PendingAutoreleased(), 0u);
    EXPECT_EQ(macsim::LiveNSObjects(), base);
}

}  // namespace

namespace {

TEST(FoundationTest, ConstantStringsLiveForTheProcess) {
    uint64_t base = macsim::LiveNSObjects();
    NSString* c = NSSTR("Information");
    EXPECT_EQ(c, NSSTR("Information"));
    EXPECT_STREQ(c->UTF8String(), "Information");
    // One retain stands against three releases, counting the one the pool makes when it is
    // drained. A counted string would be gone after this; the constant must still answer its
    // length below.
    c->retain();
    c->autorelease();
    c->release();
    c->release();
    macsim::DrainAutoreleasePool();
    EXPECT_EQ(c->length(), 11u);
    EXPECT_EQ(macsim::LiveNSObjects(), base);
}

}  // namespace

namespace {

TEST(FoundationTest, TheHostDrainsItsPoolOnceTheOutermostCallIsDone) {
    // Made before the base is read, so that objects the host itself keeps are part of the base.
    host::Host h;
    uint64_t base = macsim::LiveNSObjects();
    uint64_t pendingInside = 0;
    // The lambda writes to a local by reference, which works because Eval calls it while this test
    // is still running.
    fmsim::RegisterHostFunction(u"Twk_TestAutorelease", 0, 0,
                                [&](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t {
                                    NSString::stringWithCString("made", NSUTF8StringEncoding);
                                    // Read during the call, when the string must still be pending:
                                    // a function may go on using what it autoreleased until it
                                    // returns.
                                    pendingInside = macsim::PendingAutoreleased();
                                    return 0;
                                });
    h.Eval("Twk_TestAutorelease");
    EXPECT_EQ(pendingInside, 1u);
    // Nothing here drains by hand, so the pool can only have been emptied by Eval on its way out.
    EXPECT_EQ(macsim::PendingAutoreleased(), 0u);
    EXPECT_EQ(macsim::LiveNSObjects(), base);
}

}  // namespace

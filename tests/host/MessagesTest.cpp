// The messages of the stand-in host as the fixture bundle receives them, and the
// call record as the bundle reads it by byte offset.
#include <cstddef>

#include "FixtureBundle.h"
#include "core/ExternCallRecord.h"

using velcast_test::FixtureTest;

// The host's record and the one the bundle is built against agree field by field.
static_assert(sizeof(host::ExternCallRecord) >= sizeof(::ExternCallRecord));
static_assert(offsetof(host::ExternCallRecord, sdkVersion) == offsetof(::ExternCallRecord, sdkVersion));
static_assert(offsetof(host::ExternCallRecord, param2) == offsetof(::ExternCallRecord, param2));
static_assert(offsetof(host::ExternCallRecord, currentEnvCallback) == offsetof(::ExternCallRecord, currentEnvCallback));

TEST_F(FixtureTest, EveryMessageKindReachesTheBundle) {
    ASSERT_TRUE(host_.Init(53));
    EXPECT_EQ(host_.InitAnswer(), 53);
    ASSERT_TRUE(host_.Idle(0));
    ASSERT_TRUE(host_.Idle(4));
    ASSERT_TRUE(host_.Message(5, 9));
    ASSERT_TRUE(host_.Message(255));
    ASSERT_TRUE(host_.Shutdown());
    EXPECT_EQ(Log(), "i53,d0,d4,m5/9,m255/0,s,g200");
}

TEST_F(FixtureTest, InitSendsTheChosenVersion) {
    const std::pair<uint16_t, int64_t> cases[] = {{0, -1}, {49, -1}, {50, 53}, {255, 53}, {256, -1}, {65535, -1}};
    for (auto [version, answer] : cases) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(host_.Init(version));
        EXPECT_EQ(host_.InitAnswer(), answer);
    }
}

TEST_F(FixtureTest, RecordFieldsSitWhereTheBundleReadsThem) {
    ASSERT_TRUE(host_.Init(60));
    EXPECT_EQ(fmsim::ToUtf8(host_.GetString(201, 64)), "v=60 m=7 p1=201 p3=64 ref=1 start=1 env=1");
    EXPECT_EQ(host_.Record().messageCode, host::kGetStringMessage);
    EXPECT_EQ(host_.Record().param1, 201);
}

// The record is one block for the host's life: its callbacks and bundle reference are there
// before the first message and stay between messages.
TEST_F(FixtureTest, RecordStaysValidBetweenMessages) {
    host::ExternCallRecord* before = &host_.Record();
    // The 8-byte fields sit on 8-byte boundaries, so tests may bind them by reference.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&before->callResult) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&before->currentEnvCallback) % 8, 0u);
    const uint64_t bundleRef = before->bundleRef, start = before->startScriptCallback,
                   env = before->currentEnvCallback;
    EXPECT_NE(bundleRef, 0u);
    EXPECT_NE(start, 0u);
    EXPECT_NE(env, 0u);
    ASSERT_TRUE(host_.Init(53));
    ASSERT_TRUE(host_.Idle(1));
    EXPECT_EQ(&host_.Record(), before);
    const uint64_t bundleRefAfter = host_.Record().bundleRef;
    EXPECT_EQ(bundleRefAfter, bundleRef);
    EXPECT_EQ(host_.Record().messageCode, host::kIdleMessage);
}

TEST_F(FixtureTest, GetStringFillsABufferOfTheChosenSize) {
    EXPECT_EQ(host_.GetString(128), u"Fixture bundle");
    EXPECT_EQ(host_.GetString(129), u"Fixture \u00B6 two");
    EXPECT_EQ(host_.GetString(128, 4), u"Fix");
    std::vector<char16_t> small = host_.GetStringBuffer(128, 6, u'#');
    EXPECT_EQ(std::u16string(small.begin(), small.end()), std::u16string(u"Fixtu\0", 6));
    EXPECT_TRUE(host_.GetStringBuffer(128, 0).empty());
    // An id the bundle does not answer leaves the buffer as the host filled it.
    std::vector<char16_t> untouched = host_.GetStringBuffer(130, 8, u'x');
    EXPECT_EQ(std::u16string(untouched.begin(), untouched.end()), u"xxxxxxxx");
    EXPECT_EQ(host_.GetString(130, 8, u'x'), u"xxxxxxxx");
}

TEST_F(FixtureTest, FailureLeavingTheEntryPointIsCaughtAndReported) {
    const std::pair<uint8_t, const char*> cases[] = {
        {97, "FMExternCallProc raised std::bad_alloc"},
        {98, "FMExternCallProc raised int"},
        {99, "FMExternCallProc raised std::runtime_error: fixture failure"},
    };
    for (auto [code, error] : cases) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(host_.Message(code));
        EXPECT_EQ(host_.LastError(), error);
        EXPECT_TRUE(host_.Idle(0));
        EXPECT_EQ(host_.LastError(), "");
    }
    EXPECT_EQ(Log(), "m97,d0,m98,d0,m99,d0,g200");
}

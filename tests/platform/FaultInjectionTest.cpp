// The error record and fault injection: only the public C functions are counted,
// the Nth counted call fails once or from then on, and a failed call does nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"

namespace {

class FaultInjectionTest : public ::testing::Test {
protected:
    void TearDown() override { fmsim::ClearFaults(); }
};

TEST_F(FaultInjectionTest, ASuccessfulCallWritesCodeZeroAndKeepsTheVersion) {
    fmx::SdkError err{1, 7};
    fmx::Text* t = FM_Text_Constructor1(&err);
    EXPECT_EQ(err.version, 1u);
    EXPECT_EQ(err.code, 0u);
    FM_Text_Delete(t, &err);
    // A missing object is a generic failure, not a crash.
    EXPECT_EQ(FM_Text_GetSize(nullptr, &err), 0u);
    EXPECT_EQ(err.code, 2u);
}

TEST_F(FaultInjectionTest, TheNthCallFailsOnceWithTheChosenCode) {
    fmx::SdkError err{1, 0};
    fmx::Text* t = FM_Text_Constructor1(&err);
    fmsim::ResetCallCount();
    fmsim::FailCall(3, 1);
    uint32_t codes[4];
    for (uint32_t& code : codes) {
        err = {1, 0};
        FM_Text_GetSize(t, &err);
        code = err.code;
    }
    EXPECT_EQ(codes[0], 0u);
    EXPECT_EQ(codes[1], 0u);
    EXPECT_EQ(codes[2], 1u);
    EXPECT_EQ(codes[3], 0u);
    EXPECT_EQ(fmsim::CallCount(), 4u);
    EXPECT_EQ(fmsim::FaultsFired(), 1u);
    FM_Text_Delete(t, &err);
}

TEST_F(FaultInjectionTest, APersistentFaultFailsEveryCallUntilCleared) {
    fmx::SdkError err{1, 0};
    fmx::Text* t = FM_Text_Constructor1(&err);
    fmsim::FailCall(2, 2, true);
    std::vector<uint32_t> codes;
    for (int i = 0; i < 4; ++i) {
        err = {1, 0};
        FM_Text_GetSize(t, &err);
        codes.push_back(err.code);
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 2, 2, 2}));
    EXPECT_EQ(fmsim::FaultsFired(), 3u);
    fmsim::ClearFaults();
    err = {1, 0};
    FM_Text_GetSize(t, &err);
    EXPECT_EQ(err.code, 0u);
    EXPECT_EQ(fmsim::FaultsFired(), 0u);
    FM_Text_Delete(t, &err);
}

TEST_F(FaultInjectionTest, AFailedCallDoesNothingButWriteTheCode) {
    fmx::SdkError err{1, 0};
    fmx::Text* t = FM_Text_Constructor1(&err);
    FM_Text_Assign(t, "before", fmx::kEncoding_Native, &err);
    uint64_t live = fmsim::LiveObjects();

    fmsim::FailCall(1, 1);
    FM_Text_Assign(t, "after", fmx::kEncoding_Native, &err);
    EXPECT_EQ(err.code, 1u);
    EXPECT_EQ(fmsim::TextOf(t), u"before");

    fmsim::FailCall(1, 1);
    err = {1, 0};
    EXPECT_EQ(FM_Data_Constructor1(&err), nullptr);
    EXPECT_EQ(fmsim::LiveObjects(), live);

    fmx::QuadChar* id = FM_QuadChar_Constructor2('T', 'E', 'S', 'T', &err);
    fmsim::FailCall(1, 2);
    err = {1, 0};
    FM_ExprEnv_RegisterExternalFunction(id, 1, t, t, 0, 0, 0xFF00,
                                        [](int16_t, const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t {
                                            return 0;
                                        },
                                        &err);
    EXPECT_EQ(err.code, 2u);
    EXPECT_TRUE(fmsim::Functions().empty());
    EXPECT_TRUE(fmsim::RegistrationLog().empty());

    // Deleting fails too: the object stays alive and the caller still owns it.
    fmsim::FailCall(1, 2);
    err = {1, 0};
    FM_Text_Delete(t, &err);
    EXPECT_EQ(err.code, 2u);
    EXPECT_EQ(fmsim::TextOf(t), u"before");
    err = {1, 0};
    FM_Text_Delete(t, &err);
    FM_QuadChar_Delete(id, &err);
}

TEST_F(FaultInjectionTest, TheStandInsOwnHelpersAreNotCounted) {
    fmsim::ResetCallCount();
    fmx::Data* d = fmsim::NewNumberData("-1.5");
    fmx::Text* t = fmsim::NewText(u"x");
    fmx::ExprEnv* env = fmsim::NewEnv();
    fmsim::FillEnv(env, fmsim::EnvContext{});
    EXPECT_EQ(fmsim::ValueOf(d).text, u"-1.5");
    EXPECT_EQ(fmsim::TextOf(t), u"x");
    fmsim::Evaluate(env, u"1");
    fmsim::Functions();
    fmsim::DeleteData(d);
    fmsim::DeleteText(t);
    fmsim::DeleteEnv(env);
    EXPECT_EQ(fmsim::CallCount(), 0u);
}

// The system's number-to-text road: a number, a data value and a text, each
// deleted again. With call k failing for k = 1, 2, ... until a run completes
// without a fault, every run either succeeds or reports the injected code, and
// never leaves a host object behind.
std::optional<std::u16string> NumberToText(int32_t value, uint32_t& code) {
    fmx::SdkError err{1, 0};
    std::optional<std::u16string> out;
    fmx::FixPt* n = FM_FixPt_Constructor1(0, 16, &err);
    fmx::Data* d = err.code ? nullptr : FM_Data_Constructor1(&err);
    fmx::Text* t = err.code ? nullptr : FM_Text_Constructor1(&err);
    if (!err.code) FM_FixPt_AssignInt(n, value, &err);
    if (!err.code) FM_Data_SetAsNumber(d, n, fmx::numberType, &err);
    const fmx::Text* dataText = err.code ? nullptr : FM_Data_GetAsText(d, &err);
    if (!err.code) FM_Text_AppendText(t, dataText, 0, fmx::kTextAll, &err);
    if (!err.code) out = fmsim::TextOf(t);
    code = err.code;
    fmx::SdkError cleanup{1, 0};
    fmsim::ClearFaults();  // the clean-up is not under test
    FM_Text_Delete(t, &cleanup);
    FM_Data_Delete(d, &cleanup);
    FM_FixPt_Delete(n, &cleanup);
    return out;
}

TEST_F(FaultInjectionTest, SweepingTheFaultPointOverARoad) {
    uint64_t live = fmsim::LiveObjects();
    for (uint64_t k = 1; k < 100; ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        fmsim::FailCall(k, 1);
        uint32_t code = 0;
        auto out = NumberToText(-12, code);
        EXPECT_EQ(fmsim::LiveObjects(), live);
        if (!out) {
            EXPECT_EQ(code, 1u);
            continue;
        }
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(*out, u"-12");
        EXPECT_EQ(k, 8u) << "the road makes seven calls before its clean-up, each a fault point";
        return;
    }
    FAIL() << "the sweep never completed";
}

}  // namespace

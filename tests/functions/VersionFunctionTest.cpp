// The unregistered version function, called through its handler: the selector
// words (matched exactly), the bundle strings it reads, " Hello" after every
// answer to a parameter, the locale of its result, and its host failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "Values.h"
#include "core/ExternCallRecord.h"
#include "functions/Functions.h"
#include "host/Host.h"
#include "support/FaultSweep.h"
#include "support/VelcastTest.h"

namespace {

// Calls the version function directly, with no host object and no calculation. The function finds
// its bundle through a global pointer to a call record, so the fixture owns a record and a bundle,
// and points the global at them before each test. A test can swap in another bundle folder and
// then call again; the helper builds the parameters and returns the text, with the locale and the
// code on request.
class VersionFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { UseBundle(host::Host::DefaultBundlePath()); }
    void TearDown() override {
        // Faults are global state, so one left set by a failed test would reach the tests that
        // follow.
        fmsim::ClearFaults();
        // The record is a member of this fixture and dies with it, so the global must not keep its
        // address.
        gFMX_ExternCallPtr = nullptr;
        if (bundle_) macsim::ReleaseBundle(bundle_);
    }
    // Points the call record that the function reads at the bundle folder `path`.
    void UseBundle(const std::string& path) {
        // Lets a test switch bundles several times without leaking the one before.
        if (bundle_) macsim::ReleaseBundle(bundle_);
        std::string error;
        bundle_ = macsim::CreateBundle(path, &error);
        ASSERT_NE(bundle_, nullptr) << error;
        record_ = {};
        record_.bundleRef = bundle_;
        gFMX_ExternCallPtr = &record_;
    }
    // Calls the function with no parameter (nullptr) or one text parameter.
    std::u16string Call(const char16_t* selector, int32_t* locale = nullptr, int16_t* code = nullptr) {
        fmx::DataVect parameters;
        // A null selector gives an empty parameter list, while u"" gives one parameter holding
        // empty text; the function answers "Velcast" to the first and "Velcast Hello" to the
        // second.
        if (selector) {
            auto d = std::make_unique<fmx::Data>();
            fmsim::SetText(*d, selector);
            // Differs from the system locale of a new result, so the tests can tell whether the
            // result took its locale from the parameter.
            d->locale.type = fmx::kLocale_None;
            parameters.items.push_back(std::move(d));
        }
        fmx::ExprEnv environment;
        fmx::Data result;
        int16_t answer = Function_Version(0, environment, parameters, result);
        if (code) *code = answer;
        if (locale) *locale = result.locale.type;
        EXPECT_EQ(result.type, fmx::textType);
        return fmsim::GetText(result);
    }

    CFBundleRef bundle_ = nullptr;
    ExternCallRecord record_{};
};

TEST_F(VersionFunctionTest, SelectorWordsAreMatchedExactly) {
    int32_t locale = -1;
    int16_t code = -1;
    EXPECT_EQ(Call(nullptr, &locale, &code), u"Velcast");
    EXPECT_EQ(locale, fmx::kLocale_System);  // a new locale of type 1
    EXPECT_EQ(code, 0);

    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"Velcast Hello"},
        {u"long", u"Tarnwick Velcast 4.0 Hello"},
        {u"platform", u"Mac OS X Hello"},
        {u"short", u"Velcast Hello"},
        {u"autoupdate", u"04000001 Hello"},
        {u"Long", u" Hello"},
        {u"version", u" Hello"},
    };
    // "Long" differs from "long" by case alone and is already unknown. An unknown word gives an
    // empty answer, leaving just the suffix, and the code stays 0.
    for (const auto& [selector, answer] : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(selector));
        EXPECT_EQ(Call(selector, &locale, &code), answer);
        EXPECT_EQ(locale, fmx::kLocale_None);  // the parameter's own locale
        EXPECT_EQ(code, 0);
    }
}

TEST_F(VersionFunctionTest, ABundleStringOf255UnitsOrMoreReadsAsEmpty) {
    velcast_test::TempDir dir;
    auto write = [&](size_t units) {
        std::filesystem::path p = std::filesystem::path(dir.path()) / "Contents/Resources/Localizable.strings";
        std::filesystem::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the bundle is created from it.
        std::ofstream(p) << "\"String1\" = \"One\";\n\"String3\" = \"" << std::string(units, 'v') << "\";\n";
        UseBundle(dir.path());
    };
    // 254 units is the longest string read whole. One more is not cut down to 254 but gives an
    // empty text.
    write(254);
    EXPECT_EQ(Call(nullptr), std::u16string(254, u'v'));
    write(255);
    EXPECT_EQ(Call(nullptr), u"");
    EXPECT_EQ(Call(u"short"), u" Hello");
    // The long form takes its name from String1, so the oversized String3 does not affect it.
    EXPECT_EQ(Call(u"long"), u"One 4.0 Hello");
}

TEST_F(VersionFunctionTest, AHostFailurePassesOnAndLeavesNoHostObject) {
    const uint64_t faulted = velcast_test::SweepAgainstClean(
        "long version", [this] { return fmsim::ToUtf8(Call(u"long")); }, velcast_test::Codes::Allocation);
    // The lower bound keeps the test from passing on a sweep that made hardly a call fail.
    EXPECT_GT(faulted, 5u);
}

}  // namespace

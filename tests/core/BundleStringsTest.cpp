// The readers of the bundle's strings table: the fit rule and the buffer sizes of the
// get-string reader through the stand-in host, and the registration reader's guards
// on the system's own copy in this program.
#include "CustomBundle.h"
#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "core/EntryPoint.h"
#include "core/Registration.h"

namespace {

using velcast_test::CustomBundleTest;
using velcast_test::Entry;

class ShortStringsTest : public CustomBundleTest {
protected:
    std::string Strings() const override { return Entry(1, "12345678") + Entry(2, "123456789"); }
};

std::u16string Units(const std::vector<char16_t>& v) { return std::u16string(v.begin(), v.end()); }

// A string fits a buffer of n units when it has at most n - 2 units.
TEST_F(ShortStringsTest, GetStringCopiesOnlyWhatFits) {
    EXPECT_EQ(Units(host_.GetStringBuffer(128, 10, u'#')), std::u16string(u"12345678\0#", 10));
    EXPECT_EQ(Units(host_.GetStringBuffer(129, 10, u'#')), std::u16string(u"\0#########", 10));
    EXPECT_EQ(Units(host_.GetStringBuffer(129, 11, u'#')), std::u16string(u"123456789\0#", 11));
    // Size 1 leaves only the empty string; size 0 writes nothing at all.
    EXPECT_EQ(Units(host_.GetStringBuffer(128, 1, u'#')), std::u16string(u"\0", 1));
    EXPECT_TRUE(host_.GetStringBuffer(128, 0, u'#').empty());
}

TEST_F(ShortStringsTest, ReadersReleaseWhatTheyLookUp) {
    const uint64_t live = macsim::LiveCFObjects();
    host_.GetString(128);
    host_.GetString(129, 4);
    host_.GetString(128, 1);
    InitOk();  // registration reads 27 keys twice, none of them in this table
    EXPECT_EQ(macsim::LiveCFObjects(), live);
}

// The registration reader refuses a null buffer or one below 2 units before any lookup.
TEST(SubOSXLoadStringTest, GuardsItsBuffer) {
    fmx::unichar16 buffer[4] = {u'#', u'#', u'#', u'#'};
    ExternCallRecord record{};
    gFMX_ExternCallPtr = &record;  // no bundle: every lookup finds nothing
    EXPECT_EQ(Sub_OSXLoadString(101, nullptr, 1024), 0);
    EXPECT_EQ(Sub_OSXLoadString(101, buffer, 1), 0);
    EXPECT_EQ(Sub_OSXLoadString(101, buffer, 0), 0);
    EXPECT_EQ(Sub_OSXLoadString(101, buffer, -5), 0);
    EXPECT_EQ(Sub_OSXLoadString(101, buffer, 4), 0);  // missing: left as it was
    for (fmx::unichar16 u : buffer) EXPECT_EQ(u, u'#');
    ReadString(buffer, 4, 1);  // the get-string reader empties it first
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'#');
    ReadString(nullptr, 4, 1);
    gFMX_ExternCallPtr = nullptr;
}

TEST(SubOSXLoadStringTest, CopiesFromTheBundle) {
    velcast_test::TempDir dir;
    std::string path = velcast_test::MakeBundleWithStrings(dir.path(), Entry(101, "abc(d)"));
    CFBundleRef bundle = macsim::CreateBundle(path);
    ASSERT_NE(bundle, nullptr);
    ExternCallRecord record{};
    record.bundleRef = bundle;
    gFMX_ExternCallPtr = &record;
    fmx::unichar16 buffer[8] = {};
    EXPECT_EQ(Sub_OSXLoadString(101, buffer, 8), 6);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"abc(d)");
    fmx::unichar16 small[7] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(Sub_OSXLoadString(101, small, 7), 0);  // 6 units need 8
    EXPECT_EQ(small[0], u'#');
    gFMX_ExternCallPtr = nullptr;
    macsim::ReleaseBundle(bundle);
}

}  // namespace

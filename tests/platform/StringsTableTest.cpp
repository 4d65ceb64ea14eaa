// Bundle strings: keys made with "String%d" and "String%ld", looked up in the
// bundle's "Localizable" table; a missing key answers the very value object the
// caller gave; a malformed table is reported, never a crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CoreFoundation/CoreFoundation.h"
#include "MacSim.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a bundle folder of its own under root_ and removes it afterwards. CreateBundle
// already reads the table and fails on a malformed one, so a test calls WriteTable first, then
// CreateBundle, then Lookup.
class StringsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "strings-XXXXXX").string();
        // mkdtemp replaces the six X in place, so the string must be writable, and it is copied to
        // root_ only after the call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        // Made even when a test writes no table, because CreateBundle refuses a folder without
        // Contents.
        fs::create_directories(root_ + "/Contents/Resources");
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw for a file system error, so a failed
        // clean-up does not turn into a test failure.
        fs::remove_all(root_, ec);
    }
    void WriteTable(const std::string& text, const std::string& relative = "Localizable.strings") {
        fs::path p = fs::path(root_) / "Contents/Resources" / relative;
        // `relative` may lie in a folder of its own, such as en.lproj, which does not exist yet.
        fs::create_directories(p.parent_path());
        // Replaces an earlier table and keeps the bytes as given. The stream is a temporary,
        // closed at the end of this statement, so the file is complete before a bundle reads it.
        std::ofstream(p, std::ios::binary) << text;
    }
    // The string for `number` as the system reads it: key "String%ld", the key itself as the value.
    std::u16string Lookup(CFBundleRef bundle, long number, bool* missing = nullptr) {
        CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%ld"), number);
        // The key is passed twice, to look up and as the value to give back when there is no
        // entry.
        CFStringRef found = CFBundleCopyLocalizedString(bundle, key, key, CFSTR("Localizable"));
        // Compares pointers, not text. That is what tells an entry with an empty string from a
        // missing one, since Lookup returns an empty text for both.
        if (missing) *missing = found == key;
        std::u16string out;
        if (found && found != key) {
            // Lengths count UTF-16 units, so one char16_t for each unit is enough, and no zero
            // unit is added.
            out.resize(static_cast<size_t>(CFStringGetLength(found)));
            CFStringGetCharacters(found, CFRangeMake(0, CFStringGetLength(found)),
                                  reinterpret_cast<UniChar*>(out.data()));
        }
        // The copy call gives the caller a reference even when it answers the key itself. Both
        // releases are therefore needed: one for this reference and one for the reference from
        // creating the key.
        if (found) CFRelease(found);
        CFRelease(key);
        return out;
    }
    std::string root_;
};

TEST_F(StringsTableTest, KeysAreFoundAndMissingOnesAnswerTheGivenObject) {
    WriteTable(
        "/* Velcast strings */\n"
        "\"String1\" = \"Velcast \\\"1.0\\\"\";\n"
        "// a comment line\n"
        "\"String101\"   =   \"Twk_Velcast ( script ; file ) \\U00B6\";\n"
        "\"String2\" = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"; \"String3\" = \"\";\n");
    std::string error;
    CFBundleRef bundle = macsim::CreateBundle(root_, &error);
    ASSERT_NE(bundle, nullptr) << error;
    // Read after the bundle is made, so that strings the bundle keeps for itself are not taken for
    // leaks.
    uint64_t live = macsim::LiveCFObjects();
    bool missing = true;
    EXPECT_EQ(Lookup(bundle, 1, &missing), u"Velcast \"1.0\"");
    EXPECT_FALSE(missing);
    EXPECT_EQ(Lookup(bundle, 101), u"Twk_Velcast ( script ; file ) \u00B6");
    EXPECT_EQ(Lookup(bundle, 2), u"caf\u00E9 \U0001F600");
    // String3 and String127 both come back as empty text; only the flag tells them apart.
    EXPECT_EQ(Lookup(bundle, 3, &missing), u"");
    EXPECT_FALSE(missing) << "an empty string is still a string";
    EXPECT_EQ(Lookup(bundle, 127, &missing), u"");
    EXPECT_TRUE(missing);
    EXPECT_EQ(macsim::LiveCFObjects(), live) << "every string made was released";

    // The "%d" form makes the same key; without a value to give back, a missing key is null.
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%d"), 1);
    CFStringRef found = CFBundleCopyLocalizedString(bundle, key, nullptr, CFSTR("Localizable"));
    ASSERT_NE(found, nullptr);
    // "Velcast" has 7 units, the space 1, and 1.0 with its two quotation marks 5.
    EXPECT_EQ(CFStringGetLength(found), 13);
    CFRelease(found);
    CFRelease(key);
    key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%d"), 9);
    // Null stands for no entry and also, on the next line, for no such table. There is nothing to
    // release in either case.
    EXPECT_EQ(CFBundleCopyLocalizedString(bundle, key, nullptr, CFSTR("Localizable")), nullptr);
    EXPECT_EQ(CFBundleCopyLocalizedString(bundle, key, nullptr, CFSTR("NoSuchTable")), nullptr);
    CFRelease(key);
    macsim::ReleaseBundle(bundle);
}

TEST_F(StringsTableTest, LongStringsAreReadWhole) {
    // The reader itself has no limit; the system's buffers of 1024 units cut at 1022.
    const size_t lengths[] = {1022, 1023, 1024, 5000};
    std::string table;
    // Builds the entries String200 to String203, one for each length.
    for (size_t i = 0; i < 4; ++i)
        table += "\"String" + std::to_string(200 + i) + "\" = \"" + std::string(lengths[i], 'x') + "\";\n";
    WriteTable(table);
    CFBundleRef bundle = macsim::CreateBundle(root_);
    ASSERT_NE(bundle, nullptr);
    // Compares the whole text, so both a cut and an extra unit at the end would show.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Lookup(bundle, 200 + static_cast<long>(i)), std::u16string(lengths[i], u'x'));
    macsim::ReleaseBundle(bundle);
}

TEST_F(StringsTableTest, ATableInALanguageFolderIsFound) {
    WriteTable("\"String1\" = \"english\";", "en.lproj/Localizable.strings");
    WriteTable("\"String1\" = \"deutsch\";", "de.lproj/Localizable.strings");
    CFBundleRef bundle = macsim::CreateBundle(root_);
    ASSERT_NE(bundle, nullptr);
    // Both language folders hold the same key, so the reader has to choose, and English is
    // expected.
    EXPECT_EQ(Lookup(bundle, 1), u"english");
    macsim::ReleaseBundle(bundle);
}

TEST_F(StringsTableTest, ABundleWithoutATableAnswersMissing) {
    CFBundleRef bundle = macsim::CreateBundle(root_);
    ASSERT_NE(bundle, nullptr);
    // Starts as the opposite of the expected answer, so the check cannot pass on a value that
    // Lookup never set.
    bool missing = false;
    EXPECT_EQ(Lookup(bundle, 1, &missing), u"");
    EXPECT_TRUE(missing);
    macsim::ReleaseBundle(bundle);
    // And no bundle at all answers missing too.
    EXPECT_EQ(Lookup(nullptr, 1, &missing), u"");
    EXPECT_TRUE(missing);
    std::string error;
    // A missing table is allowed, as shown above, but a missing bundle folder is an error, and its
    // message names Contents.
    EXPECT_EQ(macsim::CreateBundle(root_ + "/nowhere", &error), nullptr);
    EXPECT_NE(error.find("Contents"), std::string::npos) << error;
}

TEST_F(StringsTableTest, MalformedTablesAreReportedWithTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"no semicolon", "\"String1\" = \"a\";\n\"String2\" = \"b\"\n", 3},
        {"no equals sign", "\"String1\" \"a\";", 1},
        {"unclosed string", "\n\"String1\" = \"a;\n", 2},
        {"unclosed string at the end", "\"String1\" = \"a\\", 1},
        {"unquoted key", "String1 = \"a\";", 1},
        {"comment without end", "\"String1\" = \"a\";\n/* open\n", 2},
        {"bad escape", "\"String1\" = \"\\U12\";", 1},
        {"not UTF-8", "\"String1\" = \"\xC3\x28\";", 1},
        {"a lone key", "\"String1\";", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTable(c.text);
        std::string error;
        EXPECT_EQ(macsim::CreateBundle(root_, &error), nullptr);
        EXPECT_NE(error.find("Localizable.strings:" + std::to_string(c.line) + ":"), std::string::npos) << error;
    }
    // Some cases fail after a good entry was already read, such as String1 in the first one, so a
    // refused table must also give back what it had made. The count is absolute and needs earlier
    // tests to have released everything.
    EXPECT_EQ(macsim::LiveCFObjects(), 0u);
}

TEST(CFStringTest, FormatsAndCharacters) {
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, "w\xC3\xB6rld", kCFStringEncodingUTF8);
    // The arguments are variadic and not converted to fit the format, so each must have the type
    // its specifier reads, such as the long -5L for %ld. 0.125 lies exactly between 0.12 and 0.13
    // and is expected as 0.12.
    CFStringRef s = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%s %@ %03d%% %ld %u %x %.2f"), "hi",
                                             name, 7, -5L, 4000000000u, 255u, 0.125);
    std::u16string expected = u"hi w\u00F6rld 007% -5 4000000000 ff 0.12";
    ASSERT_EQ(CFStringGetLength(s), static_cast<CFIndex>(expected.size()));
    std::u16string units(expected.size(), u'\0');
    CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), reinterpret_cast<UniChar*>(units.data()));
    EXPECT_EQ(units, expected);
    UniChar part[3] = {0, 0, 0};
    // Copies two units from position 3: after "hi " come w and U+00F6. The third element lies
    // outside the range and must stay 0.
    CFStringGetCharacters(s, CFRangeMake(3, 2), part);
    EXPECT_EQ(part[0], u'w');
    EXPECT_EQ(part[1], 0xF6);
    EXPECT_EQ(part[2], 0);
    EXPECT_EQ(CFSTR("same"), CFSTR("same")) << "constant strings are shared";
    CFRelease(CFSTR("same"));  // a constant outlives any release
    EXPECT_EQ(CFStringGetLength(CFSTR("same")), 4);
    // Only `name` and `s` count; the constants used above are left out.
    EXPECT_EQ(macsim::LiveCFObjects(), 2u);
    // The retain is undone by the first release, and the second gives up the reference from the
    // creation.
    CFRetain(name);
    CFRelease(name);
    CFRelease(name);
    CFRelease(s);
    EXPECT_EQ(macsim::LiveCFObjects(), 0u);
    // The byte FF occurs nowhere in valid UTF-8.
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "\xFF", kCFStringEncodingUTF8), nullptr);
}

}  // namespace

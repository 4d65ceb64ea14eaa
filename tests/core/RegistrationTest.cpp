// Registration of the calculation functions: the table as the host receives it, and
// names and prototypes read from the bundle's strings (shipped and made-up tables).
#include <map>
#include <string>

#include "CustomBundle.h"
#include "FMWrapper/FMSim.h"

namespace {

using velcast_test::BundleTest;
using velcast_test::CustomBundleTest;
using velcast_test::Entry;
using RegistrationTest = BundleTest;

// Keyed by id and limited to this plugin's own registrations. Two functions with the same id would
// fall into one entry, so a size of 27 in the tests means 27 different ids.
std::map<int16_t, fmsim::RegisteredFunction> KvxFunctions() {
    std::map<int16_t, fmsim::RegisteredFunction> out;
    for (const auto& f : fmsim::Functions())
        if (f.pluginId == "KVX4") out[f.id] = f;
    return out;
}

TEST_F(RegistrationTest, HostReceivesTheTableWithTheBundleNames) {
    // What the host must have stored for one function. The counts also decide the shape of the
    // prototype checked below: no parentheses when max is 0, braces only when min is less than
    // max.
    struct Row {
        int16_t id;
        const char16_t* name;
        int16_t min, max;
        uint32_t flags;
    };
    const Row rows[] = {
        {1, u"Twk_Velcast", 1, 4, 0xFF00},
        {2, u"twk_vc_Version", 1, 1, 0xFF01},
        {3, u"twk_vc_ToggleEnable", 1, 1, 0xFF01},
        {4, u"twk_vc_GetIdleMode", 0, 0, 0xFF00},
        {5, u"twk_vc_LastErrNum", 0, 0, 0xFF00},
        {6, u"twk_vc_LastErrText", 0, 0, 0xFF00},
        {7, u"twk_vc_SetTriggerEval", 1, 2, 0xFF01},
        {8, u"twk_vc_GetTriggerEval", 0, 1, 0xFF00},
        {9, u"twk_vc_SetAlarm", 1, 2, 0xFF00},
        {10, u"twk_vc_GetAlarm", 0, 1, 0xFF00},
        {11, u"twk_vc_SetIdleTimer", 1, 2, 0xFF00},
        {12, u"twk_vc_GetIdleTimer", 0, 1, 0xFF00},
        {13, u"twk_vc_GetCounter", 1, 1, 0xFF01},
        {14, u"twk_vc_GetSeconds", 0, 0, 0xFF01},
        {15, u"twk_vc_VersionAutoUpdate", 0, 0, 0xFF01},
        {16, u"twk_vc_SetWindowSizeChangeTrigger", 1, 4, 0xFF00},
        {17, u"twk_vc_SetWindowNameChangeTrigger", 1, 4, 0xFF00},
        {18, u"twk_vc_SetWindowMovedTrigger", 1, 4, 0xFF00},
        {19, u"twk_vc_SetListeningPort", 1, 1, 0xFF00},
        {20, u"twk_vc_SetWindowZoomedTrigger", 1, 4, 0xFF00},
        {21, u"twk_vc_SetTextRulerTrigger", 1, 4, 0xFF00},
        {22, u"twk_vc_SetStatusBarTrigger", 1, 4, 0xFF00},
        {23, u"twk_vc_SetLayoutViewTrigger", 1, 4, 0xFF00},
        {24, u"twk_vc_SetEventTrigger", 2, 5, 0xFF00},
        {25, u"twk_vc_GetEventTriggerData", 0, 1, 0xFF00},
        {26, u"twk_vc_ClearEventTriggerData", 0, 1, 0xFF00},
        {27, u"twk_vc_EnableTriggerLog", 1, 1, 0xFF00},
    };
    InitOk();
    auto functions = KvxFunctions();
    // An ASSERT, since the lookups by id that follow make sense only with a full table.
    ASSERT_EQ(functions.size(), 27u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // at() throws for an id that was not registered, where operator[] would quietly add an
        // empty function and blur the cause.
        const auto& f = functions.at(row.id);
        EXPECT_EQ(f.name, row.name);
        EXPECT_EQ(f.minParameters, row.min);
        EXPECT_EQ(f.maxParameters, row.max);
        EXPECT_EQ(f.flags, row.flags);
        EXPECT_NE(f.handler, nullptr);
        // The prototype starts with the name and, with parameters, goes on with "(" at once.
        ASSERT_EQ(f.prototype.compare(0, f.name.size(), f.name), 0);
        if (row.max == 0) {
            EXPECT_EQ(f.prototype, f.name);
        } else {
            // The index is the first unit after the name, so even a blank in between would fail,
            // because it would end up in the name the host shows.
            EXPECT_EQ(f.prototype[f.name.size()], u'(');
            // Optional parameters, and only they, stand in braces.
            EXPECT_EQ(f.prototype.find(u'{') != std::u16string::npos, row.min < row.max);
        }
    }
    // Function 1 takes 1 to 4 parameters: one stands plain and the other three inside the braces.
    EXPECT_EQ(functions.at(1).prototype, u"Twk_Velcast( scriptName {; fileName ; scriptParameter ; scriptControl } )");
}

// Replaces the bundle's strings by a table made to reach the edges of the name reader. The
// function with id n reads its prototype from string 100 + n, so entry 107 belongs to function 7.
class OddStringsTest : public CustomBundleTest {
protected:
    std::string Strings() const override {
        std::string s = Entry(1, "Odd strings") + Entry(101, "Twk_Velcast (script)") + Entry(102, "NoParenthesis") +
                        Entry(103, "a(b(c)") + Entry(104, "(leading)");
        // 1022 units fit into the reader's 1024-unit buffer, 1023 do not.
        s += Entry(105, "Fits(" + std::string(1022 - 6, 'x') + ")");
        // The entry before has 6 fixed units, "Fits(" and ")", plus 1016 letters: 1022. This one
        // has 9 plus 1014: 1023, one more than fits.
        s += Entry(106, "TooLong(" + std::string(1023 - 9, 'y') + ")");
        // Outside the Basic Multilingual Plane: two units per character.
        s += Entry(107, "Wide\xF0\x9F\x98\x80(p)");
        // The remaining functions get plain names, so only the entries above are odd. Function 27
        // reads string 127, "f27".
        for (int id = 8; id <= 27; ++id) s += Entry(100 + id, std::string("f").append(std::to_string(id)));
        return s;
    }
};

TEST_F(OddStringsTest, NameIsTheTextBeforeTheFirstParenthesis) {
    InitOk();
    auto functions = KvxFunctions();
    ASSERT_EQ(functions.size(), 27u);
    EXPECT_EQ(functions.at(1).name, u"Twk_Velcast ");  // the blank before "(" stays
    EXPECT_EQ(functions.at(1).prototype, u"Twk_Velcast (script)");
    EXPECT_EQ(functions.at(2).name, u"NoParenthesis");
    EXPECT_EQ(functions.at(2).prototype, u"NoParenthesis");
    // With two parentheses the first one decides: "a(b(c)" gives "a", not "a(b".
    EXPECT_EQ(functions.at(3).name, u"a");
    // A parenthesis at the very start leaves no name, yet the prototype is kept whole and the
    // function is still registered.
    EXPECT_EQ(functions.at(4).name, u"");
    EXPECT_EQ(functions.at(4).prototype, u"(leading)");
    EXPECT_EQ(functions.at(5).name, u"Fits");
    EXPECT_EQ(functions.at(5).prototype.size(), 1022u);
    // A string too long for the buffer is not cut but dropped: name and prototype are both empty,
    // and the function still counts among the 27.
    EXPECT_EQ(functions.at(6).name, u"");
    EXPECT_EQ(functions.at(6).prototype, u"");
    // The parenthesis is found by units: four letters and a surrogate pair put it at index 6, and
    // the pair stays whole.
    EXPECT_EQ(functions.at(7).name, u"Wide\U0001F600");
    EXPECT_EQ(functions.at(27).name, u"f27");
}

class MissingStringsTest : public CustomBundleTest {
protected:
    // Entry 3 is a string outside the prototypes, which start at 101, so it names no function.
    // Only function 27 finds its text, in string 127.
    std::string Strings() const override { return Entry(3, "only three") + Entry(127, "twk_vc_EnableTriggerLog( x )"); }
};

// Missing strings register with an empty name and prototype; the host's answer decides.
TEST_F(MissingStringsTest, MissingStringsGiveEmptyNames) {
    InitOk();
    auto functions = KvxFunctions();
    ASSERT_EQ(functions.size(), 27u);
    EXPECT_EQ(functions.at(1).name, u"");
    EXPECT_EQ(functions.at(1).prototype, u"");
    EXPECT_EQ(functions.at(27).name, u"twk_vc_EnableTriggerLog");
    // Get-string 128 with no "String1" answers the empty string.
    std::vector<char16_t> buffer = host_.GetStringBuffer(128, 4, u'#');
    // The buffer was filled with "#" beforehand: only the terminator is written and the other
    // three units stay untouched. The expected string needs its length of 4 because it begins with
    // a zero.
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), std::u16string(u"\0###", 4));
}

}  // namespace

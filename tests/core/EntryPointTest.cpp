// The host entry point through the stand-in host: the version test, the initialise
// sequence and its failures, shutdown, the get-string answers and the messages that
// do nothing.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/FaultSweep.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::BundleTest;
using EntryPointTest = BundleTest;

int KvxFunctionCount() {
    int n = 0;
    for (const auto& f : fmsim::Functions()) n += f.pluginId == "KVX4";
    return n;
}

std::string EventsText() {
    std::string s;
    for (const auto& e : fmsim::RegistrationLog()) {
        if (e.pluginId != "KVX4") continue;
        s.append(e.registered ? "r" : "u").append(std::to_string(e.id)).append(e.registered && e.answer ? "!" : "");
        s += " ";
    }
    return s;
}

std::string UnregisterAll() {
    std::string s;
    for (int id = 31; id >= 1; --id) s.append("u").append(std::to_string(id)).append(" ");
    return s;
}

// The shared object offers the host its entry point and nothing of its inside.
TEST(BundleExportsTest, OnlyTheEntryPointIsExported) {
    std::string binary = host::Host::DefaultBundlePath() + "/Contents/MacOS/Velcast";
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "FMExternCallProc"), nullptr);
    for (const char* inside : {"gVars", "gFMX_ExternCallPtr", "gPlugInInitialized", "_Z7Startupv",
                               "_Z25RegisterExternalFunctionsv", "_Z8SetErroriPKc"}) {
        SCOPED_TRACE(inside);
        EXPECT_EQ(dlsym(handle, inside), nullptr);
    }
    dlclose(handle);
}

// `prefix` extended by folders of at most 200 bytes to exactly `length` bytes.
std::string PathOfLength(std::string path, size_t length) {
    while (path.size() < length) {
        size_t remaining = length - path.size();
        size_t chunk = std::min<size_t>(200, remaining - 1);
        if (remaining - chunk - 1 == 1) --chunk;
        path.append("/").append(chunk, 'd');
    }
    return path;
}

TEST_F(EntryPointTest, VersionOutsideRangeAnswersMinusOneAndChangesNothing) {
    const std::pair<uint16_t, int64_t> cases[] = {{49, -1}, {256, -1}, {0, -1}, {50, 53}, {255, 53}};
    for (auto [version, answer] : cases) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(host_.Load(BundlePath()));  // a fresh bundle for every case
        fmsim::ClearRegistrationLog();
        ASSERT_TRUE(host_.Init(version)) << host_.LastError();
        EXPECT_EQ(host_.InitAnswer(), answer);
        EXPECT_EQ(KvxFunctionCount(), answer == 53 ? 27 : 0);
        if (answer == -1) {
            EXPECT_EQ(EventsText(), "");
            // Not initialised: the switches are not even registered, nothing was made on disk.
            EXPECT_FALSE(std::filesystem::exists(data_.path() + "/Tarnwick"));
        }
        ASSERT_TRUE(host_.Shutdown());
    }
}

TEST_F(EntryPointTest, SuccessfulInitialiseRegistersAllAndMakesPrivateFolders) {
    InitOk();
    EXPECT_EQ(KvxFunctionCount(), 27);
    for (const char* folder : {"/Tarnwick", "/Tarnwick/Velcast"}) {
        struct stat st {};
        ASSERT_EQ(stat((data_.path() + folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // A second initialise goes through again.
    InitOk();
    EXPECT_EQ(KvxFunctionCount(), 27);
}

TEST_F(EntryPointTest, ExistingFoldersAreUsedAsTheyAre) {
    std::filesystem::create_directories(data_.path() + "/Tarnwick/Velcast");
    chmod((data_.path() + "/Tarnwick").c_str(), 0755);
    InitOk();
    struct stat st {};
    ASSERT_EQ(stat((data_.path() + "/Tarnwick").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(EntryPointTest, RefusedRegistrationRollsBackAndAnswersMinusTwo) {
    struct Case {
        int16_t refused;
        const char* events;
    };
    const Case cases[] = {
        {5, "r1 r2 r3 r4 r5! u4 u3 u2 u1 "},
        {1, "r1! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ASSERT_TRUE(host_.Load(BundlePath()));
        fmsim::AllowAllRegistrations();
        fmsim::RefuseRegistration(c.refused);
        fmsim::ClearRegistrationLog();
        ASSERT_TRUE(host_.Init(53)) << host_.LastError();
        EXPECT_EQ(host_.InitAnswer(), -2);
        EXPECT_EQ(EventsText(), c.events);
        EXPECT_EQ(KvxFunctionCount(), 0);
        // Not initialised: the trigger database folders were never made.
        EXPECT_FALSE(std::filesystem::exists(data_.path() + "/Tarnwick"));
        // Shutdown after the refusal still unregisters 31 down to 1.
        fmsim::ClearRegistrationLog();
        ASSERT_TRUE(host_.Shutdown());
        EXPECT_EQ(EventsText(), UnregisterAll());
    }
    fmsim::AllowAllRegistrations();
}

TEST_F(EntryPointTest, ShutdownUnregistersThirtyOneDownToOne) {
    InitOk();
    fmsim::ClearRegistrationLog();
    ASSERT_TRUE(host_.Shutdown());
    EXPECT_EQ(EventsText(), UnregisterAll());
    EXPECT_EQ(KvxFunctionCount(), 0);
    // Shutdown before any initialise (and a second one) does the same and nothing else.
    fmsim::ClearRegistrationLog();
    ASSERT_TRUE(host_.Shutdown());
    EXPECT_EQ(EventsText(), UnregisterAll());
}

// Where the trigger database path cannot be built, nothing is written past the buffer and
// the initialise answers -2; the functions stay registered as after any later failure.
TEST_F(EntryPointTest, UnbuildableDatabasePathAnswersMinusTwo) {
    std::string base = data_.path();
    // Room for the data folder's path but not for the three parts and the NUL.
    const size_t parts = std::string("/Tarnwick/Velcast/Velcast.sqliteDB").size();
    base = PathOfLength(base, 1024 - parts);
    struct Case {
        const char* what;
        std::string home;
        int16_t findError;
        int32_t pathError;
    };
    const Case cases[] = {
        {"path too long", base, 0, 0},
        {"no folder", data_.path(), -43, 0},
        {"no path", data_.path(), 0, -8031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host_.Load(BundlePath()));
        setenv("XDG_DATA_HOME", c.home.c_str(), 1);
        macsim::FailFindFolder(c.findError);
        macsim::FailMakePath(c.pathError);
        ASSERT_TRUE(host_.Init(53)) << host_.LastError();
        EXPECT_EQ(host_.InitAnswer(), -2);
        EXPECT_EQ(KvxFunctionCount(), 27);
        EXPECT_FALSE(std::filesystem::exists(c.home + "/Tarnwick"));
        macsim::FailFindFolder(0);
        macsim::FailMakePath(0);
        ASSERT_TRUE(host_.Shutdown());
    }
    // The longest path that fits is built (whether SQLite can open a file that deep is its own
    // matter).
    std::string fits = PathOfLength(data_.path(), 1023 - parts);
    ASSERT_TRUE(host_.Load(BundlePath()));
    setenv("XDG_DATA_HOME", fits.c_str(), 1);
    ASSERT_TRUE(host_.Init(53)) << host_.LastError();
    EXPECT_TRUE(std::filesystem::is_directory(fits + "/Tarnwick/Velcast"));
}

// A host failure anywhere in the initialise leaves the entry point without an answer;
// every object made on the way is deleted again (fault point swept until init succeeds).
TEST_F(EntryPointTest, HostFailureDuringInitialiseLeavesWithoutAnswer) {
    velcast_test::RunSweep({
        .name = "initialise",
        .operation = [&] { return velcast_test::InitialiseOutcome(host_); },
        // Only the failed delete of a temporary passes unraised; that object stays.
        .allowed = [](const velcast_test::Outcome& r) { return r.value == "53"; },
        .invariant =
            [&] {
                ASSERT_TRUE(host_.Shutdown());
                ASSERT_TRUE(host_.Load(BundlePath()));
            },
        .keptBlocks = 4,  // each load's two lists, the trigger database's entry and its node
    });
}

// Idle messages reach a handler only while initialised: level 0 the safe one, 4 the unsafe
// one, every other level the semi-safe one. The handlers' pass counters show which ran.
TEST_F(EntryPointTest, IdleMessagesReachTheirHandlerOnlyWhileInitialised) {
    uint32_t now = 1000;
    macsim::SetTickClock([&] { return now; });
    auto counters = [&] {
        std::string s;
        for (const char* h : {"safeidle", "semisafeidle", "unsafeidle"})
            s += fmsim::ToUtf8(host_.Eval(std::string("twk_vc_GetCounter ( \"") + h + "\" )").value.text) + " ";
        return s;
    };
    // Each idle message comes after the one-second idle timers have run out.
    auto idle = [&](uint8_t level) {
        now += 61;
        ASSERT_TRUE(host_.Idle(level)) << host_.LastError();
    };
    for (uint8_t level : {0, 1, 4}) idle(level);  // before any initialise
    // An initialise that fails after registration leaves the functions callable, not initialised.
    macsim::FailFindFolder(-43);
    ASSERT_TRUE(host_.Init(53));
    ASSERT_EQ(host_.InitAnswer(), -2);
    macsim::FailFindFolder(0);
    for (uint8_t level : {0, 1, 4}) idle(level);
    EXPECT_EQ(counters(), "0 0 0 ");

    InitOk();
    idle(0);
    EXPECT_EQ(counters(), "1 0 0 ");
    EXPECT_EQ(host_.Eval("twk_vc_GetIdleMode").value.text, u"safeIdle");
    idle(4);
    EXPECT_EQ(counters(), "1 0 1 ");
    for (uint8_t level : {1, 2, 3, 5, 255}) idle(level);
    EXPECT_EQ(counters(), "1 5 1 ");
    EXPECT_EQ(host_.Eval("twk_vc_GetIdleMode").value.text, u"semiSafeIdle");

    ASSERT_TRUE(host_.Shutdown());
    for (uint8_t level : {0, 1, 4}) idle(level);
    InitOk();
    EXPECT_EQ(counters(), "1 5 1 ");  // nothing ran while shut down; nothing was reset
    macsim::SetTickClock({});
}

TEST_F(EntryPointTest, OptionsStringAnsweredBeforeInitialise) {
    std::vector<char16_t> buffer = host_.GetStringBuffer(131, 16, u'#');
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), std::u16string(u"KVX41nnYYnn\0####", 16));
    // Exactly 12 units is enough; fewer leaves the buffer as it was.
    buffer = host_.GetStringBuffer(131, 12, u'#');
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), std::u16string(u"KVX41nnYYnn\0", 12));
    buffer = host_.GetStringBuffer(131, 11, u'#');
    EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), u"###########");
}

TEST_F(EntryPointTest, GetStringAnswersTheDescriptiveStrings) {
    EXPECT_EQ(host_.GetString(128), u"Tarnwick Velcast");
    EXPECT_FALSE(host_.GetString(129).empty());
    for (uint8_t id : {0, 127, 130, 132, 255}) {
        SCOPED_TRACE(int(id));
        EXPECT_EQ(host_.GetString(id, 8, u'x'), u"xxxxxxxx");
    }
}

TEST_F(EntryPointTest, OtherMessageCodesDoNothing) {
    fmsim::ClearRegistrationLog();
    for (int code : {2, 3, 5, 6, 8, 100, 255}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(host_.Message(static_cast<uint8_t>(code), 131)) << host_.LastError();
        const uint64_t result = host_.Record().callResult;  // packed: copied out before comparing
        EXPECT_EQ(result, 0u);
    }
    EXPECT_EQ(EventsText(), "");
    EXPECT_FALSE(std::filesystem::exists(data_.path() + "/Tarnwick"));
    InitOk();
    for (int code : {2, 3, 5, 6, 8, 100, 255}) ASSERT_TRUE(host_.Message(static_cast<uint8_t>(code)));
    EXPECT_EQ(KvxFunctionCount(), 27);
}

}  // namespace

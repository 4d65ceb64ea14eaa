// Loading and unloading a bundle folder with the stand-in host.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "FixtureBundle.h"

namespace fs = std::filesystem;
using velcast_test::FixtureTest;
using velcast_test::TempDir;

// Takes a bundle folder through load, use and unload, then tries folders that must be refused. A
// failed operation returns false and leaves a readable error, which the tests compare whole or in
// part. The fixture bundle's message log serves as a probe for its module state: after a real
// unload and a reload it must start empty.
TEST_F(FixtureTest, LoadsAndUnloads) {
    EXPECT_TRUE(host_.Loaded());
    host_.Unload();
    EXPECT_FALSE(host_.Loaded());
    EXPECT_FALSE(host_.Init(53));
    EXPECT_EQ(host_.LastError(), "no bundle is loaded");
    host_.Unload();  // a second unload does nothing
}

// After dlclose the bundle's module state is gone: a reload starts from a fresh log.
TEST_F(FixtureTest, ReloadStartsWithFreshModuleState) {
    ASSERT_TRUE(host_.Init(53));
    ASSERT_TRUE(host_.Idle(0));
    EXPECT_EQ(Log(), "i53,d0,g200");
    ASSERT_TRUE(host_.Shutdown());
    host_.Unload();
    std::string binary = host::Host::FixtureBundlePath() + "/Contents/MacOS/Fixture";
    // With RTLD_NOLOAD, dlopen gives a handle only if the library is still in memory, so null
    // proves that it was unmapped. Were it still mapped, the reload would find the old log.
    EXPECT_EQ(dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the bundle stayed mapped";
    std::string error;
    // The added slash checks that a path ending in one is accepted too.
    ASSERT_TRUE(host_.Load(host::Host::FixtureBundlePath() + "/", &error)) << error;
    EXPECT_EQ(Log(), "g200");
}

TEST(HostLoader, RefusesWhatIsNoBundle) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Builds the folder skeleton without a binary. The files added below show the naming rule: the
    // binary carries the folder's name without ".fmplugin".
    auto makeBundle = [&](const std::string& name) {
        fs::create_directories(dir.path() + "/" + name + ".fmplugin/Contents/MacOS");
        fs::create_directories(dir.path() + "/" + name + ".fmplugin/Contents/Resources");
        return dir.path() + "/" + name + ".fmplugin";
    };
    std::string empty = makeBundle("Empty");
    std::string garbage = makeBundle("Garbage");
    std::ofstream(garbage + "/Contents/MacOS/Garbage") << "not a shared object";
    std::string noEntry = makeBundle("NoEntry");
    // A real shared library, so loading it succeeds and the search for the entry point is what
    // fails.
    fs::create_symlink(VELCAST_BINARY_DIR "/platform/fmwrapper/libFMWrapper.so", noEntry + "/Contents/MacOS/NoEntry");

    std::string malformed = makeBundle("Malformed");
    // Links the working fixture binary, so that the broken strings file written next is the one
    // thing wrong with this bundle.
    fs::create_symlink(host::Host::FixtureBundlePath() + "/Contents/MacOS/Fixture",
                       malformed + "/Contents/MacOS/Malformed");
    std::ofstream(malformed + "/Contents/Resources/Localizable.strings") << "\"String1\" = unquoted;\n";

    struct Case {
        std::string path;
        std::string error;  // expected part of the error
    };
    const Case cases[] = {
        {dir.path() + "/Missing.fmplugin", "no bundle folder"},
        {empty, "the bundle has no"},
        {garbage, "cannot load"},
        {noEntry, "has no FMExternCallProc"},
        {malformed, "cannot read the bundle's resources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new host for each case keeps the state of one failed load out of the next.
        host::Host h;
        std::string error;
        EXPECT_FALSE(h.Load(c.path, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(h.Loaded());
    }
}

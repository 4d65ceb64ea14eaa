// The Carbon services: the tick clock and its wrap, the Application Support folder
// (the XDG data folder, made when missing) and its failures, memory blocks and
// critical sections.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Carbon/Carbon.h"
#include "MacSim.h"

namespace {

namespace fs = std::filesystem;

TEST(TickCountTest, CountsSixtiethsAndWrapsAt32Bits) {
    // Unsigned subtraction gives the right distance even if the counter wraps between the two
    // reads; 60 ticks are one second.
    UInt32 a = TickCount();
    UInt32 b = TickCount();
    EXPECT_LE(b - a, 60u) << "two reads in a row are close";
    // Starts two steps below the wrap, so four reads give 0xFFFFFFFE, 0xFFFFFFFF, 0 and 1.
    uint32_t fake = 0xFFFFFFFEu;
    macsim::SetTickClock([&] { return fake++; });
    EXPECT_EQ(TickCount(), 0xFFFFFFFEu);
    EXPECT_EQ(TickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(TickCount(), 0u);
    EXPECT_EQ(TickCount(), 1u);
    // The lambda refers to the local counter, so the real clock must be put back before this test
    // returns.
    macsim::SetTickClock(nullptr);
    UInt32 c = TickCount();
    EXPECT_LE(c - b, 600u) << "the real clock is back";
}

// Gives each test a fresh temporary folder to use as the data folder or home. Tests set the
// environment variables they depend on themselves, since TearDown does not restore them.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "folders-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and root_ can only
        // be taken from it afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // Zero cancels an injected failure, so a persistent one cannot reach the next test even
        // when an assertion ended this one early.
        macsim::FailFindFolder(0);
        macsim::FailMakePath(0);
        // With an error_code the file system calls report trouble through it and do not throw out
        // of TearDown.
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    // The path that FSFindFolder and FSRefMakePath answer, or the failing code.
    std::string Find(OSErr* err = nullptr, Boolean create = kCreateFolder) {
        FSRef ref;
        OSErr e = FSFindFolder(kUserDomain, kApplicationSupportFolderType, create, &ref);
        if (err) *err = e;
        // The reference is only read after noErr; otherwise the caller gets an empty string and
        // finds the reason in err.
        if (e != noErr) return {};
        UInt8 path[1024];
        EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
        return reinterpret_cast<char*>(path);
    }
    std::string root_;
};

TEST_F(FolderTest, TheDataFolderIsMadeWhenMissing) {
    std::string data = root_ + "/deep/data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    OSErr err = 1;
    // This has to come before the creating call, while the folder is still missing. The creating
    // call then makes both absent levels, "deep" and "data".
    EXPECT_EQ(Find(&err, kDontCreateFolder), "");
    EXPECT_EQ(err, fnfErr) << "not made unless asked";
    EXPECT_EQ(Find(&err), data);
    EXPECT_EQ(err, noErr);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(Find(), data) << "found again once it exists";
}

TEST_F(FolderTest, WithoutXdgDataHomeItIsUnderHome) {
    unsetenv("XDG_DATA_HOME");
    // HOME points into the temporary folder, so the fallback path is created there and not in the
    // real home.
    setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(Find(), root_ + "/.local/share");
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(Find(), root_ + "/.local/share") << "an empty value counts as unset";
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(Find(), root_ + "/.local/share") << "a relative value is ignored";
    EXPECT_TRUE(fs::is_directory(root_ + "/.local/share"));
}

TEST_F(FolderTest, FailuresAreReportedAsCodes) {
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    FSRef ref;
    // A folder type other than Application Support is not found, even when creation is asked for.
    EXPECT_EQ(FSFindFolder(kUserDomain, 0x70726566 /* 'pref' */, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, nullptr), paramErr);

    // A data folder that cannot be made.
    std::string blocked = root_ + "/locked";
    fs::create_directories(blocked);
    // Without write permission on the parent, making "data" inside it is denied.
    fs::permissions(blocked, fs::perms::owner_read | fs::perms::owner_exec);
    setenv("XDG_DATA_HOME", (blocked + "/data").c_str(), 1);
    OSErr err = noErr;
    Find(&err);
    // Root is not held back by permission bits, so the code is only checked for other users.
    if (geteuid() != 0) {
        EXPECT_EQ(err, permErr);
    }
    // A data folder that is a file.
    std::string file = root_ + "/file";
    std::fclose(std::fopen(file.c_str(), "w"));
    // The path exists but is a regular file, which gives a different code from a folder that
    // cannot be made.
    setenv("XDG_DATA_HOME", file.c_str(), 1);
    Find(&err);
    EXPECT_EQ(err, dirNFErr);

    // A buffer too small: nothing is written.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ASSERT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &ref), noErr);
    // Filled with a marker so that a partly copied path would show; the temporary path is longer
    // than four bytes.
    UInt8 small[4] = {'K', 'K', 'K', 'K'};
    EXPECT_EQ(FSRefMakePath(&ref, small, sizeof small), buffersTooSmall);
    EXPECT_EQ(small[0], 'K');
    // The path length plus one for the terminating zero is enough, so the size check must count
    // the terminator and demand no more.
    std::vector<UInt8> exact(root_.size() + 1);
    EXPECT_EQ(FSRefMakePath(&ref, exact.data(), static_cast<UInt32>(exact.size())), noErr);

    // Injected failures: once, then from then on.
    macsim::FailFindFolder(fnfErr);
    Find(&err);
    EXPECT_EQ(err, fnfErr);
    EXPECT_EQ(Find(&err), root_);
    macsim::FailMakePath(buffersTooSmall, true);
    // The armed failure concerns only FSRefMakePath, so finding the folder still succeeds and
    // yields a usable reference.
    ASSERT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &ref), noErr);
    UInt8 path[1024];
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), buffersTooSmall);
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), buffersTooSmall);
    macsim::FailMakePath(0);
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
}

TEST(MemoryTest, BlocksAreCountedAndCanBeRefused) {
    // Counts are compared with this starting value, so blocks still held from elsewhere do not
    // disturb the test.
    uint64_t live = macsim::LivePtrs();
    Ptr a = NewPtr(16);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xAB, 16);
    EXPECT_EQ(macsim::LivePtrs(), live + 1);
    // The count starts at the next call: b succeeds, the second request is refused, and c succeeds
    // because the failure fires once.
    macsim::FailNewPtr(2);
    Ptr b = NewPtr(8);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(NewPtr(8), nullptr);
    Ptr c = NewPtr(8);
    EXPECT_NE(c, nullptr);
    macsim::FailNewPtr(1, true);
    EXPECT_EQ(NewPtr(1), nullptr);
    EXPECT_EQ(NewPtr(1), nullptr);
    // Injection is switched off first, so the null below comes from the negative size alone.
    macsim::FailNewPtr(0);
    EXPECT_EQ(NewPtr(-1), nullptr);
    // Only the three granted blocks are given back; refused requests never raised the count, and
    // disposing of null does not lower it.
    for (Ptr p : {a, b, c}) DisposePtr(p);
    DisposePtr(nullptr);
    EXPECT_EQ(macsim::LivePtrs(), live);
}

TEST(MemoryTest, CriticalSectionsNest) {
    EXPECT_EQ(macsim::CriticalDepth(), 0);
    EXPECT_EQ(ThreadBeginCritical(), noErr);
    EXPECT_EQ(ThreadBeginCritical(), noErr);
    EXPECT_EQ(macsim::CriticalDepth(), 2);
    EXPECT_EQ(ThreadEndCritical(), noErr);
    EXPECT_EQ(ThreadEndCritical(), noErr);
    // The unmatched end is answered with paramErr and leaves the depth at 0, not at -1.
    EXPECT_EQ(ThreadEndCritical(), paramErr) << "an end without a beginning";
    EXPECT_EQ(macsim::CriticalDepth(), 0);
    // The peak survives the unwinding. It is exactly 2 only if nothing earlier in the process
    // nested deeper since the peak was last reset.
    EXPECT_EQ(macsim::DeepestCriticalDepth(), 2);
}

}  // namespace

// Shared fixtures for the tests: a temporary data folder that FSFindFolder
// answers (XDG_DATA_HOME), and a stand-in host with a bundle loaded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FMWrapper/FMSim.h"
#include "host/Host.h"

namespace velcast_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velcast-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (made) path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A test with its own data folder and the Velcast bundle loaded (not yet initialised).
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(host_.Load(BundlePath(), &error)) << error;
    }
    virtual std::string BundlePath() const { return host::Host::DefaultBundlePath(); }
    // Sends the initialise message and expects the plug-in to accept it.
    void InitOk() {
        ASSERT_TRUE(host_.Init(53)) << host_.LastError();
        ASSERT_EQ(host_.InitAnswer(), 53);
    }
    // The trigger database file of this test's data folder.
    std::string TriggerDbPath() const { return data_.path() + "/Tarnwick/Velcast/Velcast.sqliteDB"; }

    TempDir data_;
    host::Host host_;
};

// A test with the Velcast bundle loaded and initialised.
class InitialisedTest : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        if (HasFatalFailure()) return;
        InitOk();
    }
};

}  // namespace velcast_test

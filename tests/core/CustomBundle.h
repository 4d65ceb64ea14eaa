// A copy of the built Velcast bundle with a strings table of the test's own, for the
// cases that need strings other than the shipped ones (missing, long, odd names).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/VelcastTest.h"

namespace velcast_test {

// Writes Velcast.fmplugin under `folder`: the built shared object and `strings` as its
// Localizable table. Answers the bundle folder.
inline std::string MakeBundleWithStrings(const std::string& folder, const std::string& strings) {
    namespace fs = std::filesystem;
    fs::path built = host::Host::DefaultBundlePath();
    fs::path bundle = fs::path(folder) / "Velcast.fmplugin";
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::create_directories(bundle / "Contents" / "Resources" / "English.lproj");
    fs::copy_file(built / "Contents" / "MacOS" / "Velcast", bundle / "Contents" / "MacOS" / "Velcast",
                  fs::copy_options::overwrite_existing);
    std::ofstream(bundle / "Contents" / "Resources" / "English.lproj" / "Localizable.strings") << strings;
    return bundle.string();
}

// A strings table entry: "String<n>" = "<value>"; (value as UTF-8, quotes and backslashes escaped).
inline std::string Entry(int n, const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return "\"String" + std::to_string(n) + "\" = \"" + escaped + "\";\n";
}

// A bundle test whose bundle has the strings table that Strings() gives.
class CustomBundleTest : public BundleTest {
protected:
    void SetUp() override {
        bundlePath_ = MakeBundleWithStrings(bundles_.path(), Strings());
        BundleTest::SetUp();
    }
    virtual std::string Strings() const = 0;
    std::string BundlePath() const override { return bundlePath_; }

    TempDir bundles_;
    std::string bundlePath_;
};

}  // namespace velcast_test

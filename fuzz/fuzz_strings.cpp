// Any bytes as a bundle's "Localizable" strings table: the bundle is read or refused
// with a reason, never a crash, and every lookup answers a string or the key itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "CoreFoundation/CoreFoundation.h"
#include "MacSim.h"

namespace {

std::string g_root;

void RemoveBundleFolder() {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

std::string MakeBundleFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-strings-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::filesystem::create_directories(tmpl + "/Contents/Resources/English.lproj");
    return tmpl;
}

void Lookup(CFBundleRef bundle, long number) {
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%ld"), number);
    CFStringRef found = CFBundleCopyLocalizedString(bundle, key, key, CFSTR("Localizable"));
    if (found == nullptr) std::abort();  // the key itself comes back at worst
    CFIndex length = CFStringGetLength(found);
    if (length < 0) std::abort();
    UniChar buffer[64];
    CFIndex take = length < 64 ? length : 64;
    CFStringGetCharacters(found, CFRangeMake(0, take), buffer);
    CFRelease(found);
    CFRelease(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        g_root = MakeBundleFolder();
        atexit(RemoveBundleFolder);
        return g_root;
    }();
    {
        std::ofstream out(root + "/Contents/Resources/English.lproj/Localizable.strings",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    CFBundleRef bundle = macsim::CreateBundle(root, &error);
    if (bundle == nullptr) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    for (long n : {1L, 2L, 3L, 101L, 127L}) Lookup(bundle, n);
    macsim::ReleaseBundle(bundle);
    return 0;
}

// Private to the CoreFoundation stand-in: the reference-counted objects behind
// CFStringRef and CFBundleRef.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "CoreFoundation/CoreFoundation.h"
#include "Utf8.h"

namespace macsim::detail {

constexpr uint32_t kMagic = 0x43464f42;  // marks a live object of ours

struct CFObject {
    uint32_t magic = kMagic;
    std::atomic<long> refs{1};
    bool constant = false;  // lives for the process; retain and release do nothing
    CFObject();
    virtual ~CFObject();
};

extern std::atomic<int64_t> liveObjects;  // objects made and not yet released, constants aside

using StringsTable = std::map<std::u16string, std::u16string>;

}  // namespace macsim::detail

struct __CFString : macsim::detail::CFObject {
    std::u16string s;
};

struct __CFBundle : macsim::detail::CFObject {
    std::string path;
    std::map<std::string, macsim::detail::StringsTable> tables;  // by table name
};

namespace macsim::detail {
CFStringRef NewString(std::u16string s);
}

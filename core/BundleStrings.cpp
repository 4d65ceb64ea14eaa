// The two readers of the bundle's "Localizable" strings table. A string fits a
// buffer of `size` units when it has at most size - 2 units; one that does not
// fit is treated like a missing one.
#include <cstdint>

#include "CoreFoundation/CoreFoundation.h"
#include "core/EntryPoint.h"
#include "core/Registration.h"

namespace {

// Looks `key` up and copies the string, zero-ended, when it has fewer than size - 1 units;
// answers the units copied, or -1 when nothing was copied. Releases the key and the string.
int64_t CopyBundleString(CFBundleRef bundle, CFStringRef key, fmx::unichar16* buffer, int64_t size) {
    int64_t copied = -1;
    CFStringRef found = CFBundleCopyLocalizedString(bundle, key, key, CFSTR("Localizable"));
    if (found != nullptr && found != key) {
        CFIndex length = CFStringGetLength(found);
        if (length < size - 1) {
            CFStringGetCharacters(found, CFRangeMake(0, length), buffer);
            buffer[length] = 0;
            copied = length;
        }
    }
    if (found != nullptr) CFRelease(found);
    CFRelease(key);
    return copied;
}

}  // namespace

void ReadString(fmx::unichar16* buffer, uint32_t size, int32_t number) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = 0;
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%d"), number);
    CopyBundleString(static_cast<CFBundleRef>(GetPluginBundle()), key, buffer, size);
}

int64_t Sub_OSXLoadString(int64_t number, fmx::unichar16* buffer, int64_t size) {
    if (buffer == nullptr || size < 2) return 0;
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("String%ld"),
                                               static_cast<long>(number));
    auto bundle = static_cast<CFBundleRef>(gFMX_ExternCallPtr ? gFMX_ExternCallPtr->bundleRef : nullptr);
    int64_t copied = CopyBundleString(bundle, key, buffer, size);
    return copied < 0 ? 0 : copied;
}

// Alert panels through AppKit, and the conversions between byte strings, wide
// strings and platform strings that they use.
#include "core/AlertPanels.h"

#include <bit>
#include <cstring>

#include "AppKit/AppKit.h"
#include "core/HostValues.h"

// Wide strings are handed to the platform and filled from it as raw bytes, with no conversion per
// character, so the factor 4 and the byte order used below hold only under these two conditions.
static_assert(sizeof(wchar_t) == 4, "a wide character is one UTF-32 code unit");
static_assert(std::endian::native == std::endian::little, "wide strings are read as UTF-32 little-endian");

uint8_t showingAlert = 0;

// Consumes the buffer: it is freed when the call ends, so the caller must not keep a raw pointer
// into it.
NSString* NSStringFromStringAutoPtr(StringAutoPtr bytes) {
    if (!bytes) return nil;
    return NSString::stringWithCString(bytes.get(), NSUTF8StringEncoding);
}

NSString* NSStringFromWStringAutoPtr(WStringAutoPtr wide) {
    if (!wide) return nil;
    // The length is passed in bytes, 12 for three characters, so a zero character inside the
    // string does not end it. The new object is owned here, and autorelease hands that ownership
    // to the current pool.
    NSString* s = NSString::alloc()->initWithBytes(wide->data(), 4 * wide->size(), wideStringEncoding);
    return s ? s->autorelease() : nil;
}

WStringAutoPtr WStringAutoPtrFromNSString(NSString* string) {
    WStringAutoPtr wide(new std::wstring);
    if (string == nil) return wide;
    NSData* data = string->dataUsingEncoding(wideStringEncoding);
    if (data == nil) return wide;
    // Bytes back to characters: 12 bytes give a string of three. The string must have its full
    // size before the copy, which writes straight into its storage.
    wide->resize(data->length() / 4);
    // The test keeps memcpy from being called for an empty string, where the data's byte pointer
    // may be null.
    if (!wide->empty()) std::memcpy(wide->data(), data->bytes(), 4 * wide->size());
    return wide;
}

namespace {

// The button number of a panel's answer (its low 32 bits).
int32_t ButtonOf(NSInteger answer) {
    // Any other answer, the panel's error return included, counts as no button and gives 0.
    switch (static_cast<int32_t>(answer)) {
        case NSAlertDefaultReturn: return 1;
        case NSAlertAlternateReturn: return 2;
        case NSAlertOtherReturn: return 3;
        default: return 0;
    }
}

bool IsEmpty(NSString* s) { return s == nil || s->length() == 0; }

// Clears showingAlert however DisplayAlert ends, a host failure included: a flag left set
// would keep every later panel from showing.
struct ShowingAlert {
    ShowingAlert() { showingAlert = 1; }
    ~ShowingAlert() { showingAlert = 0; }
};

}  // namespace

int32_t DisplayAlert(WStringAutoPtr title, WStringAutoPtr message, WStringAutoPtr defaultButton,
                     WStringAutoPtr alternateButton, WStringAutoPtr otherButton, fmx::TextAutoPtr style) {
    // This test must come before the guard object is built: otherwise a refused nested call would
    // clear, on its way out, the flag that belongs to the panel still showing.
    if (showingAlert == 1) return 0;
    ShowingAlert showing;

    NSString* titleString = NSStringFromWStringAutoPtr(std::move(title));
    NSString* messageString = NSStringFromWStringAutoPtr(std::move(message));
    NSString* defaultString = NSStringFromWStringAutoPtr(std::move(defaultButton));
    NSString* alternateString = NSStringFromWStringAutoPtr(std::move(alternateButton));
    NSString* otherString = NSStringFromWStringAutoPtr(std::move(otherButton));

    fmx::TextAutoPtr word;
    // Lower-casing comes before both comparisons, so "Critical" and "CRITICAL" choose the same
    // panel as "critical".
    fmx::SdkCall(FM_Text_Lowercase, style.get());
    NSInteger answer;
    AssignText(word.get(), "critical");
    if (fmx::SdkCall(FM_Text_operatorEQ, word.get(), style.get())) {
        if (IsEmpty(titleString)) titleString = NSSTR("Critical Alert");
        // The message goes in as an argument of the "%@" format and not as the format itself, so a
        // percent sign in it, as in "50% done", is not read as a placeholder.
        answer = NSRunCriticalAlertPanel(titleString, NSSTR("%@"), defaultString, alternateString, otherString,
                                         messageString);
    } else {
        AssignText(word.get(), "informational");
        if (fmx::SdkCall(FM_Text_operatorEQ, word.get(), style.get())) {
            if (IsEmpty(titleString)) titleString = NSSTR("Information");
            answer = NSRunInformationalAlertPanel(titleString, NSSTR("%@"), defaultString, alternateString,
                                                  otherString, messageString);
        } else {
            // An empty title is passed on as it is here; only the two named styles put in one of
            // their own.
            answer = NSRunAlertPanel(titleString, NSSTR("%@"), defaultString, alternateString, otherString,
                                     messageString);
        }
    }
    showingAlert = 0;
    return ButtonOf(answer);
}

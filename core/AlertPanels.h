// Modal alert panels on the host's screen, and the bridging of the plug-in's
// byte strings and wide strings to the platform's strings. Main thread only.
// Strings handed in as owning pointers are consumed; the strings answered are
// autoreleased (retain one to keep it beyond the current pool).
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/Foundation.h"
#include "core/FMXHandles.h"
#include "core/HostValues.h"

// An owned NUL-ended byte string.
using StringAutoPtr = std::unique_ptr<char[]>;

// The encoding of every conversion between a wide string and a platform string: UTF-32
// little-endian, one code unit per wide character. Set once at load (core/ModuleGlobals.cpp).
extern NSStringEncoding wideStringEncoding;
// 1 while DisplayAlert has a panel up; a call meanwhile shows nothing and answers 0.
extern uint8_t showingAlert;

// The bytes up to the first zero read as UTF-8; nil when they are not valid UTF-8 (or none).
NSString* NSStringFromStringAutoPtr(StringAutoPtr bytes);
// The wide characters in wideStringEncoding; nil when the platform refuses them (or none).
NSString* NSStringFromWStringAutoPtr(WStringAutoPtr wide);
// A new wide string of the string's characters; nil gives the empty wide string.
WStringAutoPtr WStringAutoPtrFromNSString(NSString* string);

// Shows a modal panel and answers the button pressed: 1 default, 2 alternate, 3 other, 0 none
// (also when a panel is already up). `style` is lower-cased in place: "critical" and
// "informational" choose those panels (an empty title then gets "Critical Alert" or
// "Information"); any other word the plain panel. The message is shown literally.
int32_t DisplayAlert(WStringAutoPtr title, WStringAutoPtr message, WStringAutoPtr defaultButton,
                     WStringAutoPtr alternateButton, WStringAutoPtr otherButton, fmx::TextAutoPtr style);

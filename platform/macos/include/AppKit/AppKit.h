// Stand-in for the AppKit calls the system makes: the three modal alert panel
// functions. There is no screen: each panel is reported to the host's panel
// listeners (the stand-in host logs it, fmhost prints it) and answered from a
// queue that tests fill (AlertSim.h), with the default button when the queue
// is empty. Nothing else of AppKit is offered.
#pragma once

#include "Foundation/Foundation.h"

#define APPKIT_API extern "C" __attribute__((visibility("default")))

// What a panel answers: the button the user pressed.
enum : NSInteger {
    NSAlertDefaultReturn = 1,
    NSAlertAlternateReturn = 0,
    NSAlertOtherReturn = -1,
    NSAlertErrorReturn = -2,
};

// Each runs a modal panel with `title`, the message made from `msgFormat` and the arguments
// after the button titles (printf directives, %@ for an NSString*), and up to three buttons:
// `defaultButton` (nil gives "OK"), `alternateButton` and `otherButton` (nil: no button).
// Answers the button pressed. The plain panel, the critical one (with a caution sign) and the
// informational one differ only in their look.
APPKIT_API NSInteger NSRunAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                     NSString* alternateButton, NSString* otherButton, ...);
APPKIT_API NSInteger NSRunCriticalAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                             NSString* alternateButton, NSString* otherButton, ...);
APPKIT_API NSInteger NSRunInformationalAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                                  NSString* alternateButton, NSString* otherButton, ...);

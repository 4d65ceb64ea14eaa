// AppKit stand-in: the three alert panel functions. A panel formats its
// message, takes its answer from the queue (the default button when empty),
// is recorded, and is shown to the listeners, which run while it is up.
#include <cstdarg>
#include <cstdio>

#include "AlertSim.h"
#include "AppKit/AppKit.h"

namespace {

// Each panel takes one answer from the front. With 0 and -1 queued, the first panel answers 0, the
// second -1, and a third falls back to NSAlertDefaultReturn.
std::vector<long> answers;                 // queued answers, next first
// Grows by one entry for each panel until ClearAlertPanels empties it.
std::vector<macsim::AlertPanel> shown;     // every panel since load
std::vector<std::function<void(const macsim::AlertPanel&)>> listeners;

// Tests for nil first because a member function must not be called through a null pointer.
std::string Utf8(NSString* s) { return s ? s->UTF8String() : ""; }

// printf directives of a panel's message: %@ (an NSString*), %%, %d and %i with an h, l or
// ll length, %u, %x, %c, %s, %f; anything else is kept as written.
std::string Format(const std::string& format, va_list args) {
    // Works through the format once, taking an argument from `args` only for directives that need
    // one, so directives and arguments must agree in order and type.
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        // `j` runs ahead over the length letters while `i` stays on the percent sign, so the whole
        // directive can still be copied unchanged.
        size_t j = i + 1;
        std::string length;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) length += format[j++];
        // The format ended inside a directive, as in "50%l": the rest is copied as it stands and
        // no argument is read.
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        char c = format[j];
        char buf[64];
        buf[0] = '\0';
        switch (c) {
            case '%': out.push_back('%'); break;
            case '@': {
                NSString* s = va_arg(args, NSString*);
                out += s ? s->UTF8String() : "(null)";
                break;
            }
            case 'd':
            case 'i':
                // The length letters choose the type given to va_arg, which must match what the
                // caller passed. An h needs no branch of its own, since a short arrives as an int
                // in variable arguments.
                if (length == "ll") std::snprintf(buf, sizeof buf, "%lld", va_arg(args, long long));
                else if (length == "l") std::snprintf(buf, sizeof buf, "%ld", va_arg(args, long));
                else std::snprintf(buf, sizeof buf, "%d", va_arg(args, int));
                out += buf;
                break;
            case 'u':
            case 'x':
                if (length == "ll") std::snprintf(buf, sizeof buf, c == 'u' ? "%llu" : "%llx", va_arg(args, unsigned long long));
                else if (length == "l") std::snprintf(buf, sizeof buf, c == 'u' ? "%lu" : "%lx", va_arg(args, unsigned long));
                else std::snprintf(buf, sizeof buf, c == 'u' ? "%u" : "%x", va_arg(args, unsigned));
                out += buf;
                break;
            // A char is promoted to int when passed through variable arguments, so it must be read
            // as one.
            case 'c': out.push_back(static_cast<char>(va_arg(args, int))); break;
            case 's': {
                const char* s = va_arg(args, const char*);
                out += s ? s : "(null)";
                break;
            }
            case 'f':
                std::snprintf(buf, sizeof buf, "%f", va_arg(args, double));
                out += buf;
                break;
            // Copies from the percent sign through the unknown character and takes no argument for
            // it.
            default: out += format.substr(i, j - i + 1); break;
        }
        // Leaves `i` on the conversion letter; the loop's increment then steps past it. For "%ld!"
        // `j` is 2, so the next character handled is the "!" at 3.
        i = j;
    }
    return out;
}

NSInteger Run(const char* style, NSString* title, NSString* format, NSString* defaultButton,
              NSString* alternateButton, NSString* otherButton, va_list args) {
    // Order matters here: the answer is settled first, then the panel is recorded, then listeners
    // run. An answer queued by a listener therefore serves a later panel, and a listener that
    // calls AlertPanels already finds this one.
    macsim::AlertPanel panel;
    panel.style = style;
    panel.title = Utf8(title);
    // With a nil format the arguments are never touched.
    panel.message = format ? Format(format->UTF8String(), args) : "";
    // The list has three entries in a fixed order, default, alternate, other, so a missing button
    // does not shift the ones after it.
    panel.buttons = {defaultButton ? Utf8(defaultButton) : "OK", Utf8(alternateButton), Utf8(otherButton)};
    if (!answers.empty()) {
        panel.answer = answers.front();
        answers.erase(answers.begin());
    } else {
        panel.answer = NSAlertDefaultReturn;
    }
    shown.push_back(panel);
    // A listener may show a nested panel, which changes `listeners` no more than it adds.
    auto current = listeners;
    // Walks the copy, since adding to or clearing `listeners` during the walk would invalidate its
    // iterators. A listener added meanwhile is first called for the next panel started.
    for (auto& listener : current) listener(panel);
    return panel.answer;
}

}  // namespace

APPKIT_API NSInteger NSRunAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                     NSString* alternateButton, NSString* otherButton, ...) {
    va_list args;
    // The message arguments begin after `otherButton`, the last named parameter. Format consumes
    // the list inside Run, so afterwards it may only be ended, not read again.
    va_start(args, otherButton);
    NSInteger answer = Run("plain", title, msgFormat, defaultButton, alternateButton, otherButton, args);
    va_end(args);
    return answer;
}

APPKIT_API NSInteger NSRunCriticalAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                             NSString* alternateButton, NSString* otherButton, ...) {
    va_list args;
    va_start(args, otherButton);
    NSInteger answer = Run("critical", title, msgFormat, defaultButton, alternateButton, otherButton, args);
    va_end(args);
    return answer;
}

APPKIT_API NSInteger NSRunInformationalAlertPanel(NSString* title, NSString* msgFormat, NSString* defaultButton,
                                                  NSString* alternateButton, NSString* otherButton, ...) {
    va_list args;
    va_start(args, otherButton);
    NSInteger answer = Run("informational", title, msgFormat, defaultButton, alternateButton, otherButton, args);
    va_end(args);
    return answer;
}

namespace macsim {

void QueueAlertAnswer(long answer) { answers.push_back(answer); }
void ClearAlertAnswers() { answers.clear(); }
// Hands out a copy, so the caller's list does not change when more panels are shown or the record
// is cleared.
std::vector<AlertPanel> AlertPanels() { return shown; }
// Forgets the shown panels only; queued answers and listeners stay.
void ClearAlertPanels() { shown.clear(); }
void OnAlertPanel(std::function<void(const AlertPanel&)> listener) { listeners.push_back(std::move(listener)); }
void ClearAlertListeners() { listeners.clear(); }

}  // namespace macsim

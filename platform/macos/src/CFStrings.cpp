// CoreFoundation strings and reference counting: strings made from C strings,
// printf-style formats (%@ for a string object), constant strings, and reading
// a string's UTF-16 units.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "CFObjects.h"
#include "MacSim.h"

namespace macsim::detail {
std::atomic<int64_t> liveObjects{0};

// Counts every object, constants included; __CFStringMakeConstantString takes its own back out.
CFObject::CFObject() { ++liveObjects; }
CFObject::~CFObject() {
    magic = 0;
    // A constant was already subtracted when it was made and must not be subtracted twice.
    if (!constant) --liveObjects;
}

// The new string starts with one reference, which belongs to the caller.
CFStringRef NewString(std::u16string s) {
    auto* str = new __CFString;
    str->s = std::move(s);
    return str;
}

}  // namespace macsim::detail

namespace {

using macsim::detail::CFObject;

CFObject* ObjectOf(CFTypeRef cf) {
    // The cast from an untyped pointer relies on CFObject being the first base of the string and
    // bundle types. Constness is dropped because reference counts change even through const
    // handles.
    auto* o = static_cast<CFObject*>(const_cast<void*>(cf));
    return o && o->magic == macsim::detail::kMagic ? o : nullptr;
}

const __CFString* StringOf(CFStringRef s) { return s && s->magic == macsim::detail::kMagic ? s : nullptr; }

// One printf directive with its argument, written into `out`.
template <typename T>
void Put(std::string& out, const std::string& spec, T value) {
    char small[128];
    // snprintf answers the full length wanted, even when the buffer is too small. "%200d" gives
    // 200, so the text is made again in 201 bytes and 200 are appended, leaving out the closing
    // zero.
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        // Appends by count rather than up to a zero byte, so %c with the value 0 still adds its
        // byte.
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

std::string Format(const std::string& format, va_list args) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        // Rebuilds the directive without its length letters, which each case replaces with those
        // matching the type it reads: "%-5qd" becomes "%-5lld".
        std::string spec = "%";
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0").find(format[j]) != std::string::npos) spec += format[j++];
        if (j < format.size() && format[j] == '*') {
            // A star's number is read now and written out as digits, since Put passes only the
            // value itself. With 8 as the argument, "%*d" becomes "%8d".
            spec += std::to_string(va_arg(args, int));
            ++j;
        }
        while (j < format.size() && isdigit(static_cast<unsigned char>(format[j]))) spec += format[j++];
        if (j < format.size() && format[j] == '.') {
            spec += format[j++];
            if (j < format.size() && format[j] == '*') {
                spec += std::to_string(va_arg(args, int));
                ++j;
            }
            while (j < format.size() && isdigit(static_cast<unsigned char>(format[j]))) spec += format[j++];
        }
        std::string length;
        while (j < format.size() && std::string("hlqLzjt").find(format[j]) != std::string::npos) length += format[j++];
        // The format ended inside a directive; the unfinished piece is dropped and formatting
        // stops.
        if (j >= format.size()) break;
        char conversion = format[j];
        // Moves to the conversion letter, so the loop's increment continues after the directive.
        i = j;
        switch (conversion) {
            case '%': out.push_back('%'); break;
            case '@': {
                const __CFString* s = StringOf(va_arg(args, CFStringRef));
                // Appended directly, so flags, width and precision have no effect on %@.
                out += s ? macsim::detail::ToUtf8(s->s) : "(null)";
                break;
            }
            case 'd':
            case 'i':
                // The length selects the argument type to read: q and j go with long long, z and t
                // with long, which has their size on 64-bit macOS. Arguments of type char and
                // short arrive as int.
                if (length == "ll" || length == "q" || length == "j") Put(out, spec + "lld", va_arg(args, long long));
                else if (length == "l" || length == "z" || length == "t") Put(out, spec + "ld", va_arg(args, long));
                else Put(out, spec + "d", va_arg(args, int));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (length == "ll" || length == "q" || length == "j")
                    Put(out, spec + "ll" + conversion, va_arg(args, unsigned long long));
                else if (length == "l" || length == "z" || length == "t")
                    Put(out, spec + "l" + conversion, va_arg(args, unsigned long));
                else Put(out, spec + conversion, va_arg(args, unsigned));
                break;
            case 'c': Put(out, spec + "c", va_arg(args, int)); break;
            case 's': {
                const char* s = va_arg(args, const char*);
                // The replacement text goes through Put as well, so width and precision apply to
                // it.
                Put(out, spec + "s", s ? s : "(null)");
                break;
            }
            case 'p': Put(out, spec + "p", va_arg(args, void*)); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (length == "L") Put(out, spec + "L" + conversion, va_arg(args, long double));
                else Put(out, spec + conversion, va_arg(args, double));
                break;
            default:  // not a directive: kept as written
                out += spec + length + conversion;
                break;
        }
    }
    return out;
}

}  // namespace

CF_API CFStringRef __CFStringMakeConstantString(const char* cString) {
    static std::mutex lock;
    // Never deleted, so the constants stay usable even while static objects are destroyed at exit.
    static std::map<std::string, CFStringRef>* constants = new std::map<std::string, CFStringRef>;
    std::string key = cString ? cString : "";
    // Held across both lookup and insertion, so two threads asking for the same text get the same
    // object. Sharing goes by content, not by the literal's address.
    std::lock_guard<std::mutex> hold(lock);
    auto it = constants->find(key);
    if (it != constants->end()) return it->second;
    auto* s = const_cast<__CFString*>(macsim::detail::NewString(macsim::detail::FromUtf8(key)));
    s->constant = true;
    // The constructor counted this string as live; constants are left out of the total.
    --macsim::detail::liveObjects;
    constants->emplace(key, s);
    return s;
}

CF_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef, CFDictionaryRef, CFStringRef format, ...) {
    const __CFString* f = StringOf(format);
    // A format that is not a live string gives null before any argument is read.
    if (!f) return nullptr;
    va_list args;
    va_start(args, format);
    std::string text = Format(macsim::detail::ToUtf8(f->s), args);
    va_end(args);
    return macsim::detail::NewString(macsim::detail::FromUtf8(text));
}

CF_API CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cString, CFStringEncoding encoding) {
    // UTF-8 is the only encoding accepted here; others give null, as does text that is not valid
    // UTF-8.
    if (!cString || encoding != kCFStringEncodingUTF8) return nullptr;
    bool valid = true;
    std::u16string s = macsim::detail::FromUtf8(cString, &valid);
    return valid ? macsim::detail::NewString(std::move(s)) : nullptr;
}

CF_API CFIndex CFStringGetLength(CFStringRef s) {
    const __CFString* str = StringOf(s);
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    return str ? static_cast<CFIndex>(str->s.size()) : 0;
}

CF_API void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer) {
    const __CFString* str = StringOf(s);
    if (!str || !buffer || range.location < 0 || range.length <= 0) return;
    size_t from = static_cast<size_t>(range.location);
    // Must precede the subtraction below, which would wrap for a start beyond the end.
    if (from >= str->s.size()) return;
    // Cuts the range to the string: for 5 units, location 3 and length 10 copy 2. No terminator is
    // written, and the rest of `buffer` is untouched.
    size_t count = std::min(static_cast<size_t>(range.length), str->s.size() - from);
    for (size_t i = 0; i < count; ++i) buffer[i] = str->s[from + i];
}

CF_API CFTypeRef CFRetain(CFTypeRef cf) {
    CFObject* o = ObjectOf(cf);
    if (o && !o->constant) ++o->refs;
    // Answers the pointer it was given, whether or not a reference was added.
    return cf;
}

CF_API void CFRelease(CFTypeRef cf) {
    CFObject* o = ObjectOf(cf);
    if (!o || o->constant) return;
    // The decrement and its result are one atomic step, so just one caller sees zero. The virtual
    // destructor then frees the string or bundle contents.
    if (--o->refs == 0) delete o;
}

namespace macsim {

uint64_t LiveCFObjects() {
    int64_t n = detail::liveObjects.load();
    // A negative count is reported as 0, since the answer is unsigned.
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

}  // namespace macsim

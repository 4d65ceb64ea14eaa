// Printing of fmhost's events, in the human and the JSON forms.
#include "Events.h"

#include <cstdio>
#include <string>

namespace fmhost {

namespace {

// Turns each event into one string, in the human or the JSON form as gJson says, and writes it
// with a line end. Line sends it to standard output and flushes; human-readable errors go to
// standard error instead. In the JSON form, texts pass through JsonString, which repairs their
// encoding and escapes them. SetJsonOutput belongs before the first event, or the two forms mix.
bool gJson = false;

void Line(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string U8(const std::u16string& s) { return fmsim::ToUtf8(s); }

// True when `s` is a number as JSON writes it: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const std::string& s) {
    size_t i = 0;
    // Takes one character if it is a or, when given, b, and tells whether it did; i moves only on
    // a match.
    auto next = [&](char a, char b = 0) {
        if (i < s.size() && (s[i] == a || (b && s[i] == b))) return ++i, true;
        return false;
    };
    auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    next('-');
    // A leading 0 must stand alone: in 007 the scan stops after the first 0 and the final length
    // test fails. Empty text and .5 fail here, as JSON needs a digit before the point.
    if (!next('0') && !digits()) return false;
    if (next('.') && !digits()) return false;
    if (next('e', 'E')) {
        next('+', '-');
        if (!digits()) return false;
    }
    return i == s.size();
}

}  // namespace

void SetJsonOutput(bool json) { gJson = json; }

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // Bytes that are not UTF-8 (a command line may hold any) go out as U+FFFD.
    for (unsigned char c : fmsim::ToUtf8(fmsim::FromUtf8(utf8))) {
        // The bytes are unsigned, so those of multi-byte characters, 0x80 and up, reach the
        // default case and pass unchanged; as signed values they would be below 0x20 and be
        // escaped.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void PrintInit(int64_t answer) {
    if (gJson) Line("{\"event\":\"init\",\"answer\":" + std::to_string(answer) + "}");
    else Line("init: " + std::to_string(answer));
}

void PrintShutdown() { Line(gJson ? "{\"event\":\"shutdown\"}" : "shutdown"); }

void PrintResult(const std::u16string& text, int code) {
    // The JSON form gives the code each time, the human form only when it is not 0.
    if (gJson) Line("{\"event\":\"result\",\"text\":" + JsonString(U8(text)) + ",\"code\":" + std::to_string(code) + "}");
    else Line("result: " + U8(text) + (code ? " (code " + std::to_string(code) + ")" : ""));
}

void PrintScript(const host::ScriptStart& start) {
    std::string parameter;
    // A missing parameter prints as null or none without quotes, which sets it apart from an empty
    // text, printed as "".
    if (!start.parameter) {
        parameter = gJson ? "null" : "none";
    } else {
        std::string text = U8(start.parameter->text);
        bool number = start.parameter->type == fmx::numberType || start.parameter->type == fmx::booleanType;
        // A number goes out bare only if its text is valid JSON: 5 stays 5, but .5 becomes ".5",
        // so the line still parses.
        parameter = (number && IsJsonNumber(text)) ? text : JsonString(text);
    }
    if (gJson) {
        Line("{\"event\":\"script\",\"file\":" + JsonString(U8(start.file)) + ",\"script\":" +
             JsonString(U8(start.script)) + ",\"control\":" + std::to_string(start.control) +
             ",\"parameter\":" + parameter + "}");
    } else {
        // Names are quoted in the human form too, so a line end inside one cannot break the event
        // over two lines.
        Line("script: file " + JsonString(U8(start.file)) + " script " + JsonString(U8(start.script)) +
             " control " + std::to_string(start.control) + " parameter " + parameter);
    }
}

void PrintString(int id, const std::u16string& text) {
    if (gJson) Line("{\"event\":\"string\",\"id\":" + std::to_string(id) + ",\"text\":" + JsonString(U8(text)) + "}");
    else Line("string " + std::to_string(id) + ": " + U8(text));
}

void PrintError(const std::string& message) {
    if (gJson) {
        Line("{\"event\":\"error\",\"message\":" + JsonString(message) + "}");
    } else {
        // Events already printed go out first, which keeps the order right when both streams share
        // a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", message.c_str());
        std::fflush(stderr);
    }
}

void PrintAlert(const std::string& style, const std::string& title, const std::string& message,
                const std::array<std::string, 3>& buttons, int answer) {
    if (gJson) {
        Line("{\"event\":\"alert\",\"style\":" + JsonString(style) + ",\"title\":" + JsonString(title) +
             ",\"message\":" + JsonString(message) + ",\"buttons\":[" + JsonString(buttons[0]) + "," +
             JsonString(buttons[1]) + "," + JsonString(buttons[2]) + "],\"answer\":" + std::to_string(answer) + "}");
    } else {
        Line("alert (" + style + "): " + title + ": " + message + " [" + buttons[0] + " | " + buttons[1] + " | " +
             buttons[2] + "] answer " + std::to_string(answer));
    }
}

}  // namespace fmhost

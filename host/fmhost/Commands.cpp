// The commands of fmhost: parsing each line and sending the messages it asks for.
#include "Commands.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "Events.h"
#include "MacSim.h"

namespace fmhost {

// Runs one text line at a time against the session's host. RunCommand trims the line, splits it
// into words and passes both to Dispatch, which checks the arguments, sends the messages and
// prints what comes back. The parsing helpers report a bad line by throwing ParseError, which
// RunCommand turns into an error event. An init or eval leaves its answer in s.last for a later
// expect, so the order of lines matters. gStopRequested is set in a signal handler, hence its
// type, and the loops and waits here poll it.
volatile std::sig_atomic_t gStopRequested = 0;

const char* const kCommandHelp =
    "  init [VERSION]               the initialise message (host plug-in interface VERSION, default 53)\n"
    "  shutdown                     the shutdown message\n"
    "  idle LEVEL [COUNT]           COUNT idle messages (default 1) of host idle LEVEL (0 to 255)\n"
    "  run SECONDS|forever [LEVEL]  idle messages of LEVEL (default 0) at the --idle-hz pace\n"
    "  eval CALCULATION             evaluates the rest of the line in the current context\n"
    "  expect TEXT                  the last init answer or eval result must be TEXT (the rest of the\n"
    "                               line); else fmhost says why and stops with exit status 3\n"
    "  file NAME                    the current file's name (the rest of the line)\n"
    "  window KEY=VALUE...          the front window: name, zoom (texts); width, height (0 to 32767),\n"
    "                               top, left (-32768 to 32767), ruler, status, layout, mode (numbers)\n"
    "  getstring ID [UNITS]         the get-string message for string ID, a buffer of UNITS (1024)\n"
    "  message CODE                 a message of another code (not 0, 1, 4 or 7)\n"
    "  sleep SECONDS                waits\n"
    "  quit                         runs no further command\n";

namespace {

using Clock = std::chrono::steady_clock;

// Holds the reason alone: RunCommand adds the offending line when it prints the error.
struct ParseError {
    std::string message;
};

// Splits `s` into words at blanks; a double-quoted stretch (with \" and \\ inside) may hold blanks.
std::vector<std::string> SplitWords(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            // Inside quotes a backslash escapes only a quote or another backslash; before any
            // other character it is kept, so "a\b" stays a\b. Outside quotes it is an ordinary
            // character.
            if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
                word += s[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // The word counts as begun even if nothing follows, so "" gives an empty word instead
            // of none. A quote in mid-word continues that word: name="My File" becomes the single
            // word name=My File.
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) throw ParseError{"unbalanced double quote"};
    if (inWord) words.push_back(word);
    return words;
}

int64_t ParseInteger(const std::string& s, int64_t min, int64_t max, const char* what) {
    if (s.empty()) throw ParseError{std::string("missing ") + what};
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it. Without this reset an old
    // error would refuse a good number. The check matters most for the full 64-bit range, where
    // the clamped result of an overflow would pass the min and max tests.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // *end refuses trailing text such as 12x, and also text with no digits, where end stays at the
    // start.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        throw ParseError{std::string("bad ") + what + " '" + s + "' (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")"};
    return v;
}

double ParseSeconds(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan", so the value must be tested as finite. Empty text needs its
    // own test, since it reads as 0 with nothing left over. The limit keeps later conversions in
    // range: on a 64-bit nanosecond clock 1e9 seconds are 1e18 ticks, below the maximum of about
    // 9.2e18.
    if (s.empty() || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e9)
        throw ParseError{"bad number of seconds '" + s + "'"};
    return v;
}

// The text after the command word, without the blanks around it.
std::string RestOfLine(const std::string& line, const std::string& command) {
    size_t start = line.find(command) + command.size();
    size_t first = line.find_first_not_of(" \t\r\n", start);
    if (first == std::string::npos) return "";
    // A character other than a blank was found above, so this search succeeds too and the length
    // is at least 1.
    size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// The rest of the line as one text: as it stands, or the content of a double-quoted word.
std::string TextArgument(const std::string& line, const std::string& command) {
    std::string text = RestOfLine(line, command);
    // Only a text with quotes at both ends is unquoted; a lone quote at one end stays part of the
    // text. This is also how expect can ask for an empty text, as "".
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::vector<std::string> w = SplitWords(text);
        // Catches two quoted words, such as "a" "b", which also begin and end with a quote.
        if (w.size() != 1) throw ParseError{"bad " + command + " text " + text};
        text = w[0];
    }
    return text;
}

// words[0] is the command itself, so the subtraction needs at least one word; RunCommand returns
// early on blank lines to ensure that.
void ExpectArgs(const std::vector<std::string>& words, size_t min, size_t max) {
    size_t n = words.size() - 1;
    if (n < min || n > max) throw ParseError{"wrong number of arguments for '" + words[0] + "'"};
}

// Waits until `until`, in short slices so that a signal ends the wait soon.
void WaitUntil(Clock::time_point until) {
    while (!gStopRequested) {
        auto now = Clock::now();
        if (now >= until) return;
        // A signal need not cut sleep_for short, so the flag is polled between slices and seen
        // after about 20 ms. The minimum keeps the last slice from running past the target.
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
}

// Script starts are printed as they come; the host's record of them is dropped after each
// message so that a long run does not keep them all.
void SendIdle(Session& s, uint8_t level) {
    if (!s.host.Idle(level)) PrintError(s.host.LastError());
    s.host.ClearStarts();
}

// Sends the first message at once, then aims at fixed points in time instead of sleeping a full
// period after each message, so the time a message takes does not slow the pace. At 100 Hz the
// targets are 10 ms, 20 ms, 30 ms after the start. With 0 seconds the deadline has already come
// and nothing is sent.
void Run(Session& s, bool forever, double seconds, uint8_t level) {
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // A rate of 0 gives a zero period, which avoids the division and makes the loop below skip its
    // waits.
    auto period = s.idleHz > 0
        ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / s.idleHz))
        : Clock::duration::zero();
    auto next = start;
    while (!gStopRequested && (forever || Clock::now() < deadline)) {
        SendIdle(s, level);
        if (period == Clock::duration::zero()) continue;
        next += period;
        auto now = Clock::now();
        if (next < now) next = now;  // late: carry on from now rather than catch up in a burst
        // Stops waiting at the deadline: a run of 0.015 seconds at 100 Hz sends at 0 and 10 ms,
        // then ends at 15 ms, not 20.
        WaitUntil(forever ? next : std::min(next, deadline));
    }
}

// A window's size and position are screen coordinates, in pixels.
constexpr int64_t kScreenMax = 32767;

// Edits a copy of the window state, pair by pair, so keys not named keep their values and a
// repeated key takes its last value.
void SetWindow(Session& s, const std::vector<std::string>& words) {
    host::WindowState w = s.host.Window();
    for (size_t i = 1; i < words.size(); ++i) {
        // Splits at the first equals sign, so the value may contain more of them, and name= sets
        // an empty name.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) throw ParseError{"expected KEY=VALUE, got '" + words[i] + "'"};
        std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
        if (key == "name") w.windowName = fmsim::FromUtf8(value);
        else if (key == "zoom") w.windowZoomLevel = fmsim::FromUtf8(value);
        else if (key == "width") w.windowWidth = ParseInteger(value, 0, kScreenMax, "width");
        else if (key == "height") w.windowHeight = ParseInteger(value, 0, kScreenMax, "height");
        else if (key == "top") w.windowTop = ParseInteger(value, -kScreenMax - 1, kScreenMax, "top");
        else if (key == "left") w.windowLeft = ParseInteger(value, -kScreenMax - 1, kScreenMax, "left");
        else if (key == "ruler") w.textRulerVisible = ParseInteger(value, lo, hi, "ruler");
        else if (key == "status") w.statusAreaState = ParseInteger(value, lo, hi, "status");
        else if (key == "layout") w.layoutViewState = ParseInteger(value, lo, hi, "layout");
        else if (key == "mode") w.windowMode = ParseInteger(value, lo, hi, "mode");
        else throw ParseError{"unknown window key '" + key + "'"};
    }
    s.host.Window() = w;  // all or nothing: a bad pair changes nothing
}

// Where the bundle keeps its trigger database: Tarnwick/Velcast/Velcast.sqliteDB in the
// Application Support folder.
std::string TriggerDatabasePath() {
    return macsim::ApplicationSupportPath() + "/Tarnwick/Velcast/Velcast.sqliteDB";
}

// What an init answer other than 53 means, as far as the host can tell.
std::string InitMeaning(int64_t answer, uint16_t version) {
    if (answer == -1) return "the bundle does not take the host's plug-in interface version " + std::to_string(version);
    // An empty meaning makes Expect leave the explanation out of its message.
    if (answer != -2) return "";
    // The bundle registers its functions before it opens the trigger database; they stay
    // registered when the open fails, and are taken back when a registration is refused.
    for (const fmsim::RegisteredFunction& f : fmsim::Functions())
        if (f.pluginId != "HOST") return "the trigger database could not be opened: " + TriggerDatabasePath();
    return "the bundle's calculation functions could not be registered";
}

// Checks `answer` against `expected`; when they differ, says so and stops the session.
void Expect(Session& s, const Answer& answer, const std::string& expected) {
    // An init that failed in the host never matches, not even an expected empty text.
    if (answer.given && answer.text == expected) return;
    // Calculation texts are quoted and escaped so that blanks and line ends show in the message;
    // init answers are plain decimals.
    std::string got = !answer.given ? "nothing" : answer.init ? answer.text : JsonString(answer.text);
    std::string want = answer.init ? expected : JsonString(expected);
    PrintError(answer.command + " answered " + got + ", not " + want + (answer.why.empty() ? "" : ": " + answer.why));
    s.checkFailed = true;
}

// For eval, file and expect, words normally holds just the command and the argument is taken from
// line. Each branch checks its arguments before it changes the session or calls the host, so a
// line that cannot be parsed sends nothing.
void Dispatch(Session& s, const std::string& line, const std::vector<std::string>& words) {
    const std::string& cmd = words[0];
    if (cmd == "init") {
        ExpectArgs(words, 0, 1);
        uint16_t version = words.size() > 1 ? static_cast<uint16_t>(ParseInteger(words[1], 0, 65535, "version")) : 53;
        bool ok = s.host.Init(version);
        if (!ok) {
            PrintError(s.host.LastError());
            // Replaces any earlier answer, so a following expect fails with this reason instead of
            // checking a stale result.
            s.last = Answer{"init", true, "", false, s.host.LastError()};
            return;
        }
        // A refused initialise changes nothing in the bundle: one accepted before still counts.
        if (s.host.InitAnswer() >= 0) s.initialised = true;
        PrintInit(s.host.InitAnswer());
        // A refusal is stored as an answer too, so a script can check for one with expect -1.
        s.last = Answer{"init", true, std::to_string(s.host.InitAnswer()), true,
                        InitMeaning(s.host.InitAnswer(), version)};
    } else if (cmd == "shutdown") {
        ExpectArgs(words, 0, 0);
        // Cleared before the message goes out, so EndSession sends no second shutdown even when
        // this one fails.
        s.initialised = false;
        if (s.host.Shutdown()) PrintShutdown();
        else PrintError(s.host.LastError());
    } else if (cmd == "idle") {
        ExpectArgs(words, 1, 2);
        auto level = static_cast<uint8_t>(ParseInteger(words[1], 0, 255, "idle level"));
        int64_t count = words.size() > 2 ? ParseInteger(words[2], 0, 1000000000, "count") : 1;
        for (int64_t i = 0; i < count && !gStopRequested; ++i) SendIdle(s, level);
    } else if (cmd == "run") {
        ExpectArgs(words, 1, 2);
        bool forever = words[1] == "forever";
        double seconds = forever ? 0 : ParseSeconds(words[1]);
        auto level = static_cast<uint8_t>(words.size() > 2 ? ParseInteger(words[2], 0, 255, "idle level") : 0);
        Run(s, forever, seconds, level);
    } else if (cmd == "eval") {
        std::string calculation = RestOfLine(line, cmd);
        fmsim::EvalResult r = s.host.Eval(calculation);
        PrintResult(r.value.text, r.code);
        // The result code is printed but not kept: expect compares the text alone.
        s.last = Answer{calculation, false, fmsim::ToUtf8(r.value.text), true, ""};
    } else if (cmd == "expect") {
        std::string expected = TextArgument(line, cmd);
        if (!s.last) throw ParseError{"nothing to expect of: expect follows init or eval"};
        Expect(s, *s.last, expected);
    } else if (cmd == "file") {
        s.host.SetFileName(fmsim::FromUtf8(TextArgument(line, cmd)));
    } else if (cmd == "window") {
        SetWindow(s, words);
    } else if (cmd == "getstring") {
        ExpectArgs(words, 1, 2);
        int id = static_cast<int>(ParseInteger(words[1], 0, 255, "string id"));
        auto units = static_cast<uint32_t>(words.size() > 2 ? ParseInteger(words[2], 0, 1 << 20, "units") : 1024);
        std::u16string text = s.host.GetString(static_cast<uint8_t>(id), units);
        // Failure is told by the error text, not by the returned string, so an empty string
        // without an error is printed as an answer.
        if (!s.host.LastError().empty()) PrintError(s.host.LastError());
        else PrintString(id, text);
    } else if (cmd == "message") {
        ExpectArgs(words, 1, 1);
        auto code = static_cast<uint8_t>(ParseInteger(words[1], 0, 255, "message code"));
        // These codes have branches that also keep the session's state. A shutdown sent from here,
        // for instance, would leave initialised set and EndSession would send another.
        if (code == host::kInitMessage || code == host::kIdleMessage || code == host::kShutdownMessage ||
            code == host::kGetStringMessage)
            throw ParseError{"message " + words[1] + " has its own command (init, idle, shutdown, getstring)"};
        if (!s.host.Message(code)) PrintError(s.host.LastError());
    } else if (cmd == "sleep") {
        ExpectArgs(words, 1, 1);
        double seconds = ParseSeconds(words[1]);
        WaitUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    } else if (cmd == "quit") {
        ExpectArgs(words, 0, 0);
        // Only sets the flag; the caller must test Stopped before the next line and still call
        // EndSession.
        s.quit = true;
    } else {
        throw ParseError{"unknown command '" + cmd + "'"};
    }
}

}  // namespace

void RunCommand(Session& s, const std::string& given) {
    std::string line = given;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || line[first] == '#') return;
    try {
        // eval and file take the rest of the line as it is; the others are split into words.
        std::string head = line.substr(first, line.find_first_of(" \t\r\n", first) - first);
        // Splitting would throw on an odd number of double quotes, which a file name such as 5"
        // disk may well hold.
        std::vector<std::string> words = (head == "eval" || head == "file" || head == "expect")
                                             ? std::vector<std::string>{head}
                                             : SplitWords(line);
        Dispatch(s, line, words);
        // Drops the script starts that commands other than idle, such as eval, may have recorded.
        s.host.ClearStarts();
    } catch (const ParseError& e) {
        // The session goes on after a bad line; the flag only affects the exit status.
        s.parseFailed = true;
        PrintError(e.message + ": " + line.substr(first));
    }
}

bool Stopped(const Session& s) { return s.quit || s.checkFailed || gStopRequested; }

void EndSession(Session& s) {
    if (!s.initialised) return;
    // Cleared first, so a second call does nothing.
    s.initialised = false;
    if (s.host.Shutdown()) PrintShutdown();
    else PrintError(s.host.LastError());
}

}  // namespace fmhost

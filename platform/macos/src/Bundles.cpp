// CoreFoundation bundles: a bundle folder's strings tables, read from
// Contents/Resources/NAME.strings (or NAME.strings in a .lproj folder there),
// and CFBundleCopyLocalizedString. A table is UTF-8 text of `"key" = "value";`
// entries with /* */ and // comments; anything else is reported with its line.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "CFObjects.h"
#include "MacSim.h"

namespace {

using macsim::detail::StringsTable;

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that cannot be opened gives an empty list rather than an error, so a bundle without
// Resources loads with no tables. readdir promises no order, hence the sort: it makes the choice
// between localised folders repeatable.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size test must come first, or the subtraction would wrap for a string shorter than
    // `tail`.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads one strings table; false with `error` ("file:line: what") when it is malformed.
class StringsParser {
public:
    // Keeps only a reference to `text`, which must outlive the parser; `file` is copied.
    StringsParser(const std::string& file, const std::string& text) : file_(file), text_(text) {}

    // Reads one entry per turn. The helpers advance `pos_` and, on failure, leave the reason in
    // `what_` for Fail to put into the message. Entries read before a failure stay in `table`.
    bool Parse(StringsTable& table, std::string& error) {
        // Skips a UTF-8 byte order mark, which would otherwise be taken for the start of the first
        // key.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        while (true) {
            if (!SkipBlanks()) return Fail(error);
            // The text may end only here, between entries, so an empty file is a valid table
            // without entries.
            if (pos_ >= text_.size()) return true;
            std::string key, value;
            if (!Quoted(key)) return Fail(error);
            // The chain stops at the first helper that fails, so `what_` names the earliest
            // problem.
            if (!SkipBlanks() || !Expect('=') || !SkipBlanks() || !Quoted(value) || !SkipBlanks() || !Expect(';'))
                return Fail(error);
            bool keyValid = true, valueValid = true;
            std::u16string k = macsim::detail::FromUtf8(key, &keyValid);
            std::u16string v = macsim::detail::FromUtf8(value, &valueValid);
            if (!keyValid || !valueValid) {
                what_ = "text is not UTF-8";
                return Fail(error);
            }
            // A key repeated within one file takes its last value.
            table[k] = v;
        }
    }

private:
    // Answers false so that callers can return its result directly.
    bool Fail(std::string& error) {
        error = file_ + ":" + std::to_string(line_) + ": " + what_;
        return false;
    }

    // Skips white space and comments; false on a comment that never ends.
    bool SkipBlanks() {
        // Loops because blanks and comments may follow each other in any mixture. A // comment
        // stops before its newline, which the next turn counts.
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) {
                    what_ = "comment without end";
                    return false;
                }
                // Newlines inside the comment are counted too, to keep later error messages on the
                // right line.
                line_ += static_cast<int>(std::count(text_.begin() + static_cast<long>(pos_),
                                                     text_.begin() + static_cast<long>(end), '\n'));
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Moves on only when the character matches; otherwise `pos_` stays put and the reason is
    // recorded.
    bool Expect(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        what_ = std::string("expected '") + c + "'";
        return false;
    }

    // Answers the digit's value from 0 to 15, or -1 for any other character.
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A quoted string on one line, with the escapes \" \\ \n \t \r and \Uhhhh.
    bool Quoted(std::string& out) {
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            what_ = "expected a quoted string";
            return false;
        }
        ++pos_;
        // Stops at the closing quote without consuming it, or at the end of the text; the check
        // after the loop tells the two apart.
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            // The newline is not added to `line_`, so the error names the line on which the string
            // stands.
            if (c == '\n') {
                what_ = "string without closing quote";
                return false;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash was the last character of the text; leaving the loop leads to the
            // missing-quote error below.
            if (pos_ >= text_.size()) break;
            char e = text_[pos_++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'U':
                case 'u': {
                    uint32_t cp = 0;
                    // Exactly four hex digits are needed. For \U00e9 `cp` goes 0, 0, 14, 233,
                    // which is 0xE9.
                    for (int k = 0; k < 4; ++k) {
                        int h = pos_ < text_.size() ? Hex(text_[pos_]) : -1;
                        if (h < 0) {
                            what_ = "bad \\U escape";
                            return false;
                        }
                        cp = cp * 16 + static_cast<uint32_t>(h);
                        ++pos_;
                    }
                    // Surrogate halves are refused because one alone is no character; a pair
                    // written as two escapes is refused as well.
                    if (cp >= 0xD800 && cp <= 0xDFFF) {
                        what_ = "bad \\U escape";
                        return false;
                    }
                    // `out` collects UTF-8 bytes, so the unit is converted here and Parse turns
                    // the whole string back into UTF-16.
                    out += macsim::detail::ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
                    break;
                }
                case '\n': what_ = "string without closing quote"; return false;
                default: out.push_back(e); break;  // \" \\ \' and the like stand for the character
            }
        }
        if (pos_ >= text_.size()) {
            what_ = "string without closing quote";
            return false;
        }
        ++pos_;
        return true;
    }

    std::string file_;
    const std::string& text_;
    size_t pos_ = 0;
    // Counted from 1, as shown in error messages.
    int line_ = 1;
    std::string what_;
};

bool ReadTable(const std::string& file, StringsTable& table, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Only a real read error counts. An empty file makes the insertion above set the fail state on
    // `buffer`, not on `in`, and so passes.
    if (in.bad()) {
        error = file + ": cannot be read";
        return false;
    }
    return StringsParser(file, text).Parse(table, error);
}

// Reads every .strings file of `folder` whose table is not yet known.
bool ReadTables(const std::string& folder, __CFBundle& bundle, std::string& error) {
    for (const std::string& name : Entries(folder)) {
        // ".strings" has 8 characters; a file with just that name would give a table without a
        // name and is skipped.
        if (!EndsWith(name, ".strings") || name.size() == 8) continue;
        std::string table = name.substr(0, name.size() - 8);
        // The first folder to supply a table wins as a whole: tables of the same name are not
        // merged, and the later file is not even parsed.
        if (bundle.tables.count(table)) continue;
        StringsTable entries;
        if (!ReadTable(folder + "/" + name, entries, error)) return false;
        bundle.tables.emplace(table, std::move(entries));
    }
    return true;
}

// Answers null for a null pointer or an object without the mark, so callers need a single test.
__CFBundle* BundleOf(CFBundleRef b) { return b && b->magic == macsim::detail::kMagic ? b : nullptr; }

}  // namespace

CF_API CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                               CFStringRef tableName) {
    // The caller owns one reference to a non-null answer, whether it is a new string from the
    // table or the retained `value`. A bad bundle or key, an unknown table and a missing key all
    // lead to `value`.
    __CFBundle* b = BundleOf(bundle);
    bool keyValid = key && key->magic == macsim::detail::kMagic;
    if (b && keyValid) {
        std::string table = "Localizable";
        if (tableName && tableName->magic == macsim::detail::kMagic && !tableName->s.empty())
            table = macsim::detail::ToUtf8(tableName->s);
        auto t = b->tables.find(table);
        if (t != b->tables.end()) {
            auto entry = t->second.find(key->s);
            if (entry != t->second.end()) return macsim::detail::NewString(entry->second);
        }
    }
    return value ? static_cast<CFStringRef>(CFRetain(value)) : nullptr;
}

namespace macsim {

CFBundleRef CreateBundle(const std::string& path, std::string* error) {
    // Gathers the error text locally because `error` may be null.
    std::string why;
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!IsDirectory(root + "/Contents")) {
        if (error) *error = root + ": no Contents folder";
        return nullptr;
    }
    auto* bundle = new __CFBundle;
    bundle->path = root;
    std::string resources = root + "/Contents/Resources";
    // Plain tables are read first, so they take precedence over localised ones of the same name.
    bool ok = ReadTables(resources, *bundle, why);
    // Localised folders after the plain ones, the development languages first.
    std::vector<std::string> lproj;
    // The order of this list decides which language supplies a table. With Localizable.strings in
    // both en.lproj and fr.lproj, the one in en.lproj is kept.
    for (const char* preferred : {"en.lproj", "English.lproj", "Base.lproj"})
        if (IsDirectory(resources + "/" + preferred)) lproj.push_back(preferred);
    for (const std::string& name : Entries(resources))
        if (EndsWith(name, ".lproj") && std::find(lproj.begin(), lproj.end(), name) == lproj.end() &&
            IsDirectory(resources + "/" + name))
            lproj.push_back(name);
    // Stops at the first malformed table; one bad file makes the whole bundle fail to load.
    for (size_t i = 0; ok && i < lproj.size(); ++i) ok = ReadTables(resources + "/" + lproj[i], *bundle, why);
    if (!ok) {
        if (error) *error = why;
        // The new bundle has a single reference, so this deletes it along with the tables read so
        // far.
        CFRelease(bundle);
        return nullptr;
    }
    if (error) error->clear();
    return bundle;
}

void ReleaseBundle(CFBundleRef bundle) {
    if (BundleOf(bundle)) CFRelease(bundle);
}

}  // namespace macsim

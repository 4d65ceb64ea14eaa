// Event trigger functions of the real bundle with any condition, action and key text
// (bytes split at 0xFF; U+0000 dropped, invalid UTF-8 read as U+FFFD, so no lone surrogate):
// the condition and the action are stored unchanged, as SQLite itself reads them back, the
// listing shows them unescaped, and a lookup or a clear with the key text changes nothing.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzHost.h"

namespace {

sqlite3* g_db = nullptr;
std::string g_pid;

[[noreturn]] void Fail(const char* why, const std::string& detail = std::string()) {
    std::fprintf(stderr, "fuzz_triggers: %s %s\n", why, detail.c_str());
    std::abort();
}

// Rows of a statement, cells joined by 0x1F, rows by 0x1E.
std::string Query(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(g_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Fail("prepare", sqlite3_errmsg(g_db));
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            if (t) out.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)));
            out += '\x1f';
        }
        out += '\x1e';
    }
    if (rc != SQLITE_DONE) Fail("step", sqlite3_errmsg(g_db));
    sqlite3_finalize(st);
    return out;
}

// Everything in the file that a stray statement could change.
std::string Snapshot() {
    return Query("SELECT type, name, sql FROM sqlite_master ORDER BY name") +
           Query("SELECT * FROM triggers ORDER BY PK") + Query("SELECT * FROM status") +
           Query("SELECT count(*) FROM log");
}

long DataVersion() {
    std::string v = Query("PRAGMA data_version");
    return std::strtol(v.c_str(), nullptr, 10);
}

std::string Eval(const std::string& calculation) {
    return fmsim::ToUtf8(fuzz_host::Host().Eval(calculation).value.text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_host::Host();
    fuzz_host::RegisterTextFunction();
    const std::string file = fuzz_host::DataFolder() + "/Tarnwick/Velcast/Velcast.sqliteDB";
    if (sqlite3_open_v2(file.c_str(), &g_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("open", file);
    sqlite3_busy_timeout(g_db, 5000);
    g_pid = std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::u16string> texts;
    size_t start = 0;
    for (size_t i = 0; i <= size && texts.size() < 3; ++i) {
        if (i == size || data[i] == 0xFF) {
            texts.push_back(fuzz_host::TextOfBytes(data + start, i - start));
            start = i + 1;
        }
    }
    while (texts.size() < 3) texts.emplace_back();
    fuzz_host::Texts() = texts;
    const std::string condition = fmsim::ToUtf8(texts[0]), action = fmsim::ToUtf8(texts[1]);
    const std::string keyText = fmsim::ToUtf8(texts[2]);

    const std::string before = Snapshot();
    const std::string key = Eval("twk_vc_SetEventTrigger ( Fuzz_Text ( 1 ) ; Fuzz_Text ( 2 ) )");
    if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos) Fail("no key", key);

    // Stored unchanged, as SQLite reads it back.
    const std::string stored = Query("SELECT toPID, conditionFormula, actionFormula, interval, enabled FROM triggers"
                                     " WHERE PK = " + key);
    const std::string row = g_pid + "\x1f" + condition + "\x1f" + action + "\x1f" "0\x1f" "1\x1f\x1e";
    if (stored != row) Fail("stored row differs", key);

    // The listing: the nine columns joined by "|", the row ended by a carriage return, nothing escaped.
    const std::string listing = Eval("twk_vc_GetEventTriggerData ( " + key + " )");
    const std::string expected = key + "|" + g_pid + "|" + condition + "|" + action + "|0|1|||\r";
    if (listing != expected) Fail("listing differs", key);

    // A lookup with the key text, and a clear with it as a text: no write of any kind.
    const std::string middle = Snapshot();
    const long version = DataVersion();
    Eval("twk_vc_GetEventTriggerData ( Fuzz_Text ( 3 ) )");
    if (keyText != "myEvents" && keyText != "otherEvents" && keyText != "Log") {
        const std::string answer = Eval("twk_vc_ClearEventTriggerData ( Fuzz_Text ( 3 ) )");
        if (answer != "?" + keyText) Fail("clear with a text did not answer ?", keyText);
    }
    if (DataVersion() != version || Snapshot() != middle) Fail("the file changed", keyText);

    // The clear by key takes exactly that row.
    Eval("twk_vc_ClearEventTriggerData ( " + key + " )");
    if (Snapshot() != before) Fail("clear by key left the file changed", key);
    return 0;
}

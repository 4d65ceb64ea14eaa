// Shared by the fuzz targets that drive the real bundle: a stand-in host with the
// bundle loaded and initialised on a data folder of its own, and host functions
// that hand the calculation a text untouched (no calculation literal in between).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "host/Host.h"

namespace fuzz_host {

inline std::string& DataFolder() {
    static std::string folder;
    return folder;
}

inline void RemoveDataFolder() {
    std::error_code ec;
    if (!DataFolder().empty()) std::filesystem::remove_all(DataFolder(), ec);
}

// The host, loaded and initialised once for the whole run; shut down and unloaded at exit
// (what the bundle keeps for the life of the process is the leak run's matter, not the fuzzers').
inline host::Host& Host() {
    static host::Host h;
    static bool ready = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-data-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        DataFolder() = tmpl;
        setenv("XDG_DATA_HOME", tmpl.c_str(), 1);
        std::string error;
        if (!h.Load(host::Host::DefaultBundlePath(), &error) || !h.Init(53) || h.InitAnswer() != 53) {
            std::fprintf(stderr, "fuzz: bundle not ready: %s %s\n", error.c_str(), h.LastError().c_str());
            std::abort();
        }
        h.SetFileName(u"Fuzz");
        atexit([] {
            h.Shutdown();
            h.Unload();
            RemoveDataFolder();
        });
        return true;
    }();
    (void)ready;
    return h;
}

// Texts that the host functions Fuzz_Text ( n ) answer, from 1.
inline std::vector<std::u16string>& Texts() {
    static std::vector<std::u16string> texts;
    return texts;
}

// Registers Fuzz_Text ( n ): answers the n-th text of Texts() as a text value.
inline void RegisterTextFunction() {
    fmsim::RegisterHostFunction(
        u"Fuzz_Text", 1, 1, [](const fmx::ExprEnv&, const fmx::DataVect& parameters, fmx::Data& result) -> int16_t {
            fmx::SdkError err{1, 0};
            const fmx::Text* arg = FM_DataVect_AtAsText(&parameters, 0, &err);
            const std::u16string digits = fmsim::TextOf(arg);
            size_t n = digits.empty() ? 0 : static_cast<size_t>(digits[0] - u'0');
            std::u16string text = n >= 1 && n <= Texts().size() ? Texts()[n - 1] : std::u16string();
            fmx::Text* value = fmsim::NewText(text);
            err = {1, 0};
            int16_t code = FM_Data_SetAsText(&result, value, nullptr, fmx::textType, &err);
            fmsim::DeleteText(value);
            return code;
        });
}

// The texts the bundle and SQLite can carry: no U+0000 (UTF-8 in, invalid bytes read as U+FFFD,
// so no lone surrogate can come out).
inline std::u16string TextOfBytes(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text = fmsim::FromUtf8(bytes);
    std::u16string out;
    for (char16_t c : text)
        if (c != 0) out.push_back(c);
    return out;
}

}  // namespace fuzz_host

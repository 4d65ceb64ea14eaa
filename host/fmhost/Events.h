// What fmhost prints: one line per event, human-readable or (with --json) one
// JSON object per line. Output is line-buffered, so a reader sees each event
// as it happens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/Host.h"

namespace fmhost {

void SetJsonOutput(bool json);

void PrintInit(int64_t answer);
void PrintShutdown();
void PrintResult(const std::u16string& text, int code);
void PrintScript(const host::ScriptStart& start);
void PrintString(int id, const std::u16string& text);
void PrintError(const std::string& message);
// An alert panel that the plug-in showed and the answer it got (1 the default button,
// 0 the alternate, -1 the other). The alert stand-in reports each panel through this.
void PrintAlert(const std::string& style, const std::string& title, const std::string& message,
                const std::array<std::string, 3>& buttons, int answer);

// `utf8` as a JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD.
std::string JsonString(const std::string& utf8);

}  // namespace fmhost

// The translated game files of a session, composed in memory for a text language that differs
// from the edition's own: the speech file, the books, book fonts and sprite files (when the
// language has game text) and the group files holding the caption font.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/composed_book.h"
#include "text/composed_file.h"
#include "text/composed_voices.h"

namespace mb {

struct SessionTextSummary {
    std::string language;
    uint32_t voices_entries = 0;
    VoicesTextResult voices;
    bool game_text = false;  // books, fonts and sprites were composed
    GameTextResult books;
    size_t patch_files = 0;
    size_t group_files = 0;  // composed group files holding the caption font
};

// Composes every translated file of `language` for the game folder into `table`. On failure
// returns false with the message; `table` must then be dropped (the game keeps its own files).
bool ComposeSessionFiles(const std::filesystem::path& game_folder, std::string_view language,
                         VirtualFileTable& table, SessionTextSummary& summary, std::string& error);

enum class TextLogLevel { kInfo, kWarn, kError };

// The lines the session host logs after a successful composition.
std::vector<std::pair<TextLogLevel, std::string>> SessionTextLog(const SessionTextSummary& summary);
// The error line of a failed composition.
std::string SessionTextErrorLine(std::string_view language, std::string_view message);

}  // namespace mb

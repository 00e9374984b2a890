// Game text of the books, book fonts and sprite files: the embedded packs of a language over
// the English base, and the extraction of an installation's own text.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/book_script.h"
#include "text/composed_book.h"
#include "text/game_cells.h"

namespace mb {

inline constexpr std::array<const char*, 2> kFontResources = {"MENUFONT.MMP", "BOOKFONT.MMP"};
inline constexpr std::array<const char*, 2> kSpriteResources = {"COMPASS.MSP", "BOOK.MSP"};
inline constexpr char kBookScriptFile[] = "BOOKINT.ENC";

struct ExtractedGameText {
    std::vector<BookRecord> books;
    CellMap fonts;
    CellMap sprites;
};

struct EmbeddedGameText {
    std::vector<BookRecord> books;
    std::vector<BookRecord> english_books;
    CellMap fonts;
    CellMap sprites;
};

// The resource name of a game file: its name up to the first dot.
std::string ResourceName(std::string_view file_name);

bool HasEmbeddedGameText(std::string_view language);
bool LoadEmbeddedGameText(std::string_view language, EmbeddedGameText& text, std::string& error);
bool ExtractGameText(const std::filesystem::path& game_folder, std::string_view language,
                     ExtractedGameText& text, std::string& error);

// The translated BOOKINT.ENC, MENUFONT.MMP, BOOKFONT.MMP, COMPASS.MSP and BOOK.MSP.
bool ComposeGameFiles(std::string_view language, const EmbeddedGameText& text,
                      const std::map<std::string, std::string>& sources,
                      std::map<std::string, std::string>& files, GameTextResult& result,
                      std::string& error);

}  // namespace mb

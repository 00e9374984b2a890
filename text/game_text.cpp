/*
 * Prepares the game's translated book, font and sprite files, and extracts the same kinds of text
 * from an installation. LoadEmbeddedGameText parses the packs into one structure: cells are the
 * English set with the language's replacements, and books are the translated records plus English
 * ones for labels without a translation. ComposeGameFiles takes that loaded structure and the
 * installed files' bytes and produces new bytes by file name. ExtractGameText works the other way,
 * reading members of one group file into records and cells.
 */
#include "text/game_text.h"

#include <set>

#include "text/book_encoding.h"
#include "text/book_pack.h"
#include "text/embedded_packs.h"
#include "text/group_resource.h"
#include "text/path_text.h"

namespace mb {

namespace {

std::string Pack(const std::string& name) {
    std::string data;
    EmbeddedTranslation(name, data);
    return data;
}

using CellParser = bool (*)(std::string_view, CellMap&, std::string&);

// The English pack fixes which cells exist. A language pack may list just the cells it changes,
// and the rest keep their English bytes; a key that English lacks fails the load.
bool LoadCells(std::string_view language, std::string_view kind, CellParser parse, CellMap& member,
               std::string& error) {
    if (!parse(Pack(EmbeddedName("en", kind)), member, error)) return false;
    CellMap own;
    if (!parse(Pack(EmbeddedName(language, kind)), own, error)) return false;
    for (auto& [key, cell] : own) {
        auto it = member.find(key);
        if (it == member.end()) {
            error = "a " + std::string(language) + " cell has no English base";
            return false;
        }
        it->second = std::move(cell);
    }
    return true;
}

}  // namespace

std::string ResourceName(std::string_view file_name) {
    // Without a dot, find returns npos and substr keeps the whole name. "MENUFONT.MMP" gives
    // "MENUFONT", the name used in the cell keys.
    return std::string(file_name.substr(0, file_name.find('.')));
}

bool HasEmbeddedGameText(std::string_view language) {
    std::string scratch;
    for (const std::string& name : {EmbeddedName(language, "book"), EmbeddedName(language, "fonts"),
                                    EmbeddedName(language, "sprites"), std::string("en.fonts.txt"),
                                    std::string("en.sprites.txt")}) {
        if (!EmbeddedTranslation(name, scratch)) return false;
    }
    return true;
}

bool LoadEmbeddedGameText(std::string_view language, EmbeddedGameText& text, std::string& error) {
    // Clearing first keeps data of an earlier language out. A later failure can leave `text`
    // partly filled, so use it only after true is returned.
    text = EmbeddedGameText{};
    if (!HasEmbeddedGameText(language)) {
        error = "no " + std::string(language) + " game text is part of the program";
        return false;
    }
    if (!ParseBookPack(Pack(EmbeddedName(language, "book")), text.books, error)) return false;
    std::vector<BookRecord> english;
    if (!ParseBookPack(Pack("en.book.txt"), english, error)) return false;
    std::set<std::string> labels;
    for (const auto& r : text.books) labels.insert(r.label);
    for (auto& r : english) {
        // English records fill the gaps only: with translated labels A and B and English labels A,
        // B and C, just C is kept here.
        if (!labels.count(r.label)) text.english_books.push_back(std::move(r));
    }
    if (!LoadCells(language, "fonts", ParseFontCells, text.fonts, error)) return false;
    return LoadCells(language, "sprites", ParseSpriteCells, text.sprites, error);
}

bool ExtractGameText(const std::filesystem::path& game_folder, std::string_view language,
                     ExtractedGameText& text, std::string& error) {
    text = ExtractedGameText{};
    const auto group = text_paths::ResolveNoCase(game_folder, "DATA/GROUP24");
    std::string bytes;
    if (!ReadGroupResource(group, kBookScriptFile, bytes, nullptr, error)) return false;
    std::vector<BookRecord> records;
    // The script is stored enciphered, so it passes through BookCipher before it can be parsed.
    if (!ParseBookScript(BookCipher(bytes), records, error)) return false;
    if (!BookToUtf8(language, records, text.books, error)) return false;
    for (const char* file : kFontResources) {
        // ReadFontCells clears the map it is given, so each file needs its own; reading straight
        // into text.fonts would drop the previous font.
        CellMap cells;
        if (!ReadGroupResource(group, file, bytes, nullptr, error) ||
            !ReadFontCells(ResourceName(file), bytes, cells, error)) {
            return false;
        }
        // Keys include the resource name, so glyph 0 of one font does not collide with glyph 0 of
        // the other.
        text.fonts.merge(cells);
    }
    for (const char* file : kSpriteResources) {
        CellMap cells;
        if (!ReadGroupResource(group, file, bytes, nullptr, error) ||
            !ReadSpriteCells(ResourceName(file), bytes, cells, error)) {
            return false;
        }
        text.sprites.merge(cells);
    }
    return true;
}

bool ComposeGameFiles(std::string_view language, const EmbeddedGameText& text,
                      const std::map<std::string, std::string>& sources,
                      std::map<std::string, std::string>& files, GameTextResult& result,
                      std::string& error) {
    files.clear();
    // Looks up installed bytes by exact file name and returns a pointer into the caller's map,
    // avoiding a copy. A missing file sets the error and gives null.
    auto installed = [&](const char* name) -> const std::string* {
        auto it = sources.find(name);
        if (it != sources.end()) return &it->second;
        error = std::string(name) + " is not among the installed files";
        return nullptr;
    };
    std::vector<BookRecord> records = text.books;
    // After LoadEmbeddedGameText the two lists share no label, so joining them does not give a
    // label both a translated and an English record.
    records.insert(records.end(), text.english_books.begin(), text.english_books.end());

    const std::string* book = installed(kBookScriptFile);
    if (!book) return false;
    // files[...] creates the entry before the composer runs, so after a failure the map may hold
    // empty or incomplete entries; use it only on success.
    if (!ComposeBook(*book, language, records, files[kBookScriptFile], result, error)) {
        return false;
    }
    for (const char* file : kFontResources) {
        const std::string* font = installed(file);
        // Both fonts' cells are passed; ApplyFontCells picks those whose key matches the resource
        // name.
        if (!font || !ApplyFontCells(ResourceName(file), *font, text.fonts, files[file], error)) {
            return false;
        }
    }
    for (const char* file : kSpriteResources) {
        const std::string* sprite = installed(file);
        if (!sprite ||
            !ApplySpriteCells(ResourceName(file), *sprite, text.sprites, files[file], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace mb

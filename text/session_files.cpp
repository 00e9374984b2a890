/*
 * Builds a session's translated game files in memory and words the log lines about the outcome.
 * ComposeSessionFiles loads the embedded text, then composes the speech file, the caption font
 * and, where the language has game text, the PATCH files. Results wait in local objects until the
 * last step that can fail has passed, and only then move into the table. The summary it fills on
 * the way is the input of SessionTextLog, while SessionTextErrorLine words a failure.
 */
#include "text/session_files.h"

#include <map>
#include <system_error>

#include "text/caption_font.h"
#include "text/embedded_text.h"
#include "text/game_text.h"
#include "text/group_resource.h"
#include "text/l10n_codepage.h"
#include "text/path_text.h"

namespace mb {

namespace {

// A tag missing from the language table stands in for its own name.
std::string EnglishName(std::string_view language) {
    const std::string tag(language);
    const mb_l10n_language_info* info = mb_l10n_language(tag.c_str());
    return info ? info->english_name : tag;
}

// The error_code form makes a missing or unreadable path count as false instead of throwing.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool ComposeSessionFiles(const std::filesystem::path& game_folder, std::string_view language,
                         VirtualFileTable& table, SessionTextSummary& summary, std::string& error) {
    // Resetting first keeps counts of an earlier run out of this one. After a failure the summary
    // is only partly filled.
    summary = SessionTextSummary{};
    summary.language = std::string(language);

    EmbeddedText text;
    if (!LoadEmbeddedText(language, text, error)) return false;

    const auto voices_path = text_paths::ResolveNoCase(game_folder, "CD/DATA/VOICES");
    VoicesFile voices;
    if (!ReadVoices(voices_path, voices, error)) return false;
    ComposedFile voices_file;
    if (!ComposeVoices(voices_path, voices, text.subtitles, voices_file, summary.voices, error)) {
        return false;
    }
    summary.voices_entries = static_cast<uint32_t>(voices.entries.size());

    // The caption font is read from the CD group alone, and this one original and its translated
    // form serve both group files below. This group is therefore required.
    const auto cd_group = text_paths::ResolveNoCase(game_folder, "CD/DATA/GROUP24");
    std::string game_font;
    if (!ReadGroupResource(cd_group, "CCFONT.SCX", game_font, nullptr, error)) return false;
    std::string translated_font;
    if (!ApplyGlyphCells(game_font, text.glyphs, translated_font, error)) return false;

    // Stays empty for a language without game text, so no PATCH file is added and the count stays
    // 0.
    std::map<std::string, std::string> patch_files;
    if (HasEmbeddedGameText(language)) {
        EmbeddedGameText game_text;
        if (!LoadEmbeddedGameText(language, game_text, error)) return false;
        std::map<std::string, std::string> sources;
        std::vector<const char*> names = {kBookScriptFile};
        names.insert(names.end(), kFontResources.begin(), kFontResources.end());
        names.insert(names.end(), kSpriteResources.begin(), kSpriteResources.end());
        for (const char* name : names) {
            // sources[name] creates the entry that the read fills. A single resource that cannot
            // be read fails the whole composition, captions and speech included.
            if (!ReadGroupResource(cd_group, name, sources[name], nullptr, error)) return false;
        }
        if (!ComposeGameFiles(language, game_text, sources, patch_files, summary.books, error)) {
            return false;
        }
        summary.game_text = true;
    }

    std::vector<std::pair<std::filesystem::path, ComposedFile>> groups;
    for (const char* relative : {"DATA/GROUP24", "CD/DATA/GROUP24"}) {
        const auto path = text_paths::ResolveNoCase(game_folder, relative);
        // A group file that is absent is skipped rather than reported, so an installation without
        // DATA/GROUP24 still composes.
        if (!IsRegularFile(path)) continue;
        ComposedFile group;
        if (!ComposeFont(path, game_font, translated_font, group, error)) return false;
        groups.emplace_back(path, std::move(group));
    }

    // Every step succeeded: fill the table in the order the DOS layer is given it.
    table.Add(text_paths::Utf8(voices_path), std::move(voices_file));
    // The map hands out its files sorted by name. Moving the bytes out leaves the entries in
    // place, so the size taken after the loop is still right.
    for (auto& [name, bytes] : patch_files) {
        ComposedFile file;
        file.AddBytes(std::move(bytes));
        // This path is joined as written, without the case-insensitive lookup used for the other
        // files.
        table.Add(text_paths::Utf8(game_folder / "PATCH" / name), std::move(file));
    }
    summary.patch_files = patch_files.size();
    // The paths are the resolved ones, spelled as found on disk.
    for (auto& [path, group] : groups) table.Add(text_paths::Utf8(path), std::move(group));
    summary.group_files = groups.size();
    return true;
}

// The first line always appears; the warnings and the game text line depend on the summary. Call
// it only after a successful composition, since it words the counts as final.
std::vector<std::pair<TextLogLevel, std::string>> SessionTextLog(const SessionTextSummary& s) {
    std::vector<std::pair<TextLogLevel, std::string>> lines;
    lines.emplace_back(TextLogLevel::kInfo, "text: " + EnglishName(s.language) + ", " +
                                                std::to_string(s.voices.translated) + " of " +
                                                std::to_string(s.voices_entries) +
                                                " dialogue entries; original audio retained");
    if (s.voices.kept > 0) {
        lines.emplace_back(TextLogLevel::kWarn, "text: " + std::to_string(s.voices.kept) +
                                                    " entries keep the release's own text");
    }
    // One warning per listed entry, so the log can grow with their number.
    for (const auto& id : s.voices.lacking) {
        lines.emplace_back(TextLogLevel::kWarn,
                           "text: entry " + id + " holds a character its font lacks");
    }
    if (s.game_text) {
        lines.emplace_back(TextLogLevel::kInfo,
                           "text: " + std::to_string(s.books.translated) + " book records (" +
                               std::to_string(s.books.kept) + " keep the release's text), " +
                               std::to_string(s.patch_files) + " PATCH files");
    }
    return lines;
}

// Only builds the text; logging it is left to the caller. For "fr" the line begins "text: the
// French text cannot be used", with the message in brackets.
std::string SessionTextErrorLine(std::string_view language, std::string_view message) {
    return "text: the " + EnglishName(language) + " text cannot be used (" + std::string(message) +
           "); the release's own text stays";
}

}  // namespace mb

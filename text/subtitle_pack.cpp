/*
 * Converts speech captions between three forms: the game's VOICES file, a TextPack in memory and a
 * line-based UTF-8 pack text. In the text an S line opens an entry with its id and each P line
 * after it adds one escaped page. ExtractTextPack goes from the game files through a TextPack to
 * the text, and ParseSubtitles goes from the text back to a TextPack, using the callback reader as
 * its only parser. Entries are kept in a map, so the written text is sorted by id.
 */
#include "text/subtitle_pack.h"

#include <cstring>
#include <new>

#include "text/group_resource.h"
#include "text/l10n_codepage.h"
#include "text/path_text.h"
#include "text/voices_file.h"

// Entries go out as soon as they are complete, so a bad line further down returns -1 after earlier
// entries have already reached the callback.
int mb_l10n_read_subtitles(const char* data, size_t len,
                           void (*on_entry)(void* ctx, const char* id, int page_count,
                                            const char* const* pages),
                           void* ctx) {
    try {
        if (!data || len == 0) return -1;
        const std::string_view text(data, len);
        auto line_at = [&](size_t pos, size_t& next) {
            const size_t eol = text.find('\n', pos);
            std::string_view line =
                eol == std::string_view::npos ? text.substr(pos) : text.substr(pos, eol - pos);
            // Without a newline the last line runs to the end of the text, and this position ends
            // the reading loop.
            next = eol == std::string_view::npos ? text.size() : eol + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return line;
        };
        size_t pos = 0;
        if (line_at(0, pos) != mb::kSubtitlesHeader) return -1;

        bool open = false;
        char id[9] = {};
        std::vector<std::string> pages;
        int delivered = 0;
        // The pointers lead into pages, which is cleared for the next entry, so a callback has to
        // copy what it wants to keep. An S line without P lines is delivered with a count of 0.
        auto deliver = [&] {
            std::vector<const char*> ptrs;
            for (const auto& p : pages) ptrs.push_back(p.c_str());
            if (on_entry) on_entry(ctx, id, static_cast<int>(pages.size()), ptrs.data());
            ++delivered;
        };
        while (pos < text.size()) {
            size_t next;
            const std::string_view line = line_at(pos, next);
            pos = next;
            if (line.empty()) continue;
            if (line[0] == 'P') {
                // A page needs an entry opened by an S line before it, and an entry holds at most
                // 64 pages.
                if (line.size() < 2 || line[1] != '\t' || !open || pages.size() >= 64) return -1;
                std::string page;
                const std::string_view rest = line.substr(2);
                for (size_t i = 0; i < rest.size(); ++i) {
                    // A backslash takes the next byte with it: n, r and t become control
                    // characters and other bytes stand for themselves, so two backslashes give
                    // one. A lone backslash at the end of the line is kept.
                    if (rest[i] == '\\' && i + 1 < rest.size()) {
                        const char e = rest[++i];
                        page += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    } else {
                        page += rest[i];
                    }
                }
                if (!mb_utf8_valid(page.data(), page.size())) return -1;
                pages.push_back(std::move(page));
            } else if (line[0] == 'S') {
                if (line.size() < 2 || line[1] != '\t') return -1;
                if (open) deliver();
                pages.clear();
                const std::string_view rest = line.substr(2);
                // An id is passed on as a NUL-terminated text: one holding a NUL byte would
                // arrive as another id, so it is refused like an empty one.
                if (rest.empty() || rest.size() > 8 || rest.find('\0') != std::string_view::npos) {
                    return -1;
                }
                // The array has 9 bytes and an id at most 8, so zeroing it first leaves a
                // terminator and nothing of a longer earlier id.
                std::memset(id, 0, sizeof id);
                std::memcpy(id, rest.data(), rest.size());
                open = true;
            } else {
                return -1;
            }
        }
        // An entry is normally sent when the next S line arrives; the last one has none after it.
        if (open) deliver();
        return delivered;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace mb {

// On failure the pack keeps the entries delivered before the bad line.
bool ParseSubtitles(std::string_view text, std::string_view language, TextPack& pack,
                    std::string& error) {
    pack.language = std::string(language);
    pack.entries.clear();
    auto on_entry = [](void* ctx, const char* id, int count, const char* const* pages) {
        auto* target = static_cast<TextPack*>(ctx);
        std::vector<std::string> list(pages, pages + count);
        // A repeated id replaces the pages of the earlier entry.
        target->entries[id] = std::move(list);
    };
    if (mb_l10n_read_subtitles(text.data(), text.size(), on_entry, &pack) < 0) {
        error = "the " + std::string(language) + " subtitles file is not valid";
        return false;
    }
    return true;
}

std::string FormatSubtitles(const TextPack& pack) {
    std::string out = kSubtitlesHeader;
    out += '\n';
    for (const auto& [id, pages] : pack.entries) {
        out += "S\t";
        out += id;
        out += '\n';
        for (const auto& page : pages) {
            const std::string plain(page.c_str());  // up to the first NUL
            // Room for two output bytes per input byte, plus a closing NUL.
            std::string buffer(plain.size() * 2 + 1, '\0');
            const size_t n = mb_l10n_escape(plain.c_str(), buffer.data(), buffer.size());
            out += "P\t";
            out.append(buffer.data(), n == static_cast<size_t>(-1) ? 0 : n);
            out += '\n';
        }
    }
    return out;
}

bool ExtractTextPack(const std::filesystem::path& folder, std::string_view language,
                     std::string& pack_text, std::string& caption_font, std::string& error) {
    const std::string lang(language);
    if (!mb_l10n_has_codec(lang.c_str())) {
        error = "no caption font encoding for " + lang;
        return false;
    }
    VoicesFile voices;
    if (!ReadVoices(text_paths::ResolveNoCase(folder, "DATA/VOICES"), voices, error)) return false;
    if (!ReadGroupResource(text_paths::ResolveNoCase(folder, "DATA/GROUP24"), "CCFONT.SCX",
                           caption_font, nullptr, error)) {
        return false;
    }
    TextPack pack;
    pack.language = lang;
    for (const auto& entry : voices.entries) {
        auto& pages = pack.entries[entry.id];
        // If VOICES lists an id twice, the pages of the later entry win instead of being appended.
        pages.clear();
        for (const auto& page : VoicesPages(entry.text)) {
            std::string buffer(page.size() * 3 + 1, '\0');
            const size_t n = mb_l10n_to_utf8(lang.c_str(), page.data(), page.size(), buffer.data(),
                                             buffer.size());
            if (n == static_cast<size_t>(-1)) {
                error = "entry " + entry.id + " has a byte the " + lang + " font lacks";
                return false;
            }
            pages.emplace_back(buffer.data(), n);
        }
    }
    // Set only once every page is decoded; caption_font may already be filled when an entry fails.
    pack_text = FormatSubtitles(pack);
    return true;
}

}  // namespace mb

// Speech subtitle packs: the caption pages of each speech id as UTF-8 text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/pack_kinds.h"

// Parses a subtitle pack, calling on_entry once per entry in file order; returns the number of
// entries delivered, or -1 for an invalid pack.
int mb_l10n_read_subtitles(const char* data, size_t len,
                           void (*on_entry)(void* ctx, const char* id, int page_count,
                                            const char* const* pages),
                           void* ctx);

namespace mb {

struct TextPack {
    std::string language;
    std::map<std::string, std::vector<std::string>> entries;  // id -> pages
};

bool ParseSubtitles(std::string_view text, std::string_view language, TextPack& pack,
                    std::string& error);
std::string FormatSubtitles(const TextPack& pack);
bool ExtractTextPack(const std::filesystem::path& folder, std::string_view language,
                     std::string& pack_text, std::string& caption_font, std::string& error);

}  // namespace mb

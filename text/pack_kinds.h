// Kinds of embedded text pack and the header line each one begins with.
#pragma once

#include <string_view>

namespace mb {

// The header line of each kind: "# Mirebrook Ravudiduze ", the kind's words, " 1".
inline constexpr char kBookHeader[] = "# Mirebrook Ravudiduze book text 1";
inline constexpr char kCaptionFontHeader[] = "# Mirebrook Ravudiduze caption font 1";
inline constexpr char kFontHeader[] = "# Mirebrook Ravudiduze book font 1";
inline constexpr char kInterfaceHeader[] = "# Mirebrook Ravudiduze interface text 1";
inline constexpr char kMessagesHeader[] = "# Mirebrook Ravudiduze game messages 1";
inline constexpr char kSpriteHeader[] = "# Mirebrook Ravudiduze sprite entries 1";
inline constexpr char kSubtitlesHeader[] = "# Mirebrook Ravudiduze subtitles 1";
inline constexpr char kVideoHeader[] = "# Mirebrook Ravudiduze video subtitles 1";

struct PackKind {
    std::string_view kind;
    std::string_view header;
};

inline constexpr PackKind kPackKinds[] = {
    {"book", kBookHeader},           {"ccfont", kCaptionFontHeader}, {"fonts", kFontHeader},
    {"interface", kInterfaceHeader}, {"messages", kMessagesHeader},  {"sprites", kSpriteHeader},
    {"subtitles", kSubtitlesHeader}, {"video", kVideoHeader},
};

// The header line of a pack kind, or an empty view for an unknown kind.
constexpr std::string_view PackHeader(std::string_view kind) {
    for (const auto& k : kPackKinds) {
        if (k.kind == kind) return k.header;
    }
    return {};
}

}  // namespace mb

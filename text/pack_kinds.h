// Kinds of embedded text pack and the header line each one begins with.
#pragma once

#include <string_view>

namespace mb {

struct PackKind {
    std::string_view kind;
    std::string_view header;
};

inline constexpr PackKind kPackKinds[] = {
    {"book", "# Mirebrook Ravudiduze book text 1"},
    {"ccfont", "# Mirebrook Ravudiduze caption font 1"},
    {"fonts", "# Mirebrook Ravudiduze book font 1"},
    {"interface", "# Mirebrook Ravudiduze interface text 1"},
    {"messages", "# Mirebrook Ravudiduze game messages 1"},
    {"sprites", "# Mirebrook Ravudiduze sprite entries 1"},
    {"subtitles", "# Mirebrook Ravudiduze subtitles 1"},
    {"video", "# Mirebrook Ravudiduze video subtitles 1"},
};

// The header line of a pack kind, or an empty view for an unknown kind.
constexpr std::string_view PackHeader(std::string_view kind) {
    for (const auto& k : kPackKinds) {
        if (k.kind == kind) return k.header;
    }
    return {};
}

}  // namespace mb

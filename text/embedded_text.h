// A language's speech-subtitle text: its subtitle pack and caption glyphs over the English ones.
#pragma once

#include <string>
#include <string_view>

#include "text/caption_font.h"
#include "text/subtitle_pack.h"

namespace mb {

struct EmbeddedText {
    TextPack subtitles;
    GlyphMap glyphs;
};

bool HasEmbeddedText(std::string_view language);
bool LoadEmbeddedText(std::string_view language, EmbeddedText& text, std::string& error);

}  // namespace mb

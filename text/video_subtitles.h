// Movie subtitles: the game's own subtitle files of the French and Brazilian editions and the
// embedded video subtitle packs, as movie cue maps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/pack_kinds.h"

namespace mb {

struct VideoCue {
    uint32_t frame = 0;
    std::string text;  // empty: no subtitle from this frame on
};

using VideoCueList = std::vector<VideoCue>;
using VideoCueMap = std::map<std::string, VideoCueList>;

bool HasVideoEncoding(std::string_view language);
bool DecodeNativeSubtitles(std::string_view language, std::string_view bytes, VideoCueList& cues,
                           std::string& error);
bool ExtractVideoSubtitles(const std::filesystem::path& game_folder, std::string_view language,
                           VideoCueMap& map, std::string& error);
std::string FormatVideoPack(const VideoCueMap& map);
bool ParseVideoPack(std::string_view text, VideoCueMap& map, std::string& error);
bool HasEmbeddedVideo(std::string_view language);
bool LoadEmbeddedVideo(std::string_view language, VideoCueMap& map, std::string& error);
std::string VideoMovieName(std::string_view path);
std::string VideoAudioVariant(std::string_view voice_language);

}  // namespace mb

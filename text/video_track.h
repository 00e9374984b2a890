// The subtitle of each presented movie frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/video_subtitles.h"

namespace mb {

// The cue list of a movie: "<key>@<variant>" when the variant is given and present, else "<key>".
const VideoCueList* FindVideoCues(const VideoCueMap& map, std::string_view movie,
                                  std::string_view variant);

// The text of the last cue starting at or before `frame`, else the empty text.
const std::string& VideoCueAt(const VideoCueList& cues, uint64_t frame);

struct VideoSubtitleSession {
    bool active = false;
    bool stopped = false;  // the frame counter went backwards: nothing more in this play
    uint32_t movie = 0;    // the play number followed
    uint32_t last_frame = 0;

    const std::string& Text(uint32_t play, const VideoCueList* cues, uint32_t frame);
    void End() { active = false; }
};

struct VideoSubtitleTrack {
    bool enabled = false;
    const VideoCueList* cues = nullptr;
    VideoSubtitleSession session;

    bool Open(bool subtitles_enabled, const VideoCueMap& map, std::string_view movie,
              std::string_view variant);
    void Close();
    const std::string& Frame(uint32_t play, uint32_t frame);
};

}  // namespace mb

/*
 * Picks the subtitle text for each movie frame. Opening a track finds the movie's cue list, and
 * each frame then passes through the session, which follows the play number and falls silent once
 * frames run backwards, before the cue is looked up. The track only points into the cue map, so
 * the map must stay alive and unchanged until Close.
 */
#include "text/video_track.h"

namespace mb {

const VideoCueList* FindVideoCues(const VideoCueMap& map, std::string_view movie,
                                  std::string_view variant) {
    const std::string key = VideoMovieName(movie);
    if (!variant.empty()) {
        auto it = map.find(key + "@" + std::string(variant));
        if (it != map.end()) return &it->second;
    }
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// With cues at frames 10 and 40, frame 25 gives the first text and frame 5 the empty one.
const std::string& VideoCueAt(const VideoCueList& cues, uint64_t frame) {
    static const std::string kEmpty;
    const std::string* found = &kEmpty;
    for (const auto& cue : cues) {
        if (cue.frame > frame) break;
        found = &cue.text;
    }
    return *found;
}

const std::string& VideoSubtitleSession::Text(uint32_t play, const VideoCueList* cues,
                                              uint32_t frame) {
    static const std::string kEmpty;
    if (!active || play != movie) {
        active = true;
        stopped = false;
        movie = play;
    } else if (frame < last_frame) {
        // Lasts until another play number arrives or End is called, even if the frames rise again.
        stopped = true;
        last_frame = frame;
        return kEmpty;
    }
    last_frame = frame;
    if (frame == 0 || !cues || stopped) return kEmpty;
    return VideoCueAt(*cues, frame);
}

bool VideoSubtitleTrack::Open(bool subtitles_enabled, const VideoCueMap& map,
                              std::string_view movie, std::string_view variant) {
    Close();
    if (!subtitles_enabled || movie.empty()) return false;
    enabled = true;
    cues = FindVideoCues(map, movie, variant);
    return cues && !cues->empty();
}

void VideoSubtitleTrack::Close() {
    enabled = false;
    cues = nullptr;
    session.End();
}

const std::string& VideoSubtitleTrack::Frame(uint32_t play, uint32_t frame) {
    static const std::string kEmpty;
    if (!cues) return kEmpty;
    return session.Text(play, cues, frame);
}

}  // namespace mb

// Small game files that the real start-up reads, for test game folders.
#pragma once
#include <string>

namespace guest_test {

// A VOICES file without lines: both tables would start right after the three header words.
inline std::string empty_voices() {
    return std::string{0, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0};
}

// A caption font sheet of one 8 x 8 cell, blank.
inline std::string caption_font_sheet() {
    std::string out(778 + 64, '\0');
    out[4] = 8;
    out[6] = 8;
    return out;
}

}  // namespace guest_test

/*
 * Builds the default configuration text and checks group files by name and header, working purely
 * on values the caller passes in.
 */
#include "install/media/installer_config.h"

namespace mb {

std::string InstallerConfig(bool captions) {
    static const char* const kLines[] = {
        "CD=D:\\",        "reverse=0",     "full=1",         "sound=E016",      "music=A009",
        "soundio=220",    "musicio=388",   "dma=1",          "irq=7",           "video=svga",
        "input=keyboard", "vidspeed=fast", nullptr,          "sfx_vol=9",       "music_vol=9",
        "brightness=0",   "mouse_sen=5",   "MOUSE_OPTION=B", "#MUSIC_DISABLED", "#SFX_DISABLED",
    };
    std::string text;
    for (const char* line : kLines) {
        // The null entry marks the caption line, the one line that depends on the argument.
        text += line ? line : (captions ? "caption_on_" : "#caption_on_");
        text += "\r\n";
    }
    return text;
}

bool IsGroupFileName(std::string_view name) {
    if (name.size() != 7) return false;
    for (int i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "GROUP"[i]) return false;
    }
    return name[5] >= '0' && name[5] <= '9' && name[6] >= '0' && name[6] <= '9';
}

bool GroupHeaderSize(const std::vector<uint8_t>& first_bytes, int64_t file_size, uint64_t& out) {
    if (file_size < 2 || first_bytes.size() < 2) return false;
    uint64_t count = first_bytes[0] | uint64_t(first_bytes[1]) << 8;
    // Bytes 03 00 give 3 entries and 22 * 3 + 2 = 68, so the file must hold 68 bytes. A 16-bit
    // count cannot overflow here; a zero or oversized count still sets out.
    out = 22 * count + 2;
    return count != 0 && out <= static_cast<uint64_t>(file_size);
}

}  // namespace mb

/*
 * Reads the settings file word by word and turns each recognised word into a stored setting.
 * config_read first presets the switches, then passes each word to config_parse_line, which finds
 * its key in a table and either stores a fixed value or has config_parse_digit read the number
 * behind the key. Volumes, brightness, mouse sensitivity and video settings also raise a bit in
 * cfg_present_mask. The game's system initialisation later gives defaults to those whose bit is
 * still clear, so it has to run after config_read.
 */
#include "game/system/config.h"

#include "game/crt/format.h"
#include "game/crt/streams.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/routine.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kReadVa = routine_va(kConfigRoutines + 0),
    kParseLineVa = routine_va(kConfigRoutines + 1),
    kParseDigitVa = routine_va(kConfigRoutines + 2),
};

enum class Effect {
    CaptionsOn,
    CaptionsOff,
    MusicVolume,
    SfxVolume,
    Brightness,
    MouseSensitivity,
    VideoSvga,
    VideoVga,
    SpeedSlow,
    SpeedMedium,
    SpeedFast,
    MouseOption,
    SfxOff,
    SpeechOff,
    MusicOff,
    DebugLevel,
};

// The compared count may differ from the key's length. One more takes in the terminator, so
// SFX_DISABLED must be the whole word; fewer accepts a shortened word, as with the 13 of
// SPEECH_DISABLED.
struct Key {
    const char* key;
    u32 compared;  // characters compared: the key's length matches every word it begins
    Effect effect;
};

// No word can match two of these keys, so their order does not affect the result. They must be
// upper case, because the word is raised to upper case before the comparison.
constexpr Key kKeys[] = {
    {"CAPTION_ON_", 11, Effect::CaptionsOn},  {"CAPTION_OFF", 11, Effect::CaptionsOff},
    {"MUSIC_VOL=", 10, Effect::MusicVolume},  {"SFX_VOL=", 8, Effect::SfxVolume},
    {"BRIGHTNESS=", 11, Effect::Brightness},  {"MOUSE_SEN=", 10, Effect::MouseSensitivity},
    {"VIDEO=SVGA", 10, Effect::VideoSvga},    {"VIDEO=VGA", 9, Effect::VideoVga},
    {"VIDSPEED=SLOW", 13, Effect::SpeedSlow}, {"VIDSPEED=MEDIUM", 15, Effect::SpeedMedium},
    {"VIDSPEED=FAST", 13, Effect::SpeedFast}, {"MOUSE_OPTION=", 13, Effect::MouseOption},
    {"SFX_DISABLED", 13, Effect::SfxOff},     {"SPEECH_DISABLED", 13, Effect::SpeechOff},
    {"MUSIC_DISABLED", 15, Effect::MusicOff}, {"TOVAK=", 6, Effect::DebugLevel},
};

// strncmp of the word in guest memory with a key, over n characters.
bool matches(gstr word, const char* key, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const u8 a = rd8(word.addr() + i), b = static_cast<u8>(key[i]);
        if (a != b) return false;
        // Both strings end here, which also keeps the loop from reading past the key when the
        // count includes its terminator.
        if (!a) return true;
    }
    return true;
}

u32 key_length(const char* key) {
    u32 n = 0;
    while (key[n]) ++n;
    return n;
}

// The character after a key of length n, as the guest's byte.
u8 after(gstr word, const char* key) {
    return rd8(word.addr() + key_length(key));
}

// These are the characters at which a %s scan stops, which the skipping loop in config_read relies
// on.
bool is_space(i32 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Accepts whole numbers, not just one digit. A value out of range leaves both the variable and its
// mask bit alone, so MUSIC_VOL=12 ends up with the default of 9. Text without a number gives 0
// from atoi, which counts as a present setting where 0 is allowed.
void config_parse_digit(gstr text, i16 minimum, i16 maximum, u32 mask_bit, u32 variable) {
    FuncScope f(kParseDigitVa);
    const i32 n = crt::atoi(text);
    if (n < minimum || n > maximum) return;
    wr16(variable, static_cast<u16>(n));
    cfg_present_mask |= mask_bit;
}

void config_parse_line(gstr word) {
    FuncScope f(kParseLineVa);
    crt::strupr(word);
    for (const Key& k : kKeys) {
        if (!matches(word, k.key, k.compared)) continue;
        // The value starts after the full key, whatever number of characters was compared.
        const gstr rest(word.addr() + key_length(k.key));
        switch (k.effect) {
            case Effect::CaptionsOn:
                cfg_captions = 1;
                break;
            case Effect::CaptionsOff:
                cfg_captions = 0;
                break;
            case Effect::MusicVolume:
                config_parse_digit(rest, 0, 9, kPresentMusicVolume, cfg_music_volume.address());
                break;
            case Effect::SfxVolume:
                config_parse_digit(rest, 0, 9, kPresentSfxVolume, cfg_sfx_volume.address());
                break;
            case Effect::Brightness:
                config_parse_digit(rest, 0, 9, kPresentBrightness, cfg_brightness.address());
                break;
            case Effect::MouseSensitivity:
                config_parse_digit(rest, 0, 9, kPresentMouseSensitivity,
                                   cfg_mouse_sensitivity.address());
                break;
            case Effect::VideoSvga:
                cfg_video_svga = 1;
                cfg_present_mask |= kPresentVideoMode;
                break;
            case Effect::VideoVga:
                cfg_video_svga = 0;
                cfg_present_mask |= kPresentVideoMode;
                break;
            case Effect::SpeedSlow:
            case Effect::SpeedMedium:
            case Effect::SpeedFast:
                cfg_video_speed = k.effect == Effect::SpeedSlow     ? 0
                                  : k.effect == Effect::SpeedMedium ? 1
                                                                    : 2;
                cfg_present_mask |= kPresentVideoSpeed;
                break;
            case Effect::MouseOption:
                // The letter becomes a number from 1: A gives 65 - 65 + 1 = 1 and B gives 2. Lower
                // case works too, as the word has been raised already.
                cfg_mouse_option = static_cast<u16>(static_cast<u8>(after(word, k.key) - 65) + 1);
                break;
            case Effect::SfxOff:
                cfg_sfx_on = 0;
                break;
            case Effect::SpeechOff:
                cfg_speech_on = 0;
                break;
            case Effect::MusicOff:
                cfg_music_on = 0;
                break;
            case Effect::DebugLevel: {
                debug_level = static_cast<u8>(after(word, k.key) - 48);
                // Only level 1 opens the log, and mode "wt" empties any earlier one.
                if (debug_level == 1) {
                    GuestText name("tovak.log");
                    GuestText mode("wt");
                    debug_log = file_open(name.str(), mode.str());
                }
                break;
            }
        }
        return;
    }
}

void config_read() {
    FuncScope f(kReadVa);
    // These settings have no bit in the present mask, so their defaults must be in place before
    // the first word is parsed.
    cfg_music_on = 1;
    cfg_sfx_on = 1;
    cfg_speech_on = 1;
    cfg_captions = 0;
    debug_level = 0;
    debug_log = 0;
    GuestText name("config");
    GuestText mode("r");
    const u32 stream = file_open(name.str(), mode.str());
    if (!stream) fatal_error_text_at("ERROR:  Cannot find CONFIG file.  Please run SETUP.");
    // the scan stores through a pointer argument; a word longer than the buffer is cut and the
    // rest of it skipped
    GuestFrame word(kConfigWordSize);
    GuestFrame args(4);
    wr32(args.addr(), word.addr());
    // The width is kConfigWordSize less one for the terminator; change the two together.
    GuestText pattern("%143s");
    while (crt::vfscanf(stream, pattern.str(), args.addr()) != -1) {
        // After an ordinary word the first character read is already white space and is put back,
        // so nothing is lost. Only a word cut at 143 characters has a tail to discard. At the end
        // of the file the loop stops and the last word is still parsed.
        for (i32 c = crt::fgetc(stream); c != -1; c = crt::fgetc(stream)) {
            if (is_space(c)) {
                crt::ungetc(c, stream);
                break;
            }
        }
        config_parse_line(word.str());
    }
    file_close(stream);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kReadVa, config_read, Watcom);
MB_GUEST_ROUTINE(kParseLineVa, config_parse_line, Watcom);
MB_GUEST_ROUTINE(kParseDigitVa, config_parse_digit, Watcom);

}  // namespace sys

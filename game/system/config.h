// The settings file CONFIG: one word at a time, each matched against the option keys.
#pragma once
#include "game/crt/strings.h"
#include "runtime/guest/memory_view.h"

namespace sys {

using crt::gstr;
using mb::guest::Global;

constexpr Global<u16> cfg_captions{0x69C6C8};
constexpr Global<u16> cfg_music_on{0x69C6B8};
constexpr Global<u16> cfg_sfx_on{0x69C6B6};
constexpr Global<u16> cfg_speech_on{0x69C6BC};
constexpr Global<u16> cfg_music_volume{0x69C6C6};
constexpr Global<u16> cfg_sfx_volume{0x69C6C2};
constexpr Global<u16> cfg_brightness{0x69C6A2};
constexpr Global<u16> cfg_mouse_sensitivity{0x69C6A6};
constexpr Global<u32> cfg_video_svga{0x699DD0};
constexpr Global<u32> cfg_video_speed{0x699DD4};
constexpr Global<u16> cfg_mouse_option{0x69C6D2};
constexpr Global<u32> cfg_present_mask{0x4ECBB6};

// Bits of cfg_present_mask.
enum : u32 {
    kPresentSfxVolume = 0x4,
    kPresentMusicVolume = 0x8,
    kPresentBrightness = 0x10,
    kPresentMouseSensitivity = 0x20,
    kPresentVideoMode = 0x80,
    kPresentVideoSpeed = 0x100,
};

// A word is read into a buffer of this size.
constexpr u32 kConfigWordSize = 144;

void config_read();
void config_parse_line(gstr word);
void config_parse_digit(gstr text, i16 minimum, i16 maximum, u32 mask_bit, u32 variable);

}  // namespace sys

// The end credits: one tall 16-colour picture scrolled up the 640 x 350 planar screen a line at
// a time by moving the CRT controller's start address.
#pragma once
#include "game/crt/strings.h"

namespace sys {

// The credits' state in the system services' data block.
constexpr u32 kSystemData = 0x00EF0000;
constexpr u32 kCreditsPicture = kSystemData + 0x000;        // u32 stream of "credit.dat"
constexpr u32 kCreditsPalette = kSystemData + 0x004;        // u32 stream of "credit.pal"
constexpr u32 kCreditsSegment = kSystemData + 0x008;        // u32 DOS block segment
constexpr u32 kCreditsBlock = kSystemData + 0x00C;          // u32 its linear address
constexpr u32 kCreditsLine = kSystemData + 0x010;           // u16 next display line, 0..349
constexpr u32 kCreditsStart = kSystemData + 0x012;          // u16 CRT start address last set
constexpr u32 kCreditsLineBuffer = kSystemData + 0x020;     // 320 bytes
constexpr u32 kCreditsPaletteBuffer = kSystemData + 0x200;  // 768 bytes

constexpr u32 kCreditsLines = 350;
constexpr u32 kCreditsRecord = 320;

// 0 ready; 1 no picture; 2 no palette; 3 no DOS memory.
i32 credits_open(crt::gstr folder);
// 0 a line was shown; 1 the picture has ended.
i32 credits_scroll_line();
void credits_close();

}  // namespace sys

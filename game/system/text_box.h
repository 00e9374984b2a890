// The framed message box of the 80 by 25 text screen, centred and sized to its text.
#pragma once
#include "runtime/guest/memory_view.h"

namespace sys {

// Ten message lines of 25 bytes that a line of a box can splice in with an asterisk and a digit.
constexpr u32 kMessageBoxLines = 0x69C084;
constexpr u32 kMessageBoxLineSize = 25;

// The frame's code-page-437 characters.
enum : u8 {
    kFrameTopLeft = 0xC9,
    kFrameTopRight = 0xBB,
    kFrameBottomLeft = 0xC8,
    kFrameBottomRight = 0xBC,
    kFrameHorizontal = 0xCD,
    kFrameVertical = 0xBA,
};

// Draws the MessageBoxText at `text` (a line count, then the lines, each ending in a NUL) in a box
// on a cleared text screen; -1 in x, y, width or height asks for the computed value, frame 0 draws
// no frame.
void text_mode_box_draw(i16 x, i16 y, i16 width, i16 height, i16 frame, u32 text);

// Empties the ten message lines.
void message_box_lines_clear();

}  // namespace sys

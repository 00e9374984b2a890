// Guest addresses of the 2D layer's routines and data. Routines and data that the game reaches at
// fixed addresses keep them; the others live in blocks of addresses of their own.
#pragma once
#include "runtime/types.h"

namespace gfx {

// Routines that the game only reaches by direct calls: 16 bytes apart from this base.
constexpr u32 kRoutineBase = 0x7E200000;
constexpr u32 routine_va(u32 index) {
    return kRoutineBase + 16 * index;
}

// Data of the layer that has no fixed address of its own.
constexpr u32 kDataBase = 0x00E00000;

// Screen buffer and presentation.
constexpr u32 kScreenBufferPtr = 0x4ECD05;  // u32: address of the 320 x 200 buffer
constexpr u32 kScreenBuffer = 0x663070;     // 8 margin rows above and below it
constexpr u32 kScreenMargin = 8 * 320;
constexpr u32 kPresentBuffer = 0x5040CC;  // u32: the picture shown this frame

// Image blocks.
constexpr u32 kImageScratch = kDataBase;  // 256,000 bytes
constexpr u32 kImageScratchSize = 256000;
constexpr u32 kImageDecodedSize = kDataBase + 0x3E800;  // u32

// Sprite scaling state.
constexpr u32 kSpriteScaleState = kDataBase + 0x3E810;  // 16 words

// Scaled blit set-up.
constexpr u32 kBlitState = 0x60A0E4;
constexpr u32 kMaskTemplate = 0x4E48F0;
constexpr u32 kSpriterMem = 0x4E48F4;
constexpr u32 kScaleBuffer = 0x4E48F8;
constexpr u32 kRemapOffset = 0x4E48FC;
constexpr u32 kBlitTemplates = 0x418500;  // instruction forms of the column programs

// Shade table.
constexpr u32 kShadeTablePtr = 0x650BC4;  // u32: 256-aligned start of the 88 rows
constexpr u32 kShadeTableBlock = 0x4EB897;

}  // namespace gfx

namespace gfx {

// Keyboard driver.
constexpr u32 kKeyDownTable = 0x6386C0;        // 128 bytes
constexpr u32 kKbdDriverInstalled = 0x623F24;  // u16
constexpr u32 kKbdQuitRequest = 0x4E4FD8;      // u16
constexpr u32 kKbdData = kDataBase + 0x40000;  // the driver's other state, laid out in keyboard.cpp

}  // namespace gfx

namespace gfx {

// Cursor and mouse state shared by the screen update and the mouse handler.
constexpr u32 kCursorLock = 0x4E3870;              // u16
constexpr u32 kMouseSetupDone = 0x4E3872;          // u16
constexpr u32 kCursorDrawn = 0x4E3874;             // u16
constexpr u32 kMouseHandlerDisarmed = 0x4E3876;    // u16, 1 at load
constexpr u32 kCursorSurface = 0x4E3878;           // u32, video memory
constexpr u32 kCursorSavePosX = 0x503700;          // i32
constexpr u32 kCursorSavePosY = 0x503704;          // i32
constexpr u32 kCursorSaveBuffer = 0x503708;        // 2,500 bytes
constexpr u32 kCursorImage = 0x5040D0;             // 50 x 50
constexpr u32 kCursorPosY = 0x504A94;              // i32
constexpr u32 kCursorPosX = 0x504A98;              // i32
constexpr u32 kMousePresent = 0x69C504;            // u16
constexpr u32 kCursorVisible = 0x69C4F0;           // u16
constexpr u32 kScreenShadeLevel = 0x69C6D4;        // u16
constexpr u32 kMouseData = kDataBase + 0x43000;    // the handler's other state (mouse_handler.cpp)
constexpr u32 kPresentData = kDataBase + 0x44000;  // present_routine (screen_present.cpp)
// The sub-palette's colours and the current zone's speed / 3 (palettes.h, hot_zones.h).
constexpr u32 kPaletteZoneData = kDataBase + 0x4B000;

}  // namespace gfx

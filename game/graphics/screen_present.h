// The end of a frame: the per-frame services, the one-time mouse set-up, the background under
// the cursor, the cursor drawn into the screen buffer, and the copy of the shown picture into
// video memory by the fastest of three copy routines.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

// Services of the game's other parts that a frame runs. Each may be left empty: nothing happens
// for it, the screen effect then shows the screen buffer and the tick count reads 0.
struct FrameServices {
    void (*mouse_speed_apply)(u16 speed) = nullptr;
    void (*s_service)() = nullptr;
    void (*fade_step)() = nullptr;
    void (*screen_tint_step)() = nullptr;
    u32 (*screen_effect_step)() = nullptr;
    void (*screen_shade_apply)(u16 level, u32 picture) = nullptr;
    u32 (*timer_pit2_ticks)() = nullptr;
};
void frame_services_set(const FrameServices& services);

void screen_update();
void present_routine_select();
void screen_copy_dword();
void screen_copy_word();
void screen_copy_block();
void cursor_draw(i32 x, i32 y);

// The chosen copy routine's guest address, 0 before the first frame.
u32 present_routine();

constexpr u32 kScreenCopyDwordVa = 0x4005E0;
constexpr u32 kScreenCopyWordVa = 0x400610;
constexpr u32 kScreenCopyBlockVa = 0x400660;

}  // namespace gfx

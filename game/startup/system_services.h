// What the start-up, exit and new-game routines call of the guest system services (files,
// messages, heap, configuration, group files, hot zones). The services belong to their own
// module; until it is linked in, the weak definitions beside this header give their least
// behaviour, and the module's own definitions take their place at link time.
#pragma once
#include <initializer_list>

#include "game/crt/strings.h"

namespace sys {

using crt::gstr;

u32 file_open(gstr name, gstr mode);
gstr file_gets(gstr buffer, i32 size, u32 file);
i32 file_close(u32 file);
void file_error_handler_install(u32 callback);
[[noreturn]] void fatal_error(gstr format, std::initializer_list<u32> args = {});
[[noreturn]] void fatal_read_error(gstr name);
void low_memory_init();
void low_memory_free();
void message_box_lines_clear();
void config_read();
void group_files_init();
void level_groups_fetch();
u32 mem_alloc(u32 size, gstr tag);
void mem_free(u32 block);
u32 FOPEN(gstr name, gstr mode);
u32 FREAD(u32 buffer, u32 size, u32 count, u32 handle);
i32 FSEEK(u32 handle, i32 offset, i32 whence);
i32 FCLOSE(u32 handle);
void tick_rate_set(i32 rate);
void hotzones_init();
void hotzone_save_three();
void hotzones_reset_game_view();

// Globals of the services that the start-up reads or sets.
constexpr mb::guest::Global<u8> debug_level{0x69CAF6};
constexpr mb::guest::Global<u32> debug_log_file{0x699DC4};
constexpr mb::guest::Global<i16> tick_timer_state{0x69C522};
constexpr mb::guest::Global<i16> tick_timer_state_saved{0x69C4E6};
constexpr mb::guest::Global<u32> tick_rate_cap{0x69A154};
constexpr mb::guest::Global<u32> settings_mask{0x4ECBB6};
constexpr mb::guest::Global<i16> music_volume{0x69C6C6};
constexpr mb::guest::Global<i16> sfx_volume{0x69C6C2};
constexpr mb::guest::Global<i16> brightness{0x69C6A2};
constexpr mb::guest::Global<i16> mouse_sensitivity{0x69C6A6};
constexpr mb::guest::Global<u32> video_svga{0x699DD0};
constexpr mb::guest::Global<u32> video_speed{0x699DD4};
constexpr mb::guest::Global<i16> mouse_option{0x69C6D2};
constexpr mb::guest::Global<i16> hotzone_current{0x69C4F6};
constexpr mb::guest::Global<i16> hotzone_anim_running{0x69C3E2};
constexpr mb::guest::Global<i16> hotzone_anim_mode{0x69C3C8};
constexpr mb::guest::Global<u32> hotzone_anim_zone{0x699D5C};
constexpr mb::guest::Global<i16> hotzone_count{0x69C5CE};
constexpr u32 kHotzoneTable = 0x69BB12;     // HotZone records, 27 bytes each
constexpr u32 kHotzoneDefaults = 0x4ECE91;  // the 22 built-in records
constexpr u32 kHotzoneSize = 27;
constexpr u32 kHotzoneDefaultCount = 22;

}  // namespace sys

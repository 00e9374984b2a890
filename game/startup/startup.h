// The guest program's start-up: main from its entry to the main loop, the start-up checks, the
// game system initialisation, the new-game and after-load resets and the level entry.
#pragma once
#include "runtime/guest/memory_view.h"

namespace startup {

// The program's main routine; never returns.
i32 game_main(i32 argc, u32 argv);
void files_delete_matching(u32 pattern);
void view_redraw_request();
void startup_checks();
// The free disk space the start-up checks ask for: the working files of a game twice over and,
// unless the installation is full, what the group cache may still copy to the hard disk.
i32 disk_space_required();
i32 game_system_init(i32 argc, u32 argv);
void save_folders_create();
i32 new_game_reset();
i32 game_restart();
i32 game_after_load_reset();
void level_enter();
void video_mode_restore(i16 mode, i16 force);
void end_texts_show();

// The start values that game_system_init stores before and after its middle steps.
void start_values_group_a();
void start_values_group_b();

}  // namespace startup

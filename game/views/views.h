// The body and character views, the interface screens, the books, the automap and the menus, as
// far as the start-up, the new-game reset and the exit rely on them. Until their modules land
// these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace views {

constexpr mb::guest::Global<i32> save_slot_in_progress{0x4E4344};

void placed_marks_reset();
void party_reset_to_start();
void companion_gvars_copies_free_all();
void companion_gvars_copies_clear();
void rune_circles_reset();
void journal_reset();
void gamma_table_load();
void working_files_reset();
// 1 when any of the 20 save slots holds a saved game.
u16 save_slots_any_exist();
i16 mm_session(i16 entry);
void save_slot_folder_clear();
// The body view's stack count beside the pointer, and the character panel's hot zones.
void body_view_cursor_track();
void rvm_hotzones_define(i16 first);

}  // namespace views

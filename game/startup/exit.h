// The program's orderly end and the small routines that the start-up, the new-game reset and the
// block cache share: DOS memory blocks, the DPMI memory error, cluster rounding, the clearing of
// the wall-piece tables and the reset of the party's hands.
#pragma once
#include "runtime/guest/memory_view.h"

namespace startup {

// Releases what the start-up acquired and ends the program through the library's exit.
[[noreturn]] void game_exit(i32 code);
// Linear address of a new conventional-memory block of at least size bytes, its selector
// stored at selector_out; 0 (and the selector word untouched) when DPMI refuses.
u32 dos_mem_alloc(u32 size, u32 selector_out);
u16 dos_mem_free(u16 selector);
[[noreturn]] void dpmi_memory_error(i32 code);
// ((size + c) / c) * c with c the cluster size of the current drive; 0 when c is 0.
u32 cluster_round_up(u32 size);
void game_tables_clear();
void system_init_stub();
void party_hands_reset();

}  // namespace startup

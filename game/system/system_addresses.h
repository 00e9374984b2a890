// Guest addresses of the system services' routines that the guest program only reaches by direct
// calls and that therefore have no address of their own: they live 16 bytes apart in a block of
// their own, apart from the run-time library's.
#pragma once
#include "runtime/types.h"

namespace sys {

constexpr u32 kRoutineBase = 0x7E100000;
constexpr u32 routine_va(u32 index) {
    return kRoutineBase + 16 * index;
}

// Index blocks of the modules.
enum : u32 {
    kFileWrapperRoutines = 0,  // file wrappers and the critical-error handler
    kMessageRoutines = 20,     // message boxes and open-with-retry
    kTextBoxRoutines = 40,     // text-mode box
    kHeapRoutines = 50,        // heap wrappers
    kConfigRoutines = 60,      // settings reader and tick rate
    kGroupRoutines = 80,       // group tables, disk copies, open files
    kDecoderRoutines = 120,    // the LZSS tail
    kHotzoneRoutines = 130,    // hot zones and the use-item cursor
    kCreditsRoutines = 150,    // end credits
};

}  // namespace sys

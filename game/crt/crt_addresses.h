// Guest addresses of the run-time library's routines and data. The generator and the absolute
// value keep the addresses the guest program calls them at; the other routines, which the guest
// program only reaches by direct calls, live in a block of addresses of their own, and the
// library's own data in the unassigned part of the low window above the image.
#pragma once
#include "runtime/types.h"

namespace crt {

constexpr u32 kRandVa = 0x4A70B6;
constexpr u32 kAbsVa = 0x4A72F3;
constexpr u32 kRandSeed = 0x4F8EBC;

// Routines without a guest address of their own: 16 bytes apart from this base.
constexpr u32 kRoutineBase = 0x7E000000;
constexpr u32 routine_va(u32 index) { return kRoutineBase + 16 * index; }

// The library's static data: stream records, the exit list, buffers.
constexpr u32 kDataBase = 0x00F00000;
constexpr u32 kDataSize = 0x00100000;

}  // namespace crt

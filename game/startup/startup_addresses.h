// Guest addresses of the start-up module's routines that the guest program only reaches by
// direct calls: 16 bytes apart in a block of their own.
#pragma once
#include "runtime/types.h"

namespace startup {

constexpr u32 kRoutineBase = 0x7E500000;
constexpr u32 routine_va(u32 index) {
    return kRoutineBase + 16 * index;
}

enum : u32 {
    kFilesDeleteMatchingVa = kRoutineBase + 16 * 0,
    kStartupChecksVa = kRoutineBase + 16 * 1,
    // the system services call these two at the addresses they set aside for them
    kDosMemAllocVa = 0x7E180040,
    kDosMemFreeVa = 0x7E180050,
    kDpmiMemoryErrorVa = kRoutineBase + 16 * 4,
    kClusterRoundUpVa = kRoutineBase + 16 * 5,
    kSystemInitStubVa = kRoutineBase + 16 * 6,
    kPartyHandsResetVa = kRoutineBase + 16 * 7,
};

}  // namespace startup

// Guest addresses of the sound glue's routines that have no address of their own in the guest
// program (they are reached by direct calls only): 16 bytes apart in a block of their own.
// Guest data of the glue without a fixed place lives in its own data block.
#pragma once
#include "runtime/types.h"

namespace sound {

constexpr u32 kRoutineBase = 0x7E930000;
constexpr u32 routine_va(u32 index) {
    return kRoutineBase + 16 * index;
}

enum : u32 {
    kDigitalAudioShutdownVa = routine_va(0),
    // file access with retry prompts
    kFileReadI16RetryVa = routine_va(1),
    kFileReadI32RetryVa = routine_va(2),
    kSaveFileOpenVa = routine_va(3),
    kFileReadU16Va = routine_va(4),
    // request layer
    kSfxPlaySoundAndBindAtVa = routine_va(10),
    kSfxPlayWithHandleVa = routine_va(11),
    kSfxPlayBoundToCreatureVa = routine_va(12),
    kSfxPlayBoundToMissileVa = routine_va(13),
    kSfxRequestSetVolumeVa = routine_va(14),
    kSfxFootstepIdVa = routine_va(15),
    kSfxFootstepsTurnVa = routine_va(16),
    // bound sounds
    kSfxBoundPlayVa = routine_va(20),
    kSfxBoundStopSlotVa = routine_va(21),
    kSfxBoundStopAllVa = routine_va(22),
    kSfxBoundResetVa = routine_va(23),
    // the sound module's request entries
    kSPlaySoundIdVa = routine_va(40),
    kSPlaySoundAtCreatureVa = routine_va(41),
    kSPlaySoundAtMissileVa = routine_va(42),
    kMusicAmbienceFlagGetVa = routine_va(43),
};

// Routines with an address of their own.
enum : u32 {
    kFileOpenRetryVa = 0x430A9D,
    kFileReadRetryVa = 0x430AF8,
    kSaveFileWriteVa = 0x430B84,
    kFileWriteRetryVa = 0x430BAF,
    kSpeechSetLevelsVa = 0x43090C,
    kSfxInitVa = 0x48C759,
    kSfxFootstepsWalkVa = 0x48C824,
    kSfxFootstepsStopVa = 0x48C920,
    kSfxPlaySoundVa = 0x48C984,
    kSfxPlaySoundAtVa = 0x48C9B2,
    kSfxBoundPlayAtVa = 0x485325,
    kSfxBoundStopIdVa = 0x4854DE,
    kSShutdownVa = 0x4703EF,
    kSPlaySoundAtVa = 0x470C8A,
    kSStopSoundVa = 0x46FCA2,
    kSDebugPrintVa = 0x46FA1E,
    kMusicDuckVa = 0x46FAA3,
    kPartyOutsideSpot26_6Va = 0x45C389,
};

// The glue's data block.
constexpr u32 kDataBase = 0x00EE0000;
constexpr u32 kFootstepData = kDataBase + 0x000;   // footstep state (requests.cpp)
constexpr u32 kRequestTable = kDataBase + 0x100;   // the sound module's request slots
constexpr u32 kRequestSize = 0x20;
constexpr u32 kRequestSlots = 16;

}  // namespace sound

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
    // the voice index and the speech memory
    kVoiceIndexInitVa = routine_va(30),
    kSpeechMemoryAllocVa = routine_va(31),
    kSpeechMemoryFreeVa = routine_va(32),
    // speech lines
    kSpeechLineOpenVa = routine_va(33),
    kSpeechCaptionsOnlyVa = routine_va(34),
    kSpeechPageUpdateVa = routine_va(35),
    kSpeechPlayPositionVa = routine_va(36),
    kSpeechReadKeyVa = routine_va(37),
    kSpeechDrawCaptionVa = routine_va(38),
    kTimerPit2TicksVa = routine_va(39),
    // creature sound channels
    kSfxCreatureEventSoundVa = routine_va(44),
    kBusyCounterIncVa = routine_va(45),
    kBusyCounterDecVa = routine_va(46),
    kBusyCounter2IncVa = routine_va(47),
    kBusyCounter2DecVa = routine_va(48),
    kSpeechTablesBuildVa = routine_va(49),
    kSpeechBlockTranslateVa = routine_va(50),
    kSpeechSetOverlapVa = routine_va(51),
    // the sound module's request entries
    kSPlaySoundIdVa = routine_va(40),
    kSPlaySoundAtCreatureVa = routine_va(41),
    kSPlaySoundAtMissileVa = routine_va(42),
    kMusicAmbienceFlagGetVa = routine_va(43),
    // digital start-up and exit
    kPit2TimerEventVa = routine_va(100),
    kConfigReadSoundVa = routine_va(101),
    kSoundTimerInstallVa = routine_va(102),
    kSoundTimerRemoveVa = routine_va(103),
    kPit0RestoreDefaultVa = routine_va(104),
    kDmaCountReadVa = routine_va(105),
    kDigitalDriverOpenVa = routine_va(106),
    kDigitalDriverCloseVa = routine_va(107),
    kDigitalAudioStartupVa = routine_va(108),
    // the speech line's streaming session
    kSpeechBlockReadVa = routine_va(80),
    kSpeechBlockDoneVa = routine_va(81),
    kSpeechTailBlockDoneVa = routine_va(82),
    kSpeechStartStructuresInitVa = routine_va(84),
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
    kSpeechPlayByIdVa = 0x431B44,
    kSfxCreatureRequestVa = 0x4846D7,
    kSfxCreatureChannelsStopAllVa = 0x48488C,
    kSfxCreatureStopVa = 0x4848C6,
    kSfxCreaturePlayVa = 0x484915,
    kBusyCounter2GetVa = 0x484670,
    kSpeechStepVa = 0x430E39,
    kSpeechTickVa = 0x430F7A,
    kSpeechSessionVa = 0x43129A,
    kDigiSamplePositionVa = 0x432550,
    kVideoModeRestoreVa = 0x499AD0,
    kKbdKeyAvailableVa = 0x43C458,
    kKbdGetKeyVa = 0x43C478,
    kCaptionTextDrawVa = 0x4107D0,
    kCaptionPageDrawVa = 0x7E200000 + 16 * 152,
};

// The glue's data block.
constexpr u32 kDataBase = 0x00EE0000;
constexpr u32 kFootstepData = kDataBase + 0x000;   // footstep state (requests.cpp)
constexpr u32 kRequestTable = kDataBase + 0x100;   // the sound module's request slots
constexpr u32 kRequestSize = 0x20;
constexpr u32 kRequestSlots = 16;
constexpr u32 kSpeechData = kDataBase + 0x400;     // voice index words (voices.cpp)
constexpr u32 kLineData = kDataBase + 0x500;       // line words without a fixed place
constexpr u32 kCreatureChannels = kDataBase + 0x600;  // four (handle, owner) word pairs
constexpr u32 kBusyCounters = kDataBase + 0x610;      // busy_counter, busy_counter2
constexpr u32 kSessionData = kDataBase + 0x800;       // the streaming session's words

}  // namespace sound

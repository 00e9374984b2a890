// The sound library's records in guest memory that the host shares with the library's own
// code: the per-handle sample record, the start structure, the digital driver record and the
// capability record, and the flags-word bits.
#pragma once
#include <cstddef>

#include "runtime/guest/memory_view.h"

#pragma pack(push, 1)
struct SosSampleState {
    u32 data;  // +0x00 far pointer: sample start
    u16 data_sel;
    u16 pad06;
    u32 block;  // +0x08 far pointer: block to play now
    u16 block_sel;
    u16 pad0e;
    u32 loop_start;  // +0x10 data start + loop point
    u16 loop_sel;
    u16 pad16;
    u32 length;       // +0x18 byte length of the block
    u32 length_copy;  // +0x1C
    u32 loop_length;  // +0x20
    u32 bytes_left;   // +0x24
    u32 pad28;
    u32 tail_length;   // +0x2C
    u16 flags;         // +0x30
    u16 volume;        // +0x32
    u16 sample_id;     // +0x34
    u16 channel_mode;  // +0x36
    u16 loop_count;    // +0x38
    u16 zero3a;
    u32 callback;  // +0x3C far procedure
    u16 callback_sel;
    u16 pad42;
    u32 pitch;  // +0x44 16.16
    u16 zero48;
    u16 word4a;
    u32 bytes_played;   // +0x4C
    u32 sample_length;  // +0x50
    u16 pan;            // +0x54
    u16 extra[6];       // +0x56
    u16 pad62;
    u32 zero64;
    u16 zero68;
    u8 pad6a[0x80 - 0x6A];
};
MB_RECORD_SIZE(SosSampleState, 128);
MB_FIELD_AT(SosSampleState, length, 0x18);
MB_FIELD_AT(SosSampleState, flags, 0x30);
MB_FIELD_AT(SosSampleState, callback, 0x3C);
MB_FIELD_AT(SosSampleState, pitch, 0x44);
MB_FIELD_AT(SosSampleState, bytes_played, 0x4C);
MB_FIELD_AT(SosSampleState, pan, 0x54);
MB_FIELD_AT(SosSampleState, extra, 0x56);
MB_FIELD_AT(SosSampleState, zero64, 0x64);
MB_FIELD_AT(SosSampleState, zero68, 0x68);

struct SosStartSample {
    u32 data;  // +0x00
    u16 data_sel;
    u16 pad06;
    u32 length;      // +0x08
    u16 loop_count;  // +0x0C
    u16 pad0e;
    u16 channel_mode;  // +0x10
    u16 pad12;
    u16 volume;  // +0x14
    u16 pad16;
    u16 sample_id;  // +0x18
    u16 pad1a;
    u32 callback;  // +0x1C
    u16 callback_sel;
    u16 pad22;
    u16 word24;  // +0x24
    u16 pad26;
    u16 flags;  // +0x28
    u16 pad2a;
    u32 loop_sample_length;  // +0x2C
    u32 loop_point;          // +0x30
    u32 loop_length;         // +0x34
    u32 pitch;               // +0x38
    u32 pad3c;
    u16 pan;  // +0x40
    u16 pad42;
    u32 extra[6];  // +0x44 .. +0x58, one word each in the low half
    u8 pad5c[116 - 0x5C];
};
#pragma pack(pop)
MB_RECORD_SIZE(SosStartSample, 116);
MB_FIELD_AT(SosStartSample, flags, 0x28);
MB_FIELD_AT(SosStartSample, pitch, 0x38);
MB_FIELD_AT(SosStartSample, pan, 0x40);
MB_FIELD_AT(SosStartSample, extra, 0x44);

constexpr u32 kSosSampleTable = 0x4F92E8;  // 32 far pointers, 6 bytes each
constexpr u32 kSosHandles = 32;

enum : u16 {
    kSosActive = 0x8000,
    kSosLooping = 0x4000,
    kSosStartRequest = 0x2000,
    kSosKeepOnStop = 0x1000,
    kSosContinued = 0x0800,
    kSosPitchGiven = 0x0400,
    kSosPanGiven = 0x0200,
    kSosVolumeGiven = 0x0100,
    kSosLoopSection = 0x0040,
};

// Driver record fields the host uses.
constexpr u32 kSosDriverRate = 0x10;
constexpr u32 kSosDriverService = 0x1C;
constexpr u32 kSosDriverServiceSel = 0x20;

// Guest addresses of the entries bound to host hooks and of the host calls.
constexpr u32 kSosDigiStartSample = 0x4A8B72;
constexpr u32 kSosDigiStopSample = 0x4A918B;
constexpr u32 kSosDigiContinueSample = 0x4A9239;
constexpr u32 kSosDigiSampleDone = 0x7E950080;  // reached by direct calls only (sos_timer.h block)
constexpr u32 kSosDigiMasterVolume = 0x4AA58A;
constexpr u32 kSosDigiInitDriver = 0x4AAC2F;
constexpr u32 kSosDigiUninitDriver = 0x4AB4EF;
constexpr u32 kSosDigiCaps = 0x4AB9A9;
constexpr u32 kMveAudioBytesPlayed = 0x4AC7E0;
constexpr u32 kHostCallDigitalFill = 0x7F000010;

// The library's error codes its timer, digital and MIDI entries give.
enum : u32 {
    kSosNoError = 0,
    kSosInvalidHandle = 10,
    kSosNoFreeSlot = 11,
    kSosTimerNotInstalled = 12,
    kSosInvalidRate = 13,
    kSosDriverNotFound = 14,
};

// Address of sample record n (0 when the table entry is empty).
inline u32 sos_record(u32 n) {
    return rd32(kSosSampleTable + 6 * n);
}

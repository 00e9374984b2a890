// The streaming session of a spoken line: the ring of eight 4 KiB blocks and the tail buffer
// that feed one continuous sample of the sound library, and the block callbacks that install
// the next block.
#pragma once
#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "game/sound/sound.h"

namespace sound {

// The start structures the session hands to the sound library: eight for the ring (their data
// points into the line's speech memory) and sixteen for the tail (into the tail buffer).
constexpr u32 kStartSampleSize = sizeof(SosStartSample);
constexpr u32 kSpeechRingStarts = 0x627FAC;
constexpr u32 kSpeechTailStarts = 0x62781C;
constexpr u32 kSpeechTailBuffers = 0x62834C;  // 64 KiB
constexpr u32 kSpeechRingSlots = 8;
constexpr u32 kSpeechTailSlots = 16;
constexpr u32 kSpeechBlockBytes = 4096;
constexpr u32 kSpeechTailBytes = kSpeechTailSlots * kSpeechBlockBytes;
constexpr u32 kRingSampleId = 0x1000;
constexpr u32 kTailSampleId = 0x1001;
constexpr u32 speech_ring_start(u32 slot) {
    return kSpeechRingStarts + kStartSampleSize * slot;
}
constexpr u32 speech_tail_start(u32 slot) {
    return kSpeechTailStarts + kStartSampleSize * slot;
}

// The session's words that the block callbacks share with it (changed by the session with
// interrupts off).
constexpr Global<u32> speech_play_slot{kSessionData + 0x00};      // ring slot handed last
constexpr Global<u32> speech_ring_ready{kSessionData + 0x04};     // read, not yet handed
constexpr Global<u32> speech_ring_unqueued{kSessionData + 0x08};  // bytes not yet handed
constexpr Global<u32> speech_tail_ready{kSessionData + 0x0C};
constexpr Global<u32> speech_tail_unqueued{kSessionData + 0x10};
constexpr Global<u32> speech_tail_play{kSessionData + 0x14};  // -1 before the first

// The longest a line may take beyond its own length before the session gives up waiting for a
// sample that no digital service pass moves on: a quarter of the line's length plus this.
constexpr u32 kSpeechOverdueMarginTicks = 2 * 1193180;

// Sets the 24 start structures once (the digital start-up calls it).
void speech_start_structures_init();

// Reads n bytes of the line's audio from the VOICES file into destination and translates them
// in place; nothing when n <= 0.
void speech_block_read(u32 destination, i32 n);

// Completion callbacks of the ring and tail structures (far procedures; the sound library
// passes the driver handle, the action and the sample id). They act on action 0 only.
void speech_block_done(u32 driver, u32 action, u32 sample_id);
void speech_tail_block_done(u32 driver, u32 action, u32 sample_id);

}  // namespace sound

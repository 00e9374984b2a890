/*
 * Plays a recognised speech line through the speech player while the game goes on supplying its
 * sample block by block. hand_over_speech identifies the stream and starts the player or falls
 * back to play_block; service_speech then maps the player's position onto the guest's blocks, asks
 * for new ones and finishes the record; interrupt_speech ends a line early. g_speech_slot names
 * the slot that has the player, and g_ended_total carries the length of a completed line to the
 * next hand-over.
 */
#include "audio/speech_handover.h"

#include <algorithm>
#include <cstring>

#include "audio/diagnostics.h"
#include "audio/digital_internal.h"
#include "audio/sos_records.h"
#include "audio/speech_player.h"
#include "audio/speech_sync.h"

namespace {

constexpr u32 kCompare = 16384;
constexpr int kMaxAdvance = 8;

SosSampleState* rec(u32 a) {
    return reinterpret_cast<SosSampleState*>(dos32_mem(a));
}

float track_gain(u32 r, u16 F, u32 group) {
    return static_cast<float>(sos_sample_params(r, F, group).volume) / 127.0f;
}

// Asks the game for the block after the current one; notes a block it installs.
void ask(u32 s, u32 r) {
    HostDigitalSlot& h = sos_slot_ref(s);
    h.next_requested = 1;
    ++g_sync.blocks_asked;
    sos_callback(r, 0);
    const u32 t = rec(r)->block;
    // A callback that leaves the block address as it was counts as having supplied nothing, and
    // next_data stays 0.
    if (t != h.data) {
        ++g_sync.blocks_supplied;
        h.next_data = t;
        h.next_length = rec(r)->length;
        if (mb_audio_diag_active())
            mb_audio_diag_block(static_cast<i32>(s), 1, t, dos32_mem(t), h.next_length);
    }
}

void ask_rule(u32 s, u32 r, u64 p, u64 look_ahead) {
    HostDigitalSlot& h = sos_slot_ref(s);
    const u64 end = static_cast<u64>(h.consumed) + h.length;
    // One early request per block, then one on each check past its end until a block comes. For a
    // first block of 8,192 bytes at 22,050 Hz the look-ahead is 3,674 bytes, so the early request
    // comes at position 4,518.
    if (h.next_data == 0 && ((h.next_requested == 0 && look_ahead >= end) || p >= end)) ask(s, r);
}

void advance_once(HostDigitalSlot& h) {
    h.consumed += h.length;
    h.data = h.next_data;
    h.length = h.next_length;
    h.next_data = 0;
    h.last_frames = 0;
    h.next_requested = 0;
}

}  // namespace

void interrupt_speech(u32 s) {
    HostDigitalSlot& h = sos_slot_ref(s);
    h.speech = 0;
    if (g_speech_slot == static_cast<i32>(s)) g_speech_slot = -1;
    if (g_sync.active) dialogue_clock_summary("interrupted", h.length + h.consumed);
    mb_speech_end(1);
}

void hand_over_speech(u32 s, u32 r, u16 F) {
    HostDigitalSlot& h = sos_slot_ref(s);
    const u32 n = rd32(kAudioLength);
    const u8* even = dos32_mem(kEvenTable);
    const u8* odd = dos32_mem(kOddTable);
    const i32 e = mb_speech_identify_stream(n, dos32_mem(h.data), std::min(n, kCompare), even, odd);
    const SosSampleParams p = sos_sample_params(r, F, h.group);
    if (e < 0) {
        // Unidentified data with the same total as the line that just completed is taken as more
        // of that line and is not played.
        if (n != 0 && n == g_ended_total) {
            mb_speech_note_suppressed();
        } else {
            g_ended_total = 0;
            mb_speech_note_fallback("the resource was not identified");
            play_block(s, r, F);
        }
    } else {
        g_ended_total = 0;
        // A line on another slot is ended and its record finished before the player is given to
        // this one.
        if (g_speech_slot >= 0 && g_speech_slot != static_cast<i32>(s)) {
            const u32 other = static_cast<u32>(g_speech_slot);
            HostDigitalSlot& o = sos_slot_ref(other);
            if (o.speech) {
                o.speech = 0;
                g_speech_slot = -1;
                if (g_sync.active) dialogue_clock_summary("interrupted", o.consumed + o.length);
                mb_speech_end(1);
            }
            if (const u32 orec = sos_record(other)) finish(other, orec, rec(orec)->flags);
            mb_speech_note_duplicate();
        }
        if (mb_speech_play_entry(e, p.rate, even, odd, static_cast<float>(p.volume) / 127.0f)) {
            h.speech = 1;
            h.speech_total = n;
            g_sync = DialogueClock{};
            std::strncpy(g_sync.id, mb_speech_entry_name(e), 11);
            g_sync.line_bytes = n;
            g_sync.last_page = 0xFFFFFFFFu;
            g_sync.active = 1;
            if (g_line.open) std::memcpy(g_line.id, g_sync.id, sizeof g_line.id);
            g_speech_slot = static_cast<i32>(s);
        } else {
            mb_speech_note_fallback("the resource could not be played");
            if (g_line.open && !g_line.outcome) g_line.outcome = "failed";
            play_block(s, r, F);
        }
    }
    rec(r)->bytes_played = 0;
    // The first service runs at once, so the first request can go out in this same call. With
    // neither speech nor a channel, nothing is playing the record, so it is finished here.
    if (h.speech)
        service_speech(s, r, F);
    else if (!h.channel)
        finish(s, r, F);
}

void service_speech(u32 s, u32 r, u16 F) {
    HostDigitalSlot& h = sos_slot_ref(s);
    mb_speech_set_gain(track_gain(r, F, h.group));
    const bool playing = mb_speech_playing() != 0;
    // Doubled to compare with byte lengths. Once the player has ended, the value lies past the
    // block's end, so the blocks still to come are asked for and skipped.
    const u64 p = playing ? 2 * static_cast<u64>(mb_speech_position()) : 0xFFFFFFFFull;
    const SosSampleParams sp = sos_sample_params(r, F, h.group);
    bool capped = false;
    if (!(F & kSosLooping)) {
        const u64 look_ahead = p + 2 * static_cast<u64>(sp.rate / 12);
        ask_rule(s, r, p, look_ahead);
        int advanced = 0;
        while (p >= static_cast<u64>(h.consumed) + h.length && h.next_data) {
            advance_once(h);
            // The blocks beyond eight wait for the next service; capped keeps this early exit from
            // being taken for the end.
            if (++advanced == kMaxAdvance) {
                capped = true;
                break;
            }
            ask_rule(s, r, p, look_ahead);
        }
    } else if (p >= static_cast<u64>(h.consumed) + h.length && h.next_data) {
        advance_once(h);
    }
    const u64 end = static_cast<u64>(h.consumed) + h.length;
    SosSampleState* R = rec(r);
    // The line is over only when the player has ended and the game was asked but gave no further
    // block.
    if (capped || playing || !h.next_requested || h.next_data) {
        const u64 played = std::min(p, end);
        R->bytes_played = static_cast<u32>(played);
        R->bytes_left = static_cast<u32>(end - played);
        return;
    }
    g_ended_total = h.speech_total;
    const u32 delivered = h.consumed + h.length;
    if (g_sync.active) dialogue_clock_summary("completed", delivered);
    if (h.speech) {
        h.speech = 0;
        if (g_speech_slot == static_cast<i32>(s)) g_speech_slot = -1;
        mb_speech_end(0);
    }
    mb_speech_note_released(delivered >= g_ended_total);
    // Read afresh, because the game's callback may have changed the flags since F was passed in.
    finish(s, r, R->flags);
}

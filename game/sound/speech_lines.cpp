// Spoken lines: the lookup by id, the reading of a line record, and the captions, gestures and
// keys that follow the line's play position (or the PIT clock when the line has no sound).
#include <cstring>
#include <string>

#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "game/objects/objects.h"
#include "game/sound/sound.h"
#include "game/sound/speech_session.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;
using sys::ext::call_at;

MB_GUEST_DATA(0x4E4F48, u32, speech_page_length_start, 36);

// A step is a twelfth of a second in both units: 44100 / 12 = 3675 audio bytes, and 1193180 / 12 =
// 99431 PIT ticks. The two must change together, or captions would run at another pace with sound
// than without.
constexpr u32 kStepBytes = 3675;
constexpr u32 kStepTicks = 99431;
constexpr u32 kPitRate = 1193180;

// A row is six 16-bit words, one for each possible speaker, whatever the line's own actor count.
u32 gesture_row(i32 step) {
    return speech_steps + 12 * static_cast<u32>(step);
}
}  // namespace

// ---- the PIT channel-2 clock ------------------------------------------------------------

u32 pit2_count_read() {
    // Command 0x80 latches channel 2, so the low and high bytes belong to one moment. Interrupts
    // stay off until both are read, because pit2_timer_event reads the same port and would break
    // the low-then-high order.
    recomp_cli();
    recomp_out8(0x43, 0x80);
    const u32 low = recomp_in8(0x42);
    const u32 high = recomp_in8(0x42);
    recomp_sti();
    return high * 256 + low;
}

// Closes the channel's gate and cuts the speaker (bits 0 and 1 of port 0x61), loads the counter,
// then opens the gate again. 0xB4 selects channel 2, low byte then high, mode 2; a reload of 0
// counts as 65,536. pit2_last is set at the end so the first difference is taken from this start.
void pit2_start() {
    recomp_cli();
    recomp_out8(0x61, recomp_in8(0x61) & 0xFC);
    recomp_sti();
    recomp_cli();
    recomp_out8(0x43, 0xB4);
    recomp_out8(0x42, 0);
    recomp_out8(0x42, 0);
    recomp_sti();
    recomp_cli();
    recomp_out8(0x61, recomp_in8(0x61) | 1);
    recomp_sti();
    pit2_last = pit2_count_read();
}

// Adds the ticks since the last event to pit2_total. The counter runs down, hence last minus now,
// and the mask takes care of one wrap: from 0x0010 to 0xFFF0 gives 0x20 ticks. Events must come
// less than 65,536 ticks (about 55 ms) apart, or a whole turn of the counter is lost.
u32 pit2_timer_event() {
    recomp_out8(0x43, 0x80);
    const u32 low = recomp_in8(0x42);
    const u32 now = recomp_in8(0x42) * 256 + low;
    pit2_total = pit2_total + ((pit2_last - now) & 0xFFFF);
    pit2_last = now;
    const u32 before = game_tick_counter;
    game_tick_counter = before + 1;
    return before;
}

// The total up to the last timer event plus the ticks since, which are not stored. Interrupts are
// off throughout because an event between the reads of pit2_total and pit2_last would leave the
// two out of step.
u32 timer_pit2_ticks() {
    FuncScope f(kTimerPit2TicksVa);
    recomp_cli();
    recomp_out8(0x43, 0x80);
    const u32 low = recomp_in8(0x42);
    const u32 now = recomp_in8(0x42) * 256 + low;
    const u32 result = pit2_total + ((pit2_last - now) & 0xFFFF);
    recomp_sti();
    return result;
}

// ---- pacing, pages and keys ---------------------------------------------------------------

i32 speech_read_key() {
    FuncScope f(kSpeechReadKeyVa);
    i32 k = call_at<Watcom, i32>(kKbdGetKeyVa);
    // A first code of 0 announces an extended key, whose second code follows. Adding 0x100 keeps
    // it apart from plain keys: 0 then 13 gives 269, which speech_tick_body does not take for
    // Enter.
    if (k == 0) k = call_at<Watcom, i32>(kKbdGetKeyVa) + 0x100;
    return k;
}

void speech_keys_flush() {
    while (call_at<Watcom, i32>(kKbdKeyAvailableVa)) call_at<Watcom, i32>(kKbdGetKeyVa);
}

void speech_page_update(i32 step) {
    FuncScope f(kSpeechPageUpdateVa);
    const i32 count = static_cast<i32>(speech_page_count.get());
    if (count == 0) {
        speech_current_page = 0;
        return;
    }
    // Step 0 begins a line, so the page state left by the line before is cleared.
    if (step == 0) {
        speech_page_start = 0;
        speech_page_index = 0;
        speech_page_key_request = 0;
        speech_caption_pause = 0;
        speech_pages_done = 0;
    }
    // While paused, pages turn on a key request and not by time, one page for each request.
    if (speech_caption_pause) {
        if (speech_page_key_request) {
            speech_page_key_request = 0;
            speech_page_index = speech_page_index + 1;
        }
    } else if (step - static_cast<i32>(speech_page_start.get()) >
               static_cast<i32>(speech_page_length.get())) {
        // Page lengths count from the step at which the page was turned. With a length of 24 the
        // first page turns at step 25 and the second at step 50.
        speech_page_start = static_cast<u32>(step);
        speech_page_index = speech_page_index + 1;
    }
    const i32 index = static_cast<i32>(speech_page_index.get());
    // Past the last page the text on show stays as it is, and speech_pages_done lets the waits for
    // a paused caption end.
    if (index >= 0 && index < count && index < static_cast<i32>(kSpeechPagesMax))
        speech_current_page = rd32(kSpeechPageText + 4 * static_cast<u32>(index));
    else
        speech_pages_done = 1;
}

void speech_step_body(i32 step) {
    FuncScope f(kSpeechStepVa);
    // Ticks come far more often than steps, so a step already shown is skipped. Callers set
    // speech_last_step to 0xFFFFFFFF to make sure step 0 is carried out.
    if (step == static_cast<i32>(speech_last_step.get())) return;
    const u32 t0 = timer_pit2_ticks();
    speech_page_update(step);
    const bool in_table = step >= 0 && step < static_cast<i32>(speech_step_count.get());
    // Outside the gesture table, as after its last row or in a line without gestures, the speakers
    // take the rest row.
    objects::speech_actors_animate(in_table ? gesture_row(step) : speech_rest.get());
    speech_last_step = static_cast<u32>(step);
    // The time spent on pages and animation is turned into audio bytes, first as 1/1024 seconds.
    // For 11,931 ticks (10 ms) q is 10 and lat 430, so the feed margin becomes 5,526 and the
    // latency 215. The session holds back its tick until more audio than the margin is ahead;
    // speech_play_position adds the latency, half the drawing time, to its position.
    const i32 t = static_cast<i32>(timer_pit2_ticks() - t0);
    const i32 q = static_cast<i32>((static_cast<i64>(t) + 1) * 1024 / static_cast<i64>(kPitRate));
    const i32 lat = q * 44100 / 1024;
    speech_feed_margin = static_cast<u32>(lat + 5096);
    speech_latency_bytes = static_cast<u32>(lat / 2);
}

// The game's own position of a sample: on the host the driver's DMA buffer is never set up,
// so nothing waits in front of a play cursor and the bytes processed are the bytes heard.
u32 digi_sample_position_body(u32, u32 handle) {
    FuncScope f(kDigiSamplePositionVa);
    if (handle >= kSosHandles) return 0;
    const u32 at = sos_record(handle);
    // An unknown or inactive sample reports 0, the same as one that has just begun.
    if (!at || !(rd16(at + 0x30) & kSosActive)) return 0;
    return rd32(at + 0x4C);
}

u32 speech_play_position() {
    FuncScope f(kSpeechPlayPositionVa);
    // only a sample the library holds as active has a position; a handle it never gave (a
    // start that found every record busy) is timed by the PIT clock like a line without sound
    if (digital_sound_flag &&
        sos_digi_sample_done_entry(speech_driver_handle, speech_sample_handle) == 0) {
        u32 p = digi_sample_position(speech_driver_handle, speech_sample_handle) +
                speech_latency_bytes;
        // 52,920,000 bytes are twenty minutes of audio; a larger position is not believed and
        // counts as the beginning.
        if (p > 52920000u) p = 0;
        return p / kStepBytes;
    }
    const u32 e = timer_pit2_ticks() - speech_start_ticks;
    // Holds the elapsed time at about twenty minutes (1,431,816,000 ticks) by moving the start
    // forward, well before the 32-bit tick difference would wrap at about an hour.
    if (e > 1431816000u) speech_start_ticks = timer_pit2_ticks() - 1431816000u;
    return e / kStepTicks;
}

// Shows the current step, then handles at most one key. Returns 1 when the space bar ends the
// line, otherwise 0, and the loops that call it stop on 1.
i32 speech_tick_body() {
    FuncScope f(kSpeechTickVa);
    speech_step(static_cast<i32>(speech_play_position()));
    if (call_at<Watcom, i32>(kKbdKeyAvailableVa)) {
        const i32 key = speech_read_key();
        // The first Enter pauses the captions and later ones each ask for the next page. The
        // request is just a flag: speech_page_update acts on it when the play position reaches a
        // new step.
        if (key == 13) {
            if (speech_caption_pause) {
                speech_page_key_request = 1;
            } else {
                speech_caption_pause = 1;
                speech_page_key_request = 0;
            }
        } else if (key == 32) {
            if (digital_sound_flag)
                call_at<Watcom, u32>(kSosDigiStopSample, speech_driver_handle.get(),
                                     speech_sample_handle.get());
            return 1;
        }
    }
    return 0;
}

void speech_draw_caption() {
    FuncScope f(kSpeechDrawCaptionVa);
    if (speech_current_page) call_at<Watcom, void>(kCaptionPageDrawVa, speech_current_page.get());
    if (speech_caption_pause) {
        // The letter P in the corner marks paused captions.
        const sys::GuestText p("P");
        call_at<Watcom, void>(kCaptionTextDrawVa, p.addr(), 8, 8);
    }
}

// Plays a line by the clock alone. Captions are switched on for its length whatever the option
// says, since there is no sound to carry the words, and the option is put back at the end.
void speech_captions_only() {
    FuncScope f(kSpeechCaptionsOnlyVa);
    const u16 captions = captions_option;
    captions_option = 1;
    speech_last_step = 0xFFFFFFFF;
    speech_step(0);
    speech_start_ticks = timer_pit2_ticks();
    // The length is cut to whole seconds before it becomes ticks: 100,000 bytes give 2 seconds, or
    // 2,386,360 ticks.
    const u32 duration = static_cast<u32>(static_cast<i32>(speech_audio_length.get()) / 44100) * kPitRate;
    while (timer_pit2_ticks() - speech_start_ticks < duration) {
        if (speech_tick()) break;
        dos32_idle(0.001);
    }
    // Paused captions may outlast the line's length; the wait goes on until the pages run out or
    // the space bar is pressed.
    if (speech_caption_pause)
        while (!speech_tick() && !speech_pages_done) dos32_idle(0.001);
    captions_option = captions;
}

// ---- sample translation --------------------------------------------------------------------

void speech_tables_build(i32 a, i32 b) {
    FuncScope f(kSpeechTablesBuildVa);
    // Here the even table takes the louder of the two levels, and the odd table, at level 0, turns
    // every byte into 128, which is silence.
    if (speech_channels == 0) {
        a = a > b ? a : b;
        b = 0;
    }
    for (i32 i = 0; i < 256; ++i) {
        wr8(kSpeechEvenTable + static_cast<u32>(i), static_cast<u8>(((i - 128) * a >> 15) + 128));
        wr8(kSpeechOddTable + static_cast<u32>(i), static_cast<u8>(((i - 128) * b >> 15) + 128));
    }
}

// Works in place on pairs of bytes, so the buffer must begin on a pair; an odd last byte is left
// alone. Both bytes are read before either is written, which the swap for reversed stereo needs.
// Levels go by a byte's place before the swap.
void speech_block_translate(u32 buffer, i32 n) {
    FuncScope f(kSpeechBlockTranslateVa);
    const bool reverse = sound_reverse != 0;
    for (i32 k = 0; k + 1 < n; k += 2) {
        const u32 at = buffer + static_cast<u32>(k);
        const u8 even = rd8(kSpeechEvenTable + rd8(at));
        const u8 odd = rd8(kSpeechOddTable + rd8(at + 1));
        wr8(at, reverse ? odd : even);
        wr8(at + 1, reverse ? even : odd);
    }
}

// ---- reading a line -------------------------------------------------------------------------

// A record whose counts the game's tables cannot hold is taken as far as they reach: pages
// beyond the 20th are not shown, and actors or steps beyond six and 4,096 drop the gestures
// (the audio after them still plays from its place).
void speech_line_open(u32 offset) {
    FuncScope f(kSpeechLineOpenVa);
    const u32 voices = voices_handle;
    sys::file_seek(voices, static_cast<i32>(offset), 0);
    // This word is read just to step over it. The reads follow the record's layout: length,
    // actors, steps, text size, pages, then the text, the actor ids, the gesture rows and the
    // audio.
    file_read_i32_retry(voices, 0);
    const u32 length = static_cast<u32>(file_read_i32_retry(voices, 0));
    u32 actors = static_cast<u32>(file_read_i32_retry(voices, 0));
    u32 steps = static_cast<u32>(file_read_i32_retry(voices, 0));
    const u32 text_size = static_cast<u32>(file_read_i32_retry(voices, 0));
    u32 pages = static_cast<u32>(file_read_i32_retry(voices, 0));
    speech_audio_length = length;
    if (pages > kSpeechPagesMax) pages = kSpeechPagesMax;
    // Without usable text there are no pages, whatever the record says, and the division below is
    // then skipped.
    if (text_size == 0 || text_size > 0x7FFFFFF) pages = 0;
    speech_page_count = pages;
    // Steps per page, sharing the audio evenly: 88,200 bytes over 2 pages give 88200 / 7350 = 12.
    speech_page_length = pages ? static_cast<u32>(static_cast<i32>(length) /
                                                  static_cast<i32>(kStepBytes * pages))
                               : 0;
    u32 text = 0;
    if (text_size > 0 && text_size <= 0x7FFFFFF) {
        const sys::GuestText tag("cc text");
        // The extra byte takes a closing zero, so strlen stops inside the block even if the last
        // string has none. The page table points into this block, so it is freed only after the
        // line has played.
        text = sys::mem_alloc(text_size + 1, tag.str());
        file_read_retry(text, text_size, 1, voices);
        wr8(text + text_size, 0);
        u32 at = text;
        for (u32 k = 0; k < pages; ++k) {
            if (at >= text + text_size) {  // fewer strings than pages
                speech_page_count = k;
                break;
            }
            wr32(kSpeechPageText + 4 * k, at);
            at += static_cast<u32>(std::strlen(reinterpret_cast<const char*>(dos32_mem(at)))) + 1;
        }
    }
    if (actors == 0) steps = 0;
    if (actors > 6 || steps > kSpeechStepsMax) {
        // Skips ids and rows together so that the file stands at the audio: 8 actors with 100
        // steps take 16 + 1,600 = 1,616 bytes. The product is formed in 64 bits because unchecked
        // counts could overflow 32.
        const u64 skip = 2ull * actors + 2ull * actors * steps;
        sys::file_seek(voices, static_cast<i32>(sys::file_tell(voices) + skip), 0);
        actors = 0;
        steps = 0;
    }
    speech_actor_count = actors;
    speech_step_count = steps;
    for (u32 i = 0; i < 6; ++i)
        wr16(kSpeechActorIds + 2 * i, i < actors ? static_cast<u16>(file_read_i16_retry(voices, 0)) : 0);
    // File rows are as wide as the actor count, rows in memory always six words: with 3 actors, 6
    // bytes are read for every 12 of table.
    for (u32 s = 0; s < steps; ++s)
        for (u32 w = 0; w < actors; ++w)
            wr16(gesture_row(static_cast<i32>(s)) + 2 * w, static_cast<u16>(file_read_i16_retry(voices, 0)));
    // The first row doubles as the rest pose for steps outside the table.
    for (u32 w = 0; w < 6; ++w)
        wr16(speech_rest + 2 * w, actors > 0 ? rd16(gesture_row(0) + 2 * w) : 0);
    // Keys typed before the line began would otherwise pause or end it at once.
    speech_keys_flush();
    auto id = [](u32 i) { return static_cast<i32>(static_cast<i16>(rd16(kSpeechActorIds + 2 * i))); };
    objects::speech_actors_bind(id(0), id(1), id(2), id(3), id(4), id(5));
    // The file now stands at the first audio byte and the session reads on from there, so nothing
    // before this call may move the position of voices_handle.
    if (speech_option != 0 && digital_sound_flag)
        speech_session();
    else
        speech_captions_only();
    if (text) sys::mem_free(text);
    objects::speech_actors_release();
}

// Takes the guest address of an id of up to eight characters and returns when the line is over. A
// call made while a line is playing is ignored.
void speech_play_by_id(u32 id) {
    FuncScope f(kSpeechPlayByIdVa);
    if (speech_line_flag) return;
    sfx_footsteps_stop();
    music_duck(1);
    speech_memory_alloc();
    const u32 count = voice_line_count;
    const sys::GuestText copy_name("savegame\\voiceshd");
    const sys::GuestText mode("rb");
    const u32 copy = file_open_retry(copy_name.addr(), mode.addr());
    // The file holds all the ids, 8 bytes each, and then all the offsets, 4 bytes each, so an
    // index found in the first table serves for the second.
    if (count) {
        file_read_retry(speech_ids, count * 8, 1, copy);
        file_read_retry(speech_offsets, count * 4, 1, copy);
    }
    sys::file_close(copy);
    // From here until the flag is cleared, queue in the sound module drops new sound requests.
    speech_line_flag = 1;

    sys::GuestFrame key(12);
    for (u32 i = 0; i < 8; ++i) {
        const u8 c = rd8(id + i);
        if (!c) break;
        wr8(key.addr() + i, c);
    }
    // A binary search, so the ids must be sorted in memcmp order over all eight bytes. An empty
    // table starts with hi at -1 and finds nothing.
    i32 lo = 0, hi = static_cast<i32>(count) - 1, found = -1;
    while (lo <= hi) {
        const i32 mid = (lo + hi) / 2;
        const i32 c = std::memcmp(dos32_mem(key.addr()), dos32_mem(speech_ids + 8 * static_cast<u32>(mid)), 8);
        if (c == 0) {
            found = mid;
            break;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (found >= 0) {
        speech_line_open(rd32(speech_offsets + 4 * static_cast<u32>(found)));
    } else {
        sys::GuestFrame answer(4);
        // The precision in %8.8s stops after eight characters, so an id that fills all eight needs
        // no closing zero.
        sys::message_prompt_text(answer.addr(), "speech %8.8s not found in voice file!\n", {key.addr()});
        call_at<Watcom, void>(kVideoModeRestoreVa, static_cast<i32>(static_cast<i16>(rd16(0x69C49A))), 1);
        objects::speech_actors_bind(0, 0, 0, 0, 0, 0);
        objects::speech_actors_animate(speech_rest);
        objects::speech_actors_release();
    }
    // Both outcomes meet here, so the memory, the flag and the music are restored after a missing
    // line too.
    speech_memory_free();
    speech_line_flag = 0;
    music_duck(0);
}

// Callers use speech_step, speech_tick and digi_sample_position, which go by way of the _through
// functions; calling a _body function directly would bypass the hook.
MB_GUEST_HOOKED(kSpeechStepVa, speech_step, speech_step_body, Watcom)
MB_GUEST_HOOKED(kSpeechTickVa, speech_tick, speech_tick_body, Watcom)
MB_GUEST_HOOKED(kDigiSamplePositionVa, digi_sample_position, digi_sample_position_body, Watcom)

void speech_step(i32 step) {
    speech_step_through(step);
}
i32 speech_tick() {
    return speech_tick_through();
}
u32 digi_sample_position(u32 driver, u32 handle) {
    return digi_sample_position_through(driver, handle);
}

// The three hooked routines are not in this list because MB_GUEST_HOOKED above already names their
// addresses.
MB_GUEST_ROUTINE(kSpeechPlayByIdVa, speech_play_by_id, Watcom);
MB_GUEST_ROUTINE(kSpeechLineOpenVa, speech_line_open, Watcom);
MB_GUEST_ROUTINE(kSpeechCaptionsOnlyVa, speech_captions_only, Watcom);
MB_GUEST_ROUTINE(kSpeechPageUpdateVa, speech_page_update, Watcom);
MB_GUEST_ROUTINE(kSpeechPlayPositionVa, speech_play_position, Watcom);
MB_GUEST_ROUTINE(kSpeechReadKeyVa, speech_read_key, Watcom);
MB_GUEST_ROUTINE(kSpeechDrawCaptionVa, speech_draw_caption, Watcom);
MB_GUEST_ROUTINE(kTimerPit2TicksVa, timer_pit2_ticks, Watcom);
MB_GUEST_ROUTINE(kSpeechTablesBuildVa, speech_tables_build, Watcom);
MB_GUEST_ROUTINE(kSpeechBlockTranslateVa, speech_block_translate, Watcom);

}  // namespace sound

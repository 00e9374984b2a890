/*
 * Starts, stops, continues and queries digital samples by editing the sample records in guest
 * memory. A start claims the first inactive record, and its index becomes the handle the other
 * entries take. They meet in the active bit of the record's flags: start and continue set it, stop
 * clears it and the done query reads it. The binding step puts host hooks on the start and driver
 * entries, while stop, continue and the query get none.
 */
#include "audio/sos_entries.h"

#include "audio/digital_slots.h"
#include "audio/sos_records.h"
#include "runtime/guest/routine.h"

using mb::guest::Watcom;

namespace {

SosSampleState* record_at(u32 address) {
    return reinterpret_cast<SosSampleState*>(dos32_mem(address));
}

// Writes the block fields shared by the start and continue entries.
void write_block(SosSampleState* r, const SosStartSample* s) {
    r->data = s->data;
    r->data_sel = s->data_sel;
    r->block = s->data;
    r->block_sel = s->data_sel;
    r->loop_start = s->data + s->loop_point;
    r->loop_sel = s->data_sel;
    // A loop section splits the sample in three: the part before the loop is the first block, then
    // come the loop and the tail. With 1,000 bytes in all, a loop point of 200 and a loop of 500,
    // length is 200 and tail_length 300.
    if (s->flags & kSosLoopSection) {
        r->length = s->loop_point;
        r->length_copy = s->loop_point;
        r->loop_length = s->loop_length;
        r->tail_length = s->loop_sample_length - (s->loop_point + s->loop_length);
    } else {
        r->length = s->length;
        r->length_copy = s->length;
    }
    r->sample_id = s->sample_id;
    r->loop_count = s->loop_count;
    r->callback = s->callback;
    r->callback_sel = s->callback_sel;
    r->word4a = s->word24;
    r->sample_length = s->length;
}

i32 start_sample_body(u32 /*driver*/, u32 /*edx*/, u32 start, u32 /*start_sel*/) {
    mb::guest::FuncScope scope(kSosDigiStartSample);
    const auto* s = reinterpret_cast<const SosStartSample*>(dos32_mem(start));
    for (u32 n = 0; n < kSosHandles; ++n) {
        const u32 at = sos_record(n);
        if (at == 0) continue;
        SosSampleState* r = record_at(at);
        // An inactive record is free for reuse whatever it still holds; when all are active or
        // absent the result is -1.
        if (r->flags & kSosActive) continue;
        write_block(r, s);
        r->volume = s->volume;
        r->flags = static_cast<u16>(s->flags | kSosActive | kSosStartRequest);
        r->channel_mode = s->channel_mode;
        r->pitch = s->pitch;
        r->pan = s->pan;
        for (int k = 0; k < 6; ++k) r->extra[k] = static_cast<u16>(s->extra[k]);
        r->zero3a = 0;
        r->zero48 = 0;
        r->bytes_played = 0;
        r->zero64 = 0;
        r->zero68 = 0;
        return static_cast<i32>(n);
    }
    return -1;
}

// Entries whose own code (driver loading, DMA set-up) has no place on the host: their hooks
// always answer, so these bodies never run.
u32 no_behaviour(u32) {
    return 0;
}

}  // namespace

MB_GUEST_HOOKED(kSosDigiStartSample, sosDIGIStartSample, start_sample_body, Watcom)
MB_GUEST_HOOKED(kSosDigiMasterVolume, sos_digi_master_volume_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosDigiInitDriver, sos_digi_init_driver_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosDigiUninitDriver, sos_digi_uninit_driver_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosDigiCaps, sos_digi_caps_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kMveAudioBytesPlayed, mve_audio_bytes_played, no_behaviour, Watcom)

i32 sosDIGIStartSample(u32 driver, u32 edx, u32 start, u32 start_sel) {
    return sosDIGIStartSample_through(driver, edx, start, start_sel);
}

u32 sos_digi_stop_sample_entry(u32 /*driver*/, u32 handle) {
    mb::guest::FuncScope scope(kSosDigiStopSample);
    if (handle >= kSosHandles) return 10;
    const u32 at = sos_record(handle);
    if (at == 0) return 0;
    SosSampleState* r = record_at(at);
    // A second stop, or a stop of a sample marked to keep on stop, changes nothing and does not
    // reach mb_sos_sample_stopped. The bit is cleared before that call, so flags of 0x8400 are
    // already 0x0400 when it runs.
    if ((r->flags & kSosActive) && !(r->flags & kSosKeepOnStop)) {
        r->flags = static_cast<u16>(r->flags & ~kSosActive);
        r->sample_id = 0;
        mb_sos_sample_stopped(handle);
    }
    return 0;
}
MB_GUEST_ROUTINE(kSosDigiStopSample, sos_digi_stop_sample_entry, Watcom);

u32 sos_digi_continue_sample_entry(u32 /*driver*/, u32 handle, u32 start, u32 /*start_sel*/) {
    mb::guest::FuncScope scope(kSosDigiContinueSample);
    const u32 at = sos_record(handle);
    if (at == 0) return 0;
    SosSampleState* r = record_at(at);
    const auto* s = reinterpret_cast<const SosStartSample*>(dos32_mem(start));
    // write_block leaves volume, pitch, pan and bytes_played alone, so a continued sample keeps
    // the record's values. The flags word, in contrast, is replaced as a whole.
    write_block(r, s);
    r->flags = static_cast<u16>(s->flags | kSosActive | kSosContinued);
    return 0;
}
MB_GUEST_ROUTINE(kSosDigiContinueSample, sos_digi_continue_sample_entry, Watcom);

void mb_sos_bind_hooks() {
    sosDIGIStartSample_hook_slot.set(sos_digi_start);
    sos_digi_master_volume_entry_hook_slot.set(sos_digi_master_volume);
    sos_digi_init_driver_entry_hook_slot.set(sos_digi_init_driver);
    sos_digi_uninit_driver_entry_hook_slot.set(sos_digi_uninit_driver);
    sos_digi_caps_entry_hook_slot.set(sos_digi_caps);
    mve_audio_bytes_played_hook_slot.set(sos_digi_bytes_played);
}

u32 sos_digi_sample_done_entry(u32 /*driver*/, u32 handle) {
    mb::guest::FuncScope scope(kSosDigiSampleDone);
    if (handle >= kSosHandles) return 10;
    const u32 at = sos_record(handle);
    // An empty table entry counts as done, so a caller waiting for the end does not wait for ever.
    if (at == 0) return 1;
    return (record_at(at)->flags & kSosActive) ? 0 : 1;
}
MB_GUEST_ROUTINE(kSosDigiSampleDone, sos_digi_sample_done_entry, Watcom);

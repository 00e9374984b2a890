/*
 * Turns the state that the guest leaves in its sample records into calls on host channels.
 * sos_digi_init_driver must run first: it lays out the record table and points the driver's
 * service entry at digital_fill, whose passes do nothing until then. A pass reads each record's
 * flags, starts, continues or finishes its slot, writes the byte counters back and calls the
 * guest's callback. g_slots holds the host half of that state. Group 2 blocks go to the speech
 * hand-over while that is active, and otherwise play from a pool copy where one is free.
 */
#include "audio/digital_slots.h"

#include <cstring>
#include <mutex>

#include "audio/channels.h"
#include "audio/diagnostics.h"
#include "audio/digital_internal.h"
#include "audio/settings.h"
#include "audio/song_player.h"
#include "audio/sos_records.h"
#include "audio/speech_handover.h"
#include "audio/speech_player.h"
#include "audio/speech_sync.h"
#include "assists/hooks/host_calls.h"
#include "runtime/dos_heap.h"
#include "runtime/guest_call.h"

// The session log of the program entry, present when the session host is linked in.
void mb_runtime_log(const char* text) __attribute__((weak));

namespace {

constexpr u32 kPoolBuffers = 32;
constexpr u32 kPoolBytes = 65536;
constexpr int kNoPool = -1;

HostDigitalSlot g_slots[kSosHandles];
// Host-side: the pool buffer each slot's current and queued block plays from, or none.
int g_pool_cur[kSosHandles];
// Both arrays start at 0, a real buffer number; pool_in_use disregards them until the slot has a
// channel, and play_block sets both when it starts one.
int g_pool_next[kSosHandles];
u32 g_sample_memory = 0;
u32 g_rate = 22050;
u32 g_master = 0x7FFF;
i32 g_next_group = -1;
u8 g_speech_pool[kPoolBuffers][kPoolBytes];
u32 g_speech_pool_next = 0;
long long (*g_frame_count)() = nullptr;

// The game thread runs the hooks and the service pass; the main thread's shut-down may come
// while the game thread still runs (its wait ran out). This lock keeps the two apart; it is
// recursive because the guest callbacks a pass calls may enter the hooks again.
std::recursive_mutex g_slots_lock;

SosSampleState* rec(u32 address) {
    return reinterpret_cast<SosSampleState*>(dos32_mem(address));
}

void log_line(const char* text) {
    if (mb_runtime_log) mb_runtime_log(text);
}

// The guest code may change the record or re-enter the hooks, so the service pass reads the
// record's block again after a request returns.
void callback(u32 r, u32 action) {
    const SosSampleState* s = rec(r);
    if (s->callback == 0) return;
    const u32 args[4] = {kFlatCodeSelector, 0, action, s->sample_id};
    dos32_call(s->callback, 4, args);
}

bool pool_in_use(int k) {
    for (u32 s = 0; s < kSosHandles; ++s)
        if (g_slots[s].channel && (g_pool_cur[s] == k || g_pool_next[s] == k)) return true;
    return false;
}

// Copies a voices block into the next pool buffer that no playing channel still reads, so the
// game may refill its own buffer at once; kNoPool (play guest memory) when none is free.
int pool_copy(u32 data, u32 length) {
    // Gives up after one round of the pool, whose size must be a power of two for the mask. The
    // caller must have checked that length is at most kPoolBytes.
    for (u32 tries = 0; tries < kPoolBuffers; ++tries) {
        const int k = static_cast<int>(g_speech_pool_next++ & (kPoolBuffers - 1));
        if (pool_in_use(k)) continue;
        std::memcpy(g_speech_pool[k], dos32_mem(data), length);
        return k;
    }
    return kNoPool;
}

const void* block_memory(u32 slot, u32 data, u32 length, int* pool) {
    *pool = kNoPool;
    // Longer blocks and those of other groups play straight from guest memory, which the game must
    // leave alone until the block has played.
    if (length <= kPoolBytes && g_slots[slot].group == 2) *pool = pool_copy(data, length);
    return *pool == kNoPool ? static_cast<const void*>(dos32_mem(data)) : g_speech_pool[*pool];
}

void stop_channel(u32 s) {
    if (g_slots[s].speech) interrupt_speech(s);
    if (g_slots[s].channel) audio_stop(g_slots[s].channel);
    g_slots[s].channel = 0;
    g_pool_cur[s] = g_pool_next[s] = kNoPool;
}

void block_diag(u32 s, i32 kind, u32 data, u32 length) {
    if (mb_audio_diag_active())
        mb_audio_diag_block(static_cast<i32>(s), kind, data, dos32_mem(data), length);
}

// Completes a guest call that the hook answers itself: result in EAX, return address (and
// callee-removed stack arguments) taken off.
void answer(u32 result, u32 stack_bytes = 0) {
    g_eax = result;
    // The 4 bytes are the near return address; the driver init, with 16 bytes of arguments, moves
    // ESP by 20.
    g_esp += 4 + stack_bytes;
}

void service_slot(u32 s, u32 r) {
    HostDigitalSlot& h = g_slots[s];
    SosSampleState* R = rec(r);
    u16 F = R->flags;
    if (!(F & kSosActive)) {
        stop_channel(s);
        return;
    }
    if (!(F & kSosStartRequest) && h.speech) {
        service_speech(s, r, F);
        return;
    }
    if ((F & kSosStartRequest) || !h.channel) {
        // Cleared in the record and in the local copy, because finish writes the flags back from
        // F; a request left set would restart the sample on the next pass.
        F = static_cast<u16>(F & ~kSosStartRequest);
        R->flags = F;
        h.data = R->block;
        h.length = R->length;
        h.channels = R->channel_mode == 3 ? 2 : 1;
        h.next_data = h.consumed = h.next_requested = 0;
        h.last_frames = 0;
        if (mb_audio_diag_active()) {
            const SosSampleParams p = sos_sample_params(r, F, h.group);
            mb_audio_diag_event(
                "start slot %d group %d data 0x%08X length %u channels %d flags 0x%04X pitch "
                "0x%08X rate %d volume %d pan %d loops %d",
                static_cast<int>(s), static_cast<int>(h.group), h.data, h.length,
                static_cast<int>(h.channels), F, R->pitch, p.rate, p.volume, p.pan, p.loops);
            mb_audio_diag_hex("slot", R, sizeof(SosSampleState));
            block_diag(s, 0, h.data, h.length);
        }
        // The old channel must go before play_block overwrites its number, or it would play on
        // with no owner.
        stop_channel(s);
        if (h.group == 2 && mb_speech_active()) {
            hand_over_speech(s, r, F);  // serves or finishes the slot itself
            return;
        }
        play_block(s, r, F);
        R->bytes_played = 0;
        // A block that cannot play is reported as completed, so a game that waits for the done
        // callback still gets it.
        if (!h.channel) {
            finish(s, r, F);
            return;
        }
    }
    // Playing.
    if (h.next_data && !audio_queued(h.channel)) {
        h.consumed += h.length;
        h.data = h.next_data;
        h.length = h.next_length;
        h.next_data = 0;
        h.last_frames = 0;
        h.next_requested = 0;
        g_pool_cur[s] = g_pool_next[s];
        g_pool_next[s] = kNoPool;
    }
    // A negative count means that the channel no longer plays. A looping sample is then complete;
    // any other gets one more chance to supply a block.
    i32 m = audio_frames(h.channel);
    if (m < 0) {
        if (F & kSosLooping) {
            finish(s, r, F);
            return;
        }
        if (!h.next_requested) callback(r, 0);
        const u32 t = R->block;
        // An unchanged address means that the game has no more data. A request made earlier is not
        // repeated, but a block written since then is still picked up.
        if (t == h.data) {
            finish(s, r, F);
            return;
        }
        h.consumed += h.length;
        h.data = t;
        h.length = R->length;
        h.next_data = 0;
        h.last_frames = 0;
        h.next_requested = 0;
        block_diag(s, 2, h.data, h.length);
        play_block(s, r, F);
        if (!h.channel) {
            finish(s, r, F);
            return;
        }
        m = 0;
    }
    const SosSampleParams p = sos_sample_params(r, F, h.group);
    audio_set(h.channel, p.volume, p.pan, p.rate);
    // A frame count below the last pass's shows that playback wrapped round. Several wraps between
    // two passes give one callback at most.
    if ((F & kSosLooping) && m < h.last_frames) callback(r, 1);
    h.last_frames = m;
    // Asks for the next block about a twelfth of a second before the end, once per block. At 22050
    // Hz the lead is 1837 frames, so a mono block of 8192 bytes asks from frame 6355 on.
    if (!(F & kSosLooping) && !h.next_requested &&
        static_cast<u32>(p.rate / 12) + static_cast<u32>(m) >= h.length / h.channels) {
        h.next_requested = 1;
        callback(r, 0);
        if (R->block != h.data) {
            h.next_data = R->block;
            h.next_length = R->length;
            block_diag(s, 1, h.next_data, h.next_length);
            int pool;
            const void* mem = block_memory(s, h.next_data, h.next_length, &pool);
            if (audio_queue(h.channel, mem, h.next_length)) g_pool_next[s] = pool;
        }
    }
    // Samples are one byte, so frames times channels gives bytes. A stereo block of 4000 bytes at
    // frame 500, after 8000 consumed, gives 9000 played and 3000 left.
    const u32 played = h.channels * static_cast<u32>(m) + h.consumed;
    R->bytes_played = played;
    const i64 left = static_cast<i64>(h.length) - static_cast<i64>(h.channels) * m;
    R->bytes_left = left > 0 ? static_cast<u32>(left) : 0;
}

}  // namespace

SosSampleParams sos_sample_params(u32 r, u16 F, u32 group) {
    const SosSampleState* R = rec(r);
    const u32 v = (F & kSosVolumeGiven) ? (R->volume & 0x7FFFu) : 0x7FFFu;
    SosSampleParams p;
    // Dividing after the first product keeps the numbers small: volume 0x4000 under master 0x4000
    // gives 8192, and the group gain then scales that.
    p.volume = static_cast<i32>(v * g_master / 32767 *
                                static_cast<u32>(mb_audio_gain(static_cast<i32>(group))) / 32767);
    p.pan = (F & kSosPanGiven) ? R->pan >> 9 : 64;
    // Pitch is 16.16 fixed point relative to the driver's rate: 0x8000 at 22050 gives 11025. The
    // product needs 64 bits, as a pitch of 0x30000 already overflows 32 there. Zero counts as not
    // given.
    p.rate = (F & kSosPitchGiven) && R->pitch
                 ? static_cast<i32>((static_cast<u64>(R->pitch) * g_rate) >> 16)
                 : static_cast<i32>(g_rate);
    p.loops = !(F & kSosLooping) ? 0 : (R->loop_count == 0xFFFF ? -1 : R->loop_count);
    return p;
}

void play_block(u32 s, u32 r, u16 F) {
    HostDigitalSlot& h = g_slots[s];
    const SosSampleParams p = sos_sample_params(r, F, h.group);
    int pool;
    const void* mem = block_memory(s, h.data, h.length, &pool);
    h.channel = audio_play_ch(mem, h.length, 8, 0, static_cast<i32>(h.channels), p.rate, p.volume,
                              p.pan, p.loops);
    g_pool_cur[s] = h.channel ? pool : kNoPool;
    g_pool_next[s] = kNoPool;
}

// Settles the record before the callback runs, so a sample that the game starts from it is not
// overwritten afterwards. It only forgets the channel; the service pass comes here when that has
// ended or never started.
void finish(u32 s, u32 r, u16 F) {
    HostDigitalSlot& h = g_slots[s];
    SosSampleState* R = rec(r);
    R->flags = static_cast<u16>(F & 0x7FFF);
    R->bytes_left = 0;
    R->bytes_played = h.length + h.consumed;
    h.channel = 0;
    g_pool_cur[s] = g_pool_next[s] = kNoPool;
    callback(r, 2);
}

// Lets the library choose the handle, then prepares the host slot for it. Starts from the address
// range below become group 2, others group 1.
void sos_digi_start(recomp_fn unhooked) {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    g_next_group = g_cur_func >= 0x431266 && g_cur_func <= 0x4317B4 ? 2 : 1;
    if (mb_audio_diag_active()) {
        mb_audio_diag_event("sosDIGIStartSample from 0x%08X group %d", g_cur_func, g_next_group);
        mb_audio_diag_hex("start struct", dos32_mem(g_ebx), 96);
    }
    unhooked();
    const u32 handle = g_eax;
    if (handle > 31) return;
    g_slots[handle].group = static_cast<u32>(g_next_group);
    stop_channel(handle);
}

void sos_digi_master_volume(recomp_fn) {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    g_master = g_edx & 0x7FFF;
    answer(0);
}

void sos_digi_init_driver(recomp_fn) {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    const u32 driver = rd32(g_esp + 4);
    const u32 out_handle = rd32(g_esp + 12);
    // Allocated once and reused by later inits: 32 records of 128 bytes fill the 4096. Table
    // entries are 6 bytes, an offset and a selector, so handle 3 has its entry at +18 and its
    // record at +384.
    if (g_sample_memory == 0) {
        const u32 block = dos32_heap_alloc(4096);
        if (block == 0) {
            answer(1, 16);
            return;
        }
        std::memset(dos32_mem(block), 0, 4096);
        g_sample_memory = block;
    }
    for (u32 n = 0; n < kSosHandles; ++n) {
        wr32(kSosSampleTable + 6 * n, g_sample_memory + 128 * n);
        wr16(kSosSampleTable + 6 * n + 4, kFlatDataSelector);
    }
    if (mb_audio_diag_active()) mb_audio_diag_hex("driver init", dos32_mem(driver), 64);
    const u32 rate = rd32(driver + kSosDriverRate);
    if (rate >= 4000 && rate <= 48000) g_rate = rate;
    wr32(driver + kSosDriverService, kHostCallDigitalFill);
    wr32(driver + kSosDriverServiceSel, kFlatCodeSelector);
    if (out_handle) wr32(out_handle, 0);
    log_line("hmi: digital samples play on the host mixer");
    answer(0, 16);
}

void sos_digi_uninit_driver(recomp_fn) {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    for (u32 s = 0; s < kSosHandles; ++s) stop_channel(s);
    answer(0);
}

void sos_digi_caps(recomp_fn) {
    u8* caps = dos32_mem(g_ebx);
    std::memset(caps, 0, 108);
    // Copies 20 characters and the terminator; the text must end before the first word at 0x20.
    std::memcpy(caps, "Mirebrook host mixer", 21);
    const u32 words[][2] = {{0x20, 1},    {0x24, 8},     {0x28, 2},
                            {0x2C, 4000}, {0x30, 44100}, {0x64, 0xE016}};
    for (const auto& w : words) wr32(g_ebx + w[0], w[1]);
    answer(0);
}

void sos_digi_bytes_played(recomp_fn) {
    const u32 handle = g_edx;
    u32 result = 0;
    if (handle < kSosHandles) {
        const u32 r = sos_record(handle);
        if (r && (rec(r)->flags & kSosActive)) result = rec(r)->bytes_played;
    }
    answer(result);
}

void mb_sos_digital_service() {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    if (g_sample_memory == 0) return;
    for (u32 s = 0; s < kSosHandles; ++s) {
        const u32 r = sos_record(s);
        if (r) service_slot(s, r);
    }
}

void digital_fill() {
    mb_sos_digital_service();
    g_eax = 0;
    // A far call leaves an offset and a selector on the stack, 8 bytes against the 4 that answer
    // removes.
    g_esp += 8;
}

void mb_sos_register_host_calls() {
    mb_host_call_register(kHostCallDigitalFill, digital_fill);
    mb_sos_bind_hooks();
    mb_speech_bind_hooks();
}

void mb_sos_set_frame_count(long long (*fn)()) {
    g_frame_count = fn;
}

long long sos_frames_presented() {
    return g_frame_count ? g_frame_count() : 0;
}

HostDigitalSlot& sos_slot_ref(u32 n) {
    return g_slots[n];
}
void sos_callback(u32 record, u32 action) {
    callback(record, action);
}

void mb_sos_shutdown() {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    mb_music_stop_all();
    if (g_line.open && !g_line.outcome) g_line.outcome = "interrupted";
    line_end();
    for (u32 s = 0; s < kSosHandles; ++s) stop_channel(s);
}

const HostDigitalSlot& sos_slot(u32 n) {
    return g_slots[n];
}
u32 sos_digital_rate() {
    return g_rate;
}
u32 sos_master_volume() {
    return g_master;
}

void sos_digital_reset() {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    for (u32 s = 0; s < kSosHandles; ++s) {
        // The channel must be stopped before the slot is cleared, or its number would be lost.
        stop_channel(s);
        g_slots[s] = HostDigitalSlot{};
    }
    if (g_sample_memory) dos32_heap_free(g_sample_memory);
    g_sample_memory = 0;
    g_rate = 22050;
    g_master = 0x7FFF;
    g_next_group = -1;
    g_speech_slot = -1;
    g_ended_total = 0;
}

// The library's stop entry released the record: stop its channel at once, before the guest
// can put new data into the memory that channel still reads.
void mb_sos_sample_stopped(u32 handle) {
    const std::lock_guard<std::recursive_mutex> lock(g_slots_lock);
    if (handle >= kSosHandles) return;
    // Only the channel that reads the guest's memory: a host speech line is ended by the next
    // pass or by Skip Dialogue, which account it.
    HostDigitalSlot& h = g_slots[handle];
    if (h.channel) audio_stop(h.channel);
    h.channel = 0;
    g_pool_cur[handle] = g_pool_next[handle] = kNoPool;
}

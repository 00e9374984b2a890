/*
 * Plays the guest's songs in place of its sound library. The hooks read the library's register and
 * stack arguments, turn them into calls on a fixed table of song slots and write the result back.
 * Loading parses an image into a free slot whose index becomes the handle, starting gives the slot
 * a thread, and the thread sends each event when its time comes. Running thread and callers meet
 * in the atomic playing flag, so a stop clears it and then joins.
 */
#include "audio/song_player.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/midi_output.h"
#include "audio/settings.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"

namespace {

constexpr u32 kSongs = 8;
constexpr u32 kMaxImage = 4194304;
constexpr u32 kLibrarySongVolumes = 0x500D6E;

struct SongSlot {
    SongEventList song;
    // Both the order to play and the state: a stop clears it to end the thread, and the thread
    // clears it itself at the song's end, which is how the done query learns of it.
    std::atomic<i32> playing{0};
    i32 loaded = 0;
    // Kept after a song ends by itself; the next start, stop or unload joins it.
    SDL_Thread* thread = nullptr;
};

SongSlot g_songs[kSongs];

int song_thread(void* context) {
    auto* slot = static_cast<SongSlot*>(context);
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const u64 start = SDL_GetPerformanceCounter();
    const SongEventList& song = slot->song;
    double due = 0.0;
    u32 previous = 0;
    for (i32 i = 0; i < song.count && slot->playing.load(); ++i) {
        const HmpEvent& e = song.events[i];
        // Times add up from the song's start, so one late wake-up does not delay later events. At
        // 120 ticks a second, an event 60 ticks after the previous one is due 0.5 s later.
        due += static_cast<double>(e.tick - previous) / song.ticks_per_second;
        double elapsed = (SDL_GetPerformanceCounter() - start) / frequency;
        while (elapsed < due && slot->playing.load()) {
            // Sleeps 2 ms only with more than 3 ms left, then yields, to keep the send close to
            // its time.
            if (due > elapsed + 0.003)
                std::this_thread::sleep_for(std::chrono::nanoseconds(2000000));
            else
                std::this_thread::yield();
            elapsed = (SDL_GetPerformanceCounter() - start) / frequency;
        }
        if (!slot->playing.load()) break;
        const u8 msg[3] = {static_cast<u8>(e.message), static_cast<u8>(e.message >> 8),
                           static_cast<u8>(e.message >> 16)};
        mb_midi_send(msg, mb_midi_message_length(msg[0]));
        previous = e.tick;
    }
    // Controller 0x7B is all notes off; without it a song stopped in mid-note could leave the note
    // sounding.
    for (int ch = 0; ch < 16; ++ch) {
        const u8 off[3] = {static_cast<u8>(0xB0 + ch), 0x7B, 0x00};
        mb_midi_send(off, 3);
    }
    slot->playing.store(0);
    return 0;
}

void join(SongSlot& s) {
    if (s.thread) SDL_WaitThread(s.thread, nullptr);
    s.thread = nullptr;
}

// A hook that answers in place of the library routine: result in EAX, return address and the
// routine's stack arguments removed.
void answer(u32 result, u32 stack_bytes = 0) {
    g_eax = result;
    g_esp += 4 + stack_bytes;
}

u32 library_set_song_volume(u32 handle, u32 volume) {
    mb::guest::FuncScope scope(kSosMidiSetSongVolume);
    wr32(kLibrarySongVolumes + 4 * handle, volume & 0xFF);
    return 0;
}
u32 no_behaviour(u32) {
    return 0;
}

}  // namespace

using mb::guest::Watcom;
MB_GUEST_HOOKED(kSosMidiSongDone, sos_midi_song_done_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosMidiInitSong, sos_midi_init_song_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosMidiUninitSong, sos_midi_uninit_song_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosMidiStartSong, sos_midi_start_song_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosMidiStopSong, sos_midi_stop_song_entry, no_behaviour, Watcom)
MB_GUEST_HOOKED(kSosMidiSetSongVolume, sos_midi_set_song_volume_entry, library_set_song_volume,
                mb::guest::Conv<2>)

i32 mb_music_load(const u8* image, u32 length) {
    for (u32 h = 0; h < kSongs; ++h) {
        SongSlot& s = g_songs[h];
        if (s.loaded) continue;
        if (!mb_music_parse_hmp(image, length, &s.song)) return -1;
        s.loaded = 1;
        return static_cast<i32>(h);
    }
    return -1;
}

i32 mb_music_start(u32 handle) {
    if (handle >= kSongs || !g_songs[handle].loaded) return 0;
    SongSlot& s = g_songs[handle];
    // The old thread must be gone before its handle is overwritten. The flag goes up before the
    // new thread exists, since its loop ends at once on a zero.
    s.playing.store(0);
    join(s);
    s.playing.store(1);
    s.thread = SDL_CreateThread(song_thread, "mirebrook-music", &s);
    if (!s.thread) {
        s.playing.store(0);
        return 0;
    }
    return 1;
}

void mb_music_stop(u32 handle) {
    if (handle >= kSongs || !g_songs[handle].loaded) return;
    g_songs[handle].playing.store(0);
    join(g_songs[handle]);
}

void mb_music_unload(u32 handle) {
    if (handle >= kSongs || !g_songs[handle].loaded) return;
    // The thread reads the event list, so it is joined before the list is freed.
    mb_music_stop(handle);
    mb_music_free(&g_songs[handle].song);
    g_songs[handle].loaded = 0;
}

i32 mb_music_playing(u32 handle) {
    return handle < kSongs && g_songs[handle].loaded && g_songs[handle].playing.load() ? 1 : 0;
}

void mb_music_stop_all() {
    for (u32 h = 0; h < kSongs; ++h) mb_music_stop(h);
}

const SongEventList* mb_music_song(u32 handle) {
    return handle < kSongs && g_songs[handle].loaded ? &g_songs[handle].song : nullptr;
}

void sos_midi_init_song(recomp_fn) {
    const u32 image = rd32(g_eax);
    const u32 out = rd32(g_esp + 4);
    const u32 n = rd32(image + 0x20);
    // A value from 776 to 4,194,303 gives the length with 32 added, so 1,000 becomes 1,032; any
    // other leaves the 4 MiB cap.
    const u32 length = n >= 776 && n < kMaxImage ? n + 32 : kMaxImage;
    const i32 h = mb_music_load(dos32_mem(image), length);
    if (h < 0) {
        answer(1, 8);
        return;
    }
    wr32(out, static_cast<u32>(h));
    mb_music_song_registered(h);
    answer(0, 8);
}

void sos_midi_start_song(recomp_fn) {
    const u32 handle = g_eax;
    mb_music_song_started(static_cast<i32>(handle));
    mb_music_start(handle);
    answer(0);
}

void sos_midi_stop_song(recomp_fn) {
    mb_music_stop(g_eax);
    answer(0);
}

void sos_midi_uninit_song(recomp_fn) {
    mb_music_unload(g_eax);
    answer(0);
}

void sos_midi_song_done(recomp_fn) {
    answer(mb_music_playing(g_eax) ? 0 : 1);
}

void sos_midi_set_song_volume(recomp_fn unhooked) {
    // Read before the library routine runs, as that may change the registers. The routine also
    // does its own return, so no answer() follows.
    const u32 handle = g_eax;
    const i32 volume = static_cast<i32>(g_edx & 0xFF);
    unhooked();
    if (handle < 16) mb_music_song_volume_set(static_cast<i32>(handle), volume);
}

void mb_music_bind_hooks() {
    sos_midi_song_done_entry_hook_slot.set(sos_midi_song_done);
    sos_midi_init_song_entry_hook_slot.set(sos_midi_init_song);
    sos_midi_uninit_song_entry_hook_slot.set(sos_midi_uninit_song);
    sos_midi_start_song_entry_hook_slot.set(sos_midi_start_song);
    sos_midi_stop_song_entry_hook_slot.set(sos_midi_stop_song);
    sos_midi_set_song_volume_entry_hook_slot.set(sos_midi_set_song_volume);
}

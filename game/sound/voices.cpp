// The VOICES file: its index is copied at start-up into "savegame\voiceshd", which every line
// reads back into the speech memory, a locked block of cache 0 held only while a line plays.
#include "game/maze/maze.h"
#include "game/sound/sound.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;

constexpr const char* kSpeechMemoryName = "speech_memory";

u32 read_i32(u32 stream) {
    return static_cast<u32>(file_read_i32_retry(stream, 0));
}
}  // namespace

// A header whose count or table places the game's buffers cannot hold is not taken: the index
// is then empty, so that every line reports itself missing instead of overrunning the speech
// memory.
bool voices_header_usable(u32 count, u32 ids_at, u32 offsets_at) {
    if (count > kVoiceLinesMax) return false;
    if (count == 0) return true;
    const u64 ids_end = static_cast<u64>(ids_at) + 8ull * count;
    const u64 offsets_end = static_cast<u64>(offsets_at) + 4ull * count;
    if (ids_at < 12 || offsets_at < 12) return false;
    // the tables may not overlap each other
    return ids_end <= offsets_at || offsets_end <= ids_at;
}

i32 voice_index_init(u32 path) {
    FuncScope f(kVoiceIndexInitVa);
    const sys::GuestText mode_rb("rb");
    const u32 voices = file_open_retry(path, mode_rb.addr());
    voices_handle = voices;
    if (!voices) return 1;
    u32 count = read_i32(voices);
    const u32 ids_at = read_i32(voices);
    const u32 offsets_at = read_i32(voices);
    if (!voices_header_usable(count, ids_at, offsets_at)) count = 0;
    voice_line_count = count;

    sys::file_seek(voices, static_cast<i32>(ids_at), 0);
    const sys::GuestText tag_ids("init_voice_file_ptr");
    // an empty index allocates nothing (the heap refuses a block of no bytes)
    const u32 ids = count ? sys::mem_alloc(count * 8, tag_ids.str()) : 0;
    if (count) file_read_retry(ids, count * 8, 1, voices);
    const sys::GuestText copy_name("savegame\\voiceshd");
    const sys::GuestText mode_wb("wb");
    const u32 copy = file_open_retry(copy_name.addr(), mode_wb.addr());
    if (count) file_write_retry(ids, 8, count, copy);
    if (ids) sys::mem_free(ids);

    sys::file_seek(voices, static_cast<i32>(offsets_at), 0);
    const sys::GuestText tag_offsets("iptr");
    const u32 offsets = count ? sys::mem_alloc(count * 4, tag_offsets.str()) : 0;
    for (u32 i = 0; i < count; ++i) wr32(offsets + 4 * i, read_i32(voices));
    if (count) file_write_retry(offsets, count * 4, 1, copy);
    sys::file_close(copy);
    if (offsets) sys::mem_free(offsets);
    return 0;
}

void speech_memory_alloc() {
    FuncScope f(kSpeechMemoryAllocVa);
    const sys::GuestText name(kSpeechMemoryName);
    const u32 block = maze::cache_alloc(0, name.addr(), kSpeechMemorySize);
    maze::cache_lock(0, name.addr());
    speech_offsets = block;
    speech_ids = block + 0x2198;
    speech_steps = block + 0x64C8;
    speech_rest = block + 0x124C8;
    speech_buffers = block + 0x124D4;
}

void speech_memory_free() {
    FuncScope f(kSpeechMemoryFreeVa);
    const sys::GuestText name(kSpeechMemoryName);
    maze::cache_unlock(0, name.addr());
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kVoiceIndexInitVa, voice_index_init, Watcom);
MB_GUEST_ROUTINE(kSpeechMemoryAllocVa, speech_memory_alloc, Watcom);
MB_GUEST_ROUTINE(kSpeechMemoryFreeVa, speech_memory_free, Watcom);

}  // namespace sound

/*
 * Loads a sprite group from a file into one heap block and hands out pointers to its sprites. The
 * block opens with a table of five-byte handles, one per sprite, and the sprite bytes follow, so
 * each filled entry points into the block itself. The loader returns a handle to the block,
 * storage_lock_element goes from that to one entry, and storage_free on it releases all the
 * sprites together. The cache lookups read the same table layout from blocks that the maze caches
 * find by name.
 */
#include "game/startup/storage.h"

#include <string>

#include "game/crt/format.h"
#include "game/maze/maze.h"
#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
using crt::gstr;

constexpr i32 kSeekSet = 0;
constexpr u32 kNameBuffer = 32;
}  // namespace

// Counts, offsets and sizes come from the file: a table or an element whose bytes the file does
// not hold is a read error rather than a block filled with whatever the reads left.
StorageHandle load_spriter_group(u32 name, u32 count_out, i32 kind) {
    mb::guest::FuncScope f(0x4995B0);
    TextFrame t;
    if (kind != kKindMemory) {
        sys::fatal_error(t.text("Error in %s %d, old style memory format."),
                         {t.text("utility").addr(), 225});
    }
    const u32 file = sys::FOPEN(gstr(name), t.text("rb"));
    const u32 count_word = t.alloc(4);
    if (sys::FREAD(count_word, 2, 1, file) != 1) sys::fatal_read_error(gstr(name));
    const u32 n = rd16(count_word) & 0x7FFF;
    const u32 work = sys::mem_alloc(8 * n, t.text("load_spriter_group"));
    if (count_out) wr16(count_out, static_cast<u16>(n));
    const u32 table = sys::mem_alloc(6 * n, t.text("fileoff table"));
    // fread returns 0 when asked for no bytes, so an empty group skips the read rather than being
    // taken for a read error.
    if (n != 0 && sys::FREAD(table, 6 * n, 1, file) != 1) sys::fatal_read_error(gstr(name));
    u32 total = 5 * n;
    for (u32 i = 0; i < n; ++i) {
        const u32 offset = rd32(table + 6 * i);
        const u32 size = rd16(table + 6 * i + 4);
        wr32(work + 8 * i, offset);
        wr32(work + 8 * i + 4, size);
        // Offset 0 marks an absent sprite, whose size is ignored here and in the filling loop; the
        // two must agree or the data would overrun the block. With sizes 100, absent and 50, total
        // is 15 + 150 = 165 and the data start at 15 and 115.
        if (offset != 0) total += size;
    }
    sys::mem_free(table);
    sprite_group_size = total;
    const u32 block = sys::mem_alloc(total, gstr(name));
    u32 data = block + 5 * n;
    for (u32 i = 0; i < n; ++i) {
        const u32 offset = rd32(work + 8 * i);
        const u32 size = rd32(work + 8 * i + 4);
        if (offset == 0) {
            storage_set(block + 5 * i, kKindEmpty, 0);
            continue;
        }
        storage_set(block + 5 * i, kKindMemory, data);
        sys::FSEEK(file, static_cast<i32>(offset), kSeekSet);
        if (size != 0 && sys::FREAD(data, size, 1, file) != 1) sys::fatal_read_error(gstr(name));
        data += size;
    }
    sys::mem_free(work);
    sys::FCLOSE(file);
    return StorageHandle{kKindMemory, block};
}

// Keeps no lock count: it copies the handle to out and returns the pointer.
u32 storage_lock(u32 handle, u32 out) {
    const u8 kind = rd8(handle);
    const u32 pointer = rd32(handle + 1);
    if (kind != kKindMemory) {
        TextFrame t;
        sys::fatal_error(t.text("Can't lock storage %u %p\n"), {kind, pointer});
    }
    storage_set(out, kind, pointer);
    return pointer;
}

// Takes only a handle whose pointer came from mem_alloc, never a group's element, which points
// inside the block. Marking the handle empty makes a second call harmless, but copies of it keep
// the old pointer.
void storage_free(u32 handle) {
    if (rd8(handle) != kKindMemory) return;
    sys::mem_free(rd32(handle + 1));
    storage_set(handle, kKindEmpty, 0);
}

// Two empty handles do not count as the same.
i16 storage_same(u32 a, u32 b) {
    return rd8(a) == kKindMemory && rd8(b) == kKindMemory && rd32(a + 1) == rd32(b + 1) ? 1 : 0;
}

u32 storage_lock_element(u32 group, i16 n, u32 out) {
    TextFrame t;
    const u32 scratch = t.alloc(8);
    const u32 data = storage_lock(group, scratch);
    // n is not checked against the group's count; an empty element ends in storage_lock's fatal
    // error.
    return storage_lock(data + 5 * static_cast<u32>(static_cast<i32>(n)), out);
}

u32 cache_sprite_get(u8 cache, u32 set_name, i16 n) {
    if (cache == 3) {
        TextFrame t;
        const gstr key(t.alloc(kNameBuffer));
        // Cache 3 holds single sprites under keys such as "orc 5", so what it finds is returned
        // without a table step.
        const std::string text = crt::to_host(gstr(set_name), 20) + " " + std::to_string(n);
        crt::from_host(key, text.substr(0, kNameBuffer - 1));
        return maze::cache_find(3, key.addr());
    }
    const u32 data = maze::cache_find(cache, set_name);
    if (!data) return 0;
    return rd32(data + 5 * static_cast<u32>(static_cast<i32>(n)) + 1);
}

// Door and wall sets keep sprites 4 and 23 upwards in a second block, named with "2" appended.
u32 cache_sprite_ptr(u8 cache, u32 set_name, i16 n) {
    TextFrame t;
    const gstr copy(t.alloc(kNameBuffer));
    std::string name = crt::to_host(gstr(set_name), kNameBuffer - 2);
    // The second block is indexed with the same n, not from 0: sprite 23 of "dorwal1" is entry 23
    // of "dorwal12".
    if (name.compare(0, 6, "dorwal") == 0 && (n == 4 || n >= 23)) name += "2";
    crt::from_host(copy, name);
    const u32 data = maze::cache_find(cache, copy.addr());
    if (!data) return 0;
    const u32 handle = data + 5 * static_cast<u32>(static_cast<i32>(n));
    return rd8(handle) == kKindEmpty ? 0 : rd32(handle + 1);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x4995B0, load_spriter_group, Watcom);
MB_GUEST_ROUTINE(0x499A20, storage_lock, Watcom);
MB_GUEST_ROUTINE(0x499A60, storage_free, Watcom);
MB_GUEST_ROUTINE(0x499A90, storage_same, Watcom);
MB_GUEST_ROUTINE(0x499B40, storage_lock_element, Watcom);
MB_GUEST_ROUTINE(0x499B80, cache_sprite_get, Watcom);
MB_GUEST_ROUTINE(0x499C60, cache_sprite_ptr, Watcom);

}  // namespace startup

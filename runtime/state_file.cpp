/*
 * Saves a running guest to a file and loads it back into a program at the same point. The file is
 * a header, a fixed-size state block laid out by fields(), then the memory pages, each behind a
 * marker byte. Saving goes through a temporary file; loading checks header, position and allocator
 * lists before it changes anything, then replaces state and pages under the input and video locks.
 * A load that fails after those checks cannot be undone, so it asks the guest to stop.
 */
#include "runtime/state_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/dos_heap.h"
#include "runtime/dpmi.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"

namespace dos32 {
namespace {
// Built on first use, because StateLoadReset objects register during static initialisation, when
// the order between modules is not fixed.
std::vector<void (*)()>& load_resets() {
    static std::vector<void (*)()> fns;
    return fns;
}
}  // namespace
StateLoadReset::StateLoadReset(void (*fn)()) {
    load_resets().push_back(fn);
}
}  // namespace dos32

namespace {
constexpr u32 kPage = 4096;
constexpr char kMagic[4] = {'D', '3', '2', 'S'};

// One field of the state block: a runtime variable, either known here or found by its name
// among the runtime's registered state blocks (the PC hardware state). A named field that no
// module registers is written as zeros and skipped when loading.
struct Field {
    // Also the field's width in the file, whether or not storage for it is found.
    u32 size;
    void* direct;
    const char* name;
};

#define DIRECT(v)                \
    Field {                      \
        sizeof(v), &(v), nullptr \
    }
#define NAMED(size, name)   \
    Field {                 \
        size, nullptr, name \
    }

// The order is the file layout: write_state, block_valid and apply_block each add up the sizes to
// find a field's offset. The first four entries must also stay in place, since the load reads ESP
// at offset 12 of the block. The sizes together must not exceed kStateBlockSize.
const std::vector<Field>& fields() {
    static const std::vector<Field> list = {
        DIRECT(g_eax),
        DIRECT(g_ecx),
        DIRECT(g_edx),
        DIRECT(g_esp),
        DIRECT(g_ebx),
        DIRECT(g_esi),
        DIRECT(g_edi),
        DIRECT(g_ebp),
        DIRECT(g_st),
        DIRECT(g_fp_top),
        DIRECT(g_fpu_cw),
        DIRECT(g_mm),
        DIRECT(g_flag_k),
        DIRECT(g_flag_a),
        DIRECT(g_flag_b),
        DIRECT(g_flag_cf),
        DIRECT(g_seg_cs),
        DIRECT(g_seg_ds),
        DIRECT(g_seg_es),
        DIRECT(g_seg_fs),
        DIRECT(g_seg_gs),
        DIRECT(g_seg_ss),
        DIRECT(g_fs_base),
        DIRECT(g_gs_base),
        DIRECT(g_es_base),
        DIRECT(g_cs_base),
        DIRECT(g_ds_base),
        DIRECT(mod_load),
        DIRECT(sel),
        DIRECT(heap),
        DIRECT(conv),
        DIRECT(pmvec),
        DIRECT(rmvec),
        DIRECT(pic_mask),
        DIRECT(pit_div),
        NAMED(4, "timer.pit2_div"),
        NAMED(4, "timer.pit_latch"),
        NAMED(4, "timer.pit2_latch"),
        NAMED(4, "timer.pit_lohi"),
        NAMED(4, "timer.pit_mode_byte"),
        NAMED(1, "keyboard.shift_flags"),
        NAMED(4, "vga.vmode"),
        NAMED(4, "vga.vw"),
        NAMED(4, "vga.vh"),
        NAMED(4, "vga.vpitch"),
        NAMED(4, "vga.vesa_lfb"),
        NAMED(4, "vga.vbank"),
        NAMED(768, "vga.dac"),
        NAMED(4, "vga.dac_w"),
        NAMED(4, "vga.dac_r"),
        NAMED(4, "vga.dac_c"),
        NAMED(4, "vga.dac_rc"),
        NAMED(1, "vga.seq_idx"),
        NAMED(8, "vga.seq"),
        NAMED(1, "vga.crtc_idx"),
        NAMED(32, "vga.crtc"),
        NAMED(1, "vga.gc_idx"),
        NAMED(16, "vga.gc"),
        NAMED(260, "dos.cur_dir"),
        NAMED(4, "dos.dta"),
        NAMED(112, "mouse"),
    };
    return list;
}

#undef DIRECT
#undef NAMED

// A name matches only with the same size, so a registered block whose size has changed counts as
// not found instead of being copied beyond its end.
void* storage_of(const Field& f) {
    if (f.direct) return f.direct;
    for (const auto& b : dos32::snapshot_blocks())
        if (std::strcmp(b.name, f.name) == 0 && b.size == f.size) return b.data;
    return nullptr;
}

struct Range {
    u8* data;  // null: the range reads as zero and loads are discarded
    u32 pages;
};

// Guest memory from address 0, the frame buffer and video memory, in file order. The first range
// is 5000000h / 4096 = 20,480 pages. Page counts do not depend on whether a range exists, which
// keeps the layout constant.
std::vector<Range> page_ranges() {
    return {{g_mem_base, 0x5000000 / kPage},
            {g_mem_base ? g_mem_base + kFrameBufferBase : nullptr, kFrameBufferSize / kPage},
            {vga_mem, kVgaMemorySize / kPage}};
}

bool page_is_zero(const u8* p) {
    static const u8 zero[kPage] = {};
    return std::memcmp(p, zero, kPage) == 0;
}

// Stack depth of the calling frame below the run call's frame.
i32 depth_of(const void* frame) {
    // The native stack grows downwards, so the run call's frame has the higher address and deeper
    // callers give larger values.
    return static_cast<i32>(reinterpret_cast<intptr_t>(run_frame) -
                            reinterpret_cast<intptr_t>(frame));
}

// Copied bytewise because positions in a buffer need not be aligned; the value is stored in host
// byte order.
void put32(u8* at, u32 v) {
    std::memcpy(at, &v, 4);
}
u32 get32(const u8* at) {
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

bool write_state(std::FILE* f, u32 tag, i32 depth) {
    u8 header[kStateHeaderSize];
    std::memcpy(header, kMagic, 4);
    put32(header + 4, kStateVersion);
    put32(header + 8, kStateBlockSize);
    put32(header + 12, tag);
    put32(header + 16, static_cast<u32>(depth));
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) return false;
    // Zero-filled, so fields without storage and any space after the last field have a fixed
    // content.
    std::vector<u8> block(kStateBlockSize, 0);
    u32 at = 0;
    for (const Field& field : fields()) {
        if (const void* src = storage_of(field)) std::memcpy(&block[at], src, field.size);
        at += field.size;
    }
    if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) return false;
    // Held until the last page is written, so that code using the same lock cannot change video
    // memory halfway through.
    std::lock_guard<std::recursive_mutex> video(video_lock());
    static const u8 zero[kPage] = {};
    for (const Range& range : page_ranges()) {
        for (u32 p = 0; p < range.pages; ++p) {
            const u8* page = range.data ? range.data + u64{p} * kPage : zero;
            // An all-zero page costs one byte in the file, any other page 4,097.
            const u8 used = page_is_zero(page) ? 0 : 1;
            if (std::fputc(used, f) == EOF) return false;
            if (used && std::fwrite(page, 1, kPage, f) != kPage) return false;
        }
    }
    return true;
}

// The arena lists of a state block must describe blocks inside the arena's own range: the
// allocator trusts them.
bool arena_in_block_valid(const u8* at, const dos32_arena& live) {
    static dos32_arena a;
    // Copied out first, because an arena's position in the block need not be aligned for direct
    // access.
    std::memcpy(&a, at, sizeof a);
    // The bounds must also equal those of the running arena: lists that are sound in themselves
    // but describe another range would not fit this guest's memory.
    return arena_valid(a) && a.lower == live.lower && a.upper == live.upper;
}

// Runs before apply_block, so a rejected file leaves the running guest as it was.
bool block_valid(const std::vector<u8>& block) {
    u32 at = 0;
    for (const Field& field : fields()) {
        if (field.direct == &heap && !arena_in_block_valid(&block[at], heap)) return false;
        if (field.direct == &conv && !arena_in_block_valid(&block[at], conv)) return false;
        at += field.size;
    }
    return true;
}

// Overwrites live state field by field. The caller holds both locks and has already checked the
// arenas.
void apply_block(const std::vector<u8>& block) {
    u32 at = 0;
    for (const Field& field : fields()) {
        if (void* dst = storage_of(field)) std::memcpy(dst, &block[at], field.size);
        at += field.size;
    }
    // The current directory is a text: keep it terminated whatever the file held.
    for (const auto& b : dos32::snapshot_blocks())
        if (std::strcmp(b.name, "dos.cur_dir") == 0 && b.size)
            static_cast<char*>(b.data)[b.size - 1] = 0;
}

bool read_pages(std::FILE* f) {
    static u8 discard[kPage];
    for (const Range& range : page_ranges()) {
        for (u32 p = 0; p < range.pages; ++p) {
            // Pages of an absent range are still read, into the discard buffer, so the file
            // position stays in step for the ranges that follow.
            u8* page = range.data ? range.data + u64{p} * kPage : discard;
            const int used = std::fgetc(f);
            if (used == 0) {
                // The page must be cleared and not skipped, since it may hold data from before the
                // load.
                std::memset(page, 0, kPage);
            } else if (used == 1) {
                // Any marker other than 0 or 1, end of file included, ends the load; pages read
                // before it stay replaced.
                if (std::fread(page, 1, kPage, f) != kPage) return false;
            } else {
                return false;
            }
        }
    }
    return true;
}

// Lets modules drop what they derived from the old state; the hooks run in registration order,
// with both locks held.
void after_load() {
    dos32_input_clear();
    for (auto fn : dos32::load_resets()) fn();
}
}  // namespace

// Kept out of line so that frame address 0 belongs to this function. Inlined, it would be the
// caller's frame, and the depth would no longer compare with the one dos32_state_load measures.
__attribute__((noinline)) int dos32_state_save(const char* path, u32 tag) {
    const i32 depth = depth_of(__builtin_frame_address(0));
    // Written beside the target and renamed at the end, so an earlier save stays intact until the
    // new one is complete.
    const std::string tmp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return -1;
    // Static, because the stream uses it until fclose.
    static char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    bool ok = write_state(f, tag, depth);
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the rename
    // must wait for this result.
    if (std::fclose(f) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

__attribute__((noinline)) int dos32_state_load(const char* path, u32 tag) {
    const i32 depth = depth_of(__builtin_frame_address(0));
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    u8 header[kStateHeaderSize];
    if (std::fread(header, 1, kStateHeaderSize, f) != kStateHeaderSize ||
        std::memcmp(header, kMagic, 4) != 0 || get32(header + 4) != kStateVersion ||
        get32(header + 8) != kStateBlockSize) {
        std::fclose(f);
        return -1;
    }
    // The saved ESP sits right after the header's fields, at offset 32.
    u8 regs[16];
    // The first 16 bytes of the block are read early, because ESP belongs to the checks that must
    // pass before anything changes.
    const bool have_regs = std::fread(regs, 1, sizeof regs, f) == sizeof regs;
    const u32 saved_esp = have_regs ? get32(regs + 12) : 0;
    // The guest runs on the native stack, which the file does not hold. A load therefore has to
    // happen with the same tag, native depth and guest ESP as the save; otherwise it returns -2
    // with the guest untouched.
    if (have_regs && (get32(header + 12) != tag || static_cast<i32>(get32(header + 16)) != depth ||
                      saved_esp != g_esp)) {
        std::fclose(f);
        return -2;
    }
    std::vector<u8> block(kStateBlockSize);
    // Puts the bytes already read back at the front, so the rest of the block continues at offset
    // 16.
    std::memcpy(block.data(), regs, have_regs ? sizeof regs : 0);
    bool complete =
        have_regs && std::fread(block.data() + sizeof regs, 1, block.size() - sizeof regs, f) ==
                         block.size() - sizeof regs;
    if (complete && !block_valid(block)) {
        std::fclose(f);
        return -1;
    }
    {
        // Input before video, the order dos32_run uses too; taking them the other way round could
        // deadlock.
        std::lock_guard<std::recursive_mutex> input(input_lock());
        std::lock_guard<std::recursive_mutex> video(video_lock());
        // A block that came up short is not applied. Once it is applied, only the pages can still
        // fail, and by then the registers are already replaced.
        if (complete) {
            apply_block(block);
            complete = read_pages(f);
        }
        after_load();
    }
    std::fclose(f);
    if (!complete) {
        std::fprintf(stderr, "dos32: %s is cut short; the program's memory is now half loaded\n",
                     path);
        // The old memory is gone and the new one incomplete, so the guest is asked to stop rather
        // than run on a mixture.
        dos32_quit = 1;
        return -1;
    }
    return 0;
}

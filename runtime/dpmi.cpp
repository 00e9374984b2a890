/*
 * Serves INT 31h for a guest whose memory comes from arenas and whose selectors index the shared
 * table sel. dos32_int31 clears the carry and dispatches on AX; a handler that fails sets the
 * carry again. Many 32-bit values travel in pairs of 16-bit registers, which pair and set_pair
 * join and split. DOS memory is taken from the conv arena, extended memory from heap, and a
 * block's address is also the key for freeing it.
 */
#include "runtime/dpmi.h"

#include <cstdio>

#include "runtime/dos_heap.h"
#include "runtime/dos_regs.h"
#include "runtime/guest_memory.h"
#include "runtime/int_dispatch.h"
#include "runtime/snapshot.h"

u32 rmvec[256];

namespace {
using namespace dos;

const dos32::SnapshotBlock dpmi_blocks[] = {
    {"vectors.rm", rmvec, sizeof rmvec},
};
const dos32::SnapshotRegistration dpmi_reg{dpmi_blocks};

// The search for a free entry starts here, so the lower ones are not handed out even when absent.
constexpr int kFirstFreeDescriptor = 64;

enum : u32 {
    kDpmiUnsupported = 0x8001,
    kDpmiNoDescriptor = 0x8011,
    kDpmiNoPhysical = 0x8013,
    kDpmiInvalidValue = 0x8021,
};

// The index sits in bits 3 and up, with bits 0 to 2 set for ring 3 and the local table: 64 * 8 + 7
// = 0x207. Neighbouring entries differ by 8, the increment function 0003h reports.
u32 selector_of(int index) {
    return static_cast<u32>(index) * 8 + 7;
}
// With CX = 0x0012 and DX = 0x3400 the result is 0x00123400; the upper halves of both registers
// are ignored.
u32 pair(u32 hi, u32 lo) {
    return (lo16(hi) << 16) | lo16(lo);
}
void set_pair(u32& hi, u32& lo, u32 v) {
    set16(hi, v >> 16);
    set16(lo, v);
}

// A new descriptor with base and limit; its selector in AX, or AX = 0 when none is free.
void new_descriptor(dos32_regs& r, u32 base, u32 limit) {
    const int index = dos32_alloc_descriptor();
    if (index >= 0) sel[index] = {base, limit, 1};
    set16(r.eax, index >= 0 ? selector_of(index) : 0);
}

void allocate_descriptors(dos32_regs& r) {
    const u32 count = lo16(r.ecx);
    const int first = count ? dos32_alloc_descriptor() : -1;
    if (first < 0) return fail(r, kDpmiNoDescriptor);
    for (u32 i = 1; i < count; ++i) dos32_alloc_descriptor();
    set16(r.eax, selector_of(first));
}

void set_base(dos32_regs& r) {
    const u32 bx = lo16(r.ebx);
    descriptor& d = descriptor_of(bx);
    d.base = pair(r.ecx, r.edx);
    d.present = 1;
    // Segment registers have their bases cached in globals, so one that holds this selector now
    // must get the new base at once, or accesses through it would still use the old one. Or-ing
    // with 7 ignores the privilege and table bits: 0x200 and 0x207 name the same entry.
    const u32 key = bx | 7;
    if ((g_seg_es | 7u) == key) g_es_base = d.base;
    if ((g_seg_ds | 7u) == key) g_ds_base = d.base;
    if ((g_seg_fs | 7u) == key) g_fs_base = d.base;
    if ((g_seg_gs | 7u) == key) g_gs_base = d.base;
}

void get_descriptor(dos32_regs& r) {
    const descriptor& d = descriptor_of(r.ebx);
    const u32 at = es_addr(r, r.edi);
    // The limit field has 20 bits. From 0x100000 up the limit is stored in 4096-byte units with
    // the granularity bit set: 0x1FFFFF becomes 0x1FF, and set_descriptor turns that back into
    // 0x1FF * 4096 + 0xFFF = 0x1FFFFF.
    const bool granular = d.limit >= 0x100000;
    const u32 limit = granular ? d.limit / 4096 : d.limit;
    wr16(at, static_cast<u16>(limit));
    wr16(at + 2, static_cast<u16>(d.base));
    wr8(at + 4, static_cast<u8>(d.base >> 16));
    wr8(at + 5, 0xF2);
    wr8(at + 6, static_cast<u8>(((limit >> 16) & 0x0F) | 0x40 | (granular ? 0x80 : 0)));
    wr8(at + 7, static_cast<u8>(d.base >> 24));
}

void set_descriptor(dos32_regs& r) {
    descriptor& d = descriptor_of(r.ebx);
    const u32 at = es_addr(r, r.edi);
    d.base = rd16(at + 2) | (u32{rd8(at + 4)} << 16) | (u32{rd8(at + 7)} << 24);
    const u8 b6 = rd8(at + 6);
    u32 limit = (b6 & 0x0Fu) * 65536u + rd16(at);
    if (b6 & 0x80) limit = limit * 4096 + 0xFFF;
    d.limit = limit;
    d.present = 1;
}

void allocate_dos_memory(dos32_regs& r) {
    const u32 paragraphs = lo16(r.ebx);
    const u32 block = arena_alloc(conv, paragraphs * 16, 16);
    if (!block) {
        set16(r.ebx, arena_free_bytes(conv) / 16);
        return fail(r, kErrNoMemory);
    }
    // AX gets the real-mode segment, exact because the block is aligned to 16 bytes: 0x12340 gives
    // 0x1234. DX gets a selector for the same memory.
    set16(r.eax, block / 16);
    const int index = dos32_alloc_descriptor();
    if (index >= 0) sel[index] = {block, paragraphs * 16 - 1, 1};
    set16(r.edx, index >= 0 ? selector_of(index) : 0);
}

void free_dos_memory(dos32_regs& r) {
    descriptor& d = descriptor_of(r.edx);
    // The descriptor's base is the only link to the block, so it must still be the address that
    // function 0100h stored.
    arena_free(conv, d.base);
    d.present = 0;
}

void resize_dos_memory(dos32_regs& r) {
    descriptor& d = descriptor_of(r.edx);
    const u32 paragraphs = lo16(r.ebx);
    // The block must not move, because the guest holds its real-mode segment as well as the
    // selector. The limit changes only after success.
    if (!arena_resize_in_place(conv, d.base, paragraphs * 16, 16)) return fail(r, kErrNoMemory);
    d.limit = paragraphs * 16 - 1;
}

// The real-mode call structure of 0300h to 0302h.
struct __attribute__((packed)) RealModeCall {
    u32 edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    u16 flags, es, ds, fs, gs, ip, cs, sp, ss;
};
// Eight 32-bit and nine 16-bit fields make 50 bytes, 0x32; the hand-written offsets in the
// function below depend on this layout.
static_assert(sizeof(RealModeCall) == 0x32);

void simulate_real_mode_interrupt(dos32_regs& r) {
    const u32 at = es_addr(r, r.edi);
    RealModeCall c = guest_read<RealModeCall>(at);
    // The trailing 1 selects real mode, so services form addresses as segment * 16 + offset: DS =
    // 0x1234 with DX = 0x0010 means 0x12350.
    dos32_regs rm{c.eax, c.ebx, c.ecx, c.edx, c.esi, c.edi, c.ebp, c.flags, c.ds, c.es, 1};
    run_int(lo8(r.ebx), rm);
    c.eax = rm.eax, c.ebx = rm.ebx, c.ecx = rm.ecx, c.edx = rm.edx;
    c.esi = rm.esi, c.edi = rm.edi, c.ebp = rm.ebp;
    c.flags = static_cast<u16>(rm.eflags);
    c.es = rm.es, c.ds = rm.ds;
    // Only the general registers, flags, ES and DS go back; the reserved word and FS through SS
    // stay as the guest wrote them. The interrupt's own carry travels in this flags word, apart
    // from the carry of the INT 31h call.
    wr32(at + 0x00, c.edi), wr32(at + 0x04, c.esi), wr32(at + 0x08, c.ebp);
    wr32(at + 0x10, c.ebx), wr32(at + 0x14, c.edx), wr32(at + 0x18, c.ecx), wr32(at + 0x1C, c.eax);
    wr16(at + 0x20, c.flags), wr16(at + 0x22, c.es), wr16(at + 0x24, c.ds);
}

void free_memory_info(dos32_regs& r) {
    const u32 at = es_addr(r, r.edi);
    const u32 free_pages = arena_free_bytes(heap) / 4096;
    const u32 total_pages = (heap.upper - heap.lower) / 4096;
    const u32 words[12] = {arena_free_bytes(heap),
                           free_pages,
                           free_pages,
                           total_pages,
                           free_pages,
                           free_pages,
                           total_pages,
                           free_pages,
                           0,
                           0xFFFFFFFF,
                           0xFFFFFFFF,
                           0xFFFFFFFF};
    for (u32 i = 0; i < 12; ++i) wr32(at + 4 * i, words[i]);
}

void allocate_memory_block(dos32_regs& r) {
    const u32 size = pair(r.ebx, r.ecx);
    const u32 block = arena_alloc(heap, size, 4096);
    if (tracing()) std::fprintf(stderr, "dos32: DPMI alloc %#x -> %08X\n", size, block);
    if (!block) return fail(r, kDpmiNoPhysical);
    set_pair(r.ebx, r.ecx, block);
    // The handle in SI:DI is the block's address itself, which functions 0502h and 0503h pass back
    // to the arena.
    set_pair(r.esi, r.edi, block);
}

void resize_memory_block(dos32_regs& r) {
    const u32 block = arena_resize(heap, pair(r.esi, r.edi), pair(r.ebx, r.ecx), 4096);
    if (!block) return fail(r, kDpmiNoPhysical);
    set_pair(r.ebx, r.ecx, block);
    set_pair(r.esi, r.edi, block);
}

void map_physical(dos32_regs& r) {
    const u32 address = pair(r.ebx, r.ecx);
    // Success leaves BX:CX untouched, so the linear address equals the physical one. Address 0 is
    // refused, as is everything from 1 MB up except the frame buffer.
    if ((address < 0x100000 && address != 0) || address == kFrameBufferBase) return;
    once("DPMI map physical", address, 0);
    fail(r, kDpmiInvalidValue);
}

void interrupt_flag(dos32_regs& r, int becomes) {
    // AL gets the state from before the change, so this line must come first; a negative value
    // only queries.
    set_lo8(r.eax, g_if ? 1 : 0);
    if (becomes >= 0) g_if = becomes;
}

const IntServiceRegistration int31_reg{0x31, dos32_int31};
}  // namespace

int dos32_alloc_descriptor() {
    for (int i = kFirstFreeDescriptor; i < kDescriptorCount; ++i) {
        if (!sel[i].present) {
            // Marked present at once, so that a second call made before the caller fills the entry
            // picks another one.
            sel[i] = {0, 0, 1};
            return i;
        }
    }
    return -1;
}

void dos32_int31(dos32_regs& r) {
    const u32 ax = lo16(r.eax);
    // Every function that does not fail clears the carry.
    clear_carry(r);
    switch (ax) {
        case 0x0000:
            return allocate_descriptors(r);
        case 0x0001:
            descriptor_of(r.ebx).present = 0;
            return;
        case 0x0002:
            return new_descriptor(r, lo16(r.ebx) * 16, 0xFFFF);
        case 0x0003:
            set16(r.eax, 8);
            return;
        case 0x0006:
            return set_pair(r.ecx, r.edx, descriptor_of(r.ebx).base);
        case 0x0007:
            return set_base(r);
        case 0x0008:
            descriptor_of(r.ebx).limit = pair(r.ecx, r.edx);
            return;
        case 0x0009:
            return;
        case 0x000A: {
            const descriptor d = descriptor_of(r.ebx);
            // The alias starts with the same base and limit but is an entry of its own, so later
            // changes to either leave the other alone.
            return new_descriptor(r, d.base, d.limit);
        }
        case 0x000B:
            return get_descriptor(r);
        case 0x000C:
            return set_descriptor(r);
        case 0x0100:
            return allocate_dos_memory(r);
        case 0x0101:
            return free_dos_memory(r);
        case 0x0102:
            return resize_dos_memory(r);
        case 0x0200:
            return set_pair(r.ecx, r.edx, rmvec[lo8(r.ebx)]);
        case 0x0201:
            rmvec[lo8(r.ebx)] = pair(r.ecx, r.edx);
            return;
        case 0x0202:
            set16(r.ecx, kFlatCodeSelector);
            r.edx = 0xFFF00000;
            return;
        case 0x0203:
            return;
        case 0x0204:
            set16(r.ecx, pmvec[lo8(r.ebx)].sel);
            r.edx = pmvec[lo8(r.ebx)].off;
            return;
        case 0x0205:
            pmvec[lo8(r.ebx)] = {static_cast<u16>(r.ecx), r.edx};
            if (tracing())
                std::fprintf(stderr, "dos32: DPMI set vector %02X -> %08X\n", lo8(r.ebx), r.edx);
            return;
        case 0x0300:
            return simulate_real_mode_interrupt(r);
        case 0x0301:
        case 0x0302:
            once("DPMI real-mode far call", ax, rd32(es_addr(r, r.edi) + 0x2C));
            return;
        case 0x0303:
            set16(r.ecx, 0xF000);
            set16(r.edx, 0x0100);
            return;
        case 0x0304:
            return;
        case 0x0400:
            set16(r.eax, 0x005A);
            set16(r.ebx, 0x0005);
            set_lo8(r.ecx, 5);
            set16(r.edx, 0x0870);
            return;
        case 0x0500:
            return free_memory_info(r);
        case 0x0501:
            return allocate_memory_block(r);
        case 0x0502:
            return arena_free(heap, pair(r.esi, r.edi));
        case 0x0503:
            return resize_memory_block(r);
        // These calls do no work and succeed through the carry cleared above.
        case 0x0600:
        case 0x0601:
        case 0x0602:
        case 0x0603:
        case 0x0702:
        case 0x0703:
        case 0x0801:
            return;
        case 0x0604:
            set16(r.ebx, 0);
            set16(r.ecx, 0x1000);
            return;
        case 0x0800:
            return map_physical(r);
        case 0x0900:
            return interrupt_flag(r, 0);
        case 0x0901:
            return interrupt_flag(r, 1);
        case 0x0902:
            return interrupt_flag(r, -1);
        case 0x0E00:
        case 0x0E01:
            set16(r.eax, 0);
            return;
        default:
            once("int 31h", ax, 0);
            fail(r, kDpmiUnsupported);
            return;
    }
}

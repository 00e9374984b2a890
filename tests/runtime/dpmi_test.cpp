/*
 * Checks the INT 31h services and the two arenas beneath them: conv for DOS memory from 0x1000 and
 * heap for extended memory from 0x1000000. The bodies make calls or use the arenas directly, then
 * compare registers with the shared tables sel, pmvec, conv and heap. A descriptor's index in sel
 * is its selector shifted right by 3. Expected addresses and selectors are exact, so the tests
 * rely on a run starting with empty arenas and on the order of their own allocations.
 */
#include "runtime/dpmi.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dos_guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/dos_heap.h"
#include "runtime/guest_call.h"

namespace dostest {
namespace {

class Dpmi : public DosTest {};

// Joins two 16-bit register halves into one value and ignores the upper halves, which services may
// leave untouched: 0x0012 and 0x3456 give 0x00123456.
u32 dpmi_pair(const dos32_regs&, u32 hi, u32 lo) {
    return (hi & 0xFFFF) << 16 | (lo & 0xFFFF);
}

TEST_F(Dpmi, ArenaFirstFit) {
    run([&] {
        // One byte is rounded up to the 16-byte unit, which is why the next block starts at
        // 0x1010.
        EXPECT_EQ(arena_alloc(conv, 1, 16), 0x1000u);
        EXPECT_EQ(conv.blocks[0].length, 16u);
        EXPECT_EQ(arena_alloc(conv, 0, 16), 0x1010u);  // a size of 0 takes 16 bytes
        EXPECT_EQ(arena_alloc(conv, 16, 16), 0x1020u);
        arena_free(conv, 0x1000);
        arena_free(conv, 0x1234);  // starts no block: ignored
        EXPECT_EQ(conv.count, 2);
        // The gap at 0x1000 holds 16 bytes, so 32 bytes go behind the last block: 0x1020 + 0x10 =
        // 0x1030.
        EXPECT_EQ(arena_alloc(conv, 32, 16), 0x1030u);  // the freed gap is too small
        EXPECT_EQ(arena_alloc(conv, 16, 16), 0x1000u);  // this one fits it
        // The heap wrapper works in 4096-byte pages, so even one byte moves the next block to
        // 0x1001000.
        EXPECT_EQ(dos32_heap_alloc(1), 0x1000000u);
        EXPECT_EQ(heap.blocks[0].length, 4096u);
        EXPECT_EQ(dos32_heap_alloc(0), 0x1001000u);
        EXPECT_EQ(heap.blocks[1].length, 4096u);
        dos32_heap_free(0x1000000);
        EXPECT_EQ(heap.count, 1);
    });
}

TEST_F(Dpmi, ArenaBlockLimitAndZeroFill) {
    run([&] {
        for (int i = 0; i < kArenaBlocks; ++i) ASSERT_NE(arena_alloc(conv, 16, 16), 0u) << i;
        EXPECT_EQ(arena_alloc(conv, 16, 16), 0u);  // room left, but the list is full
        const u32 block = dos32_heap_alloc(100);
        // The whole page is dirtied, not just the 100 bytes asked for, because the block is
        // rounded up and zero-filling must reach its last dword.
        std::memset(dos32_mem(block), 0xAA, 4096);
        dos32_heap_free(block);
        // Getting the same address back proves that the dirtied memory is the memory being
        // checked.
        EXPECT_EQ(dos32_heap_alloc(100), block);
        EXPECT_EQ(rd32(block), 0u);
        EXPECT_EQ(rd32(block + 4092), 0u);
    });
}

TEST_F(Dpmi, SizesNearFourGibibytesAreRefused) {
    run([&] {
        // The largest sizes would wrap when rounded up: 0xFFFFF001 + 0xFFF is 0 in 32 bits and
        // would look like a tiny request. The last size is one byte more than the 64 MiB heap.
        const u32 sizes[] = {0xFFFFFFFF, 0xFFFFF001, 0xFFFFF000, 0x80000000, 0x04000001};
        for (u32 size : sizes) {
            EXPECT_EQ(arena_alloc(heap, size, 4096), 0u) << std::hex << size;
            EXPECT_EQ(arena_alloc(conv, size, 16), 0u) << std::hex << size;
            dos32_regs r = call(0x31, regs(0x0501, size >> 16, size & 0xFFFF));
            EXPECT_TRUE(cf(r)) << std::hex << size;
            EXPECT_EQ(ax(r), 0x8013u);
        }
        EXPECT_EQ(heap.count, 0);
        EXPECT_EQ(conv.count, 0);
        const u32 block = dos32_heap_alloc(4096);
        // A refused resize returns 0 and must leave the block at its old length.
        EXPECT_EQ(arena_resize(heap, block, 0xFFFFFFFF, 4096), 0u);
        EXPECT_EQ(heap.blocks[0].length, 4096u);
        // One page is in use, so the remainder fits exactly, up to the last byte of the arena.
        EXPECT_EQ(arena_alloc(heap, 0x04000000 - 4096, 4096), 0x1001000u);  // the rest fits
    });
}

TEST_F(Dpmi, ResizeGrowsInPlaceOrMoves) {
    run([&] {
        const u32 a = dos32_heap_alloc(4096);
        const u32 b = dos32_heap_alloc(4096);
        // c stands behind b so that freeing b leaves a bounded gap: a can grow by one page and no
        // further.
        const u32 c = dos32_heap_alloc(3 * 4096);
        dos32_heap_free(b);  // a gap of one page after a
        std::memset(dos32_mem(a), 0x11, 4096);
        std::memset(dos32_mem(a + 4096), 0x22, 4096);  // stale bytes in the gap
        // Two pages fill a's own page and the gap exactly, so the block ends where c begins and
        // need not move.
        EXPECT_EQ(arena_resize(heap, a, 8192, 4096), a);
        EXPECT_EQ(rd8(a + 4095), 0x11);
        EXPECT_EQ(rd8(a + 4096), 0);  // the new part is zero-filled
        // Five pages do not fit before c, so the block moves behind it and takes its contents
        // along.
        const u32 moved = arena_resize(heap, a, 5 * 4096, 4096);
        EXPECT_NE(moved, a);
        EXPECT_GT(moved, c);
        EXPECT_EQ(rd8(moved), 0x11);
        EXPECT_EQ(rd8(moved + 8191), 0);
        // The list is kept in address order, so c comes first once the block below it has moved
        // away.
        EXPECT_EQ(heap.blocks[0].start, c);  // the old place is free
        // An address that starts no block is refused with 0.
        EXPECT_EQ(arena_resize(heap, 0x1234000, 4096, 4096), 0u);
        EXPECT_EQ(arena_resize(heap, moved, 4096, 4096), moved);  // shrinking stays
    });
}

TEST_F(Dpmi, Descriptors) {
    run([&] {
        // A request for zero descriptors is an error, not an empty success.
        dos32_regs r = call(0x31, regs(0x0000, 0, 0));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 0x8011u);
        r = call(0x31, regs(0x0000, 0, 2));
        EXPECT_FALSE(cf(r));
        // Two descriptors take adjacent entries, 64 and 65; only the first selector is returned,
        // and adding 8 gives the second, 0x020F.
        EXPECT_EQ(ax(r), 0x0207u);
        EXPECT_TRUE(sel[65].present);
        EXPECT_EQ(ax(call(0x31, regs(0x0003))), 8u);
        r = call(0x31, regs(0x0002, 0xA000));
        const u32 video = ax(r);
        EXPECT_EQ(video, 0x0217u);
        // A real-mode segment maps to sixteen times its value, 0xA000 to 0xA0000, with a 64 KiB
        // limit. Its entry is 66, as 66 * 8 + 7 = 0x0217.
        EXPECT_EQ(recomp_sel_base(video), 0xA0000u);
        EXPECT_EQ(sel[video >> 3].limit, 0xFFFFu);
        // Freeing entry 65 leaves a hole below entry 66, which the alias created at the end has to
        // fill.
        call(0x31, regs(0x0001, 0x020F));
        EXPECT_FALSE(sel[65].present);
        // set base: the cached bases of loaded segment registers follow at once
        recomp_set_seg(kSegFS, 0x0207);
        recomp_set_seg(kSegES, 0x0204);  // same entry, other privilege bits
        call(0x31, regs(0x0007, 0x0207, 0x0012, 0x3456));
        // Segment accesses use the cached bases, so without this update loaded registers would go
        // on addressing the old memory.
        EXPECT_EQ(g_fs_base, 0x00123456u);
        EXPECT_EQ(g_es_base, 0x00123456u);
        r = call(0x31, regs(0x0006, 0x0207));
        EXPECT_EQ(dpmi_pair(r, r.ecx, r.edx), 0x00123456u);
        call(0x31, regs(0x0008, 0x0207, 0x000F, 0xFFFF));
        // The alias is a new descriptor with the base and limit of the source, so entry 65 must
        // now show the values just set on entry 64.
        r = call(0x31, regs(0x000A, 0x0207));
        EXPECT_EQ(ax(r), 0x020Fu);  // the lowest free entry
        EXPECT_EQ(sel[65].base, 0x00123456u);
        EXPECT_EQ(sel[65].limit, 0x000FFFFFu);
    });
}

TEST_F(Dpmi, DescriptorRecordsRoundTrip) {
    run([&] {
        const struct {
            u32 base, limit;
            // The record scatters its fields: limit bits 0-15, base bits 0-23, access byte, flags
            // with limit bits 16-19, then base bits 24-31. Base 0x12345678 is therefore stored as
            // 78 56 34 and, at the end, 12. A limit above 0xFFFFF is held in 4 KiB units:
            // 0xFFFFFFFF becomes 0xFFFFF with the granularity bit, which turns the 0x4F of the
            // last row into 0xCF.
            u8 bytes[8];
        } cases[] = {
            {0x12345678, 0x0000FFFF, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0xF2, 0x40, 0x12}},
            {0x00100000, 0xFFFFFFFF, {0xFF, 0xFF, 0x00, 0x00, 0x10, 0xF2, 0xCF, 0x00}},
            {0x00000000, 0x000FFFFF, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF2, 0x4F, 0x00}},
        };
        for (const auto& c : cases) {
            sel[70] = {c.base, c.limit, 1};
            dos32_regs r = regs(0x000B, 70 * 8 + 7);
            r.edi = kBufAt;
            call(0x31, r);
            EXPECT_EQ(std::memcmp(dos32_mem(kBufAt), c.bytes, 8), 0) << std::hex << c.limit;
            // Clearing the target entry first ensures that what is compared below was read from
            // the record.
            sel[71] = {};
            r = regs(0x000C, 71 * 8 + 7);
            r.edi = kBufAt;
            call(0x31, r);
            EXPECT_EQ(sel[71].base, c.base);
            EXPECT_EQ(sel[71].limit, c.limit);
            EXPECT_TRUE(sel[71].present);
        }
    });
}

TEST_F(Dpmi, DosMemory) {
    run([&] {
        dos32_regs r = call(0x31, regs(0x0100, 4));
        ASSERT_FALSE(cf(r));
        EXPECT_EQ(ax(r), 0x0100u);  // segment of 0x1000
        const u32 first = r.edx & 0xFFFF;
        EXPECT_EQ(recomp_sel_base(first), 0x1000u);
        // Four paragraphs are 64 bytes, so the last valid offset is 63.
        EXPECT_EQ(sel[first >> 3].limit, 63u);
        // The second block sits directly behind the first and blocks its growth.
        r = call(0x31, regs(0x0100, 4));
        const u32 second = r.edx & 0xFFFF;
        // growing past the neighbour fails and changes nothing
        r = call(0x31, regs(0x0102, 8, 0, first));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 8u);
        EXPECT_EQ(conv.blocks[0].length, 64u);
        EXPECT_EQ(sel[first >> 3].limit, 63u);
        // Shrinking works in place: two paragraphs leave 32 bytes.
        EXPECT_FALSE(cf(call(0x31, regs(0x0102, 2, 0, first))));
        EXPECT_EQ(conv.blocks[0].length, 32u);
        // The block is named by its selector, and freeing it releases both the memory and the
        // descriptor.
        call(0x31, regs(0x0101, 0, 0, second));
        EXPECT_FALSE(sel[second >> 3].present);
        EXPECT_EQ(conv.count, 1);
        r = call(0x31, regs(0x0100, 0xFFFF));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 8u);
        // The failure reports the largest free run in paragraphs: from the end of the first
        // block's 32 bytes up to 0x9F000, which is 0x9DFE0 bytes or 0x9DFE paragraphs.
        EXPECT_EQ(r.ebx & 0xFFFF, (0x9F000u - 0x1000u - 32u) / 16u);
    });
}

TEST_F(Dpmi, ExtendedMemoryAndInformation) {
    run([&] {
        dos32_regs r = call(0x31, regs(0x0501, 0x0001, 0x0000));  // 64 KiB
        ASSERT_FALSE(cf(r));
        const u32 block = dpmi_pair(r, r.ebx, r.ecx);
        EXPECT_EQ(block, 0x1000000u);
        // The handle in SI:DI equals the linear address, so the resize and free calls below can
        // pass the address as the handle.
        EXPECT_EQ(dpmi_pair(r, r.esi, r.edi), block);
        r = regs(0x0500);
        r.edi = kBufAt;
        call(0x31, r);
        const u32 total = 0x4000000;
        // The 64 KiB block is the only one in use, leaving 0x3FF0000 bytes or 0x3FF0 pages.
        const u32 free_bytes = total - 0x10000;
        EXPECT_EQ(rd32(kBufAt), free_bytes);
        EXPECT_EQ(rd32(kBufAt + 4), free_bytes / 4096);
        EXPECT_EQ(rd32(kBufAt + 12), total / 4096);
        EXPECT_EQ(rd32(kBufAt + 24), total / 4096);
        EXPECT_EQ(rd32(kBufAt + 32), 0u);
        EXPECT_EQ(rd32(kBufAt + 44), 0xFFFFFFFFu);
        r = regs(0x0503, 0x0002, 0x0000);  // grow to 128 KiB: fits in place
        r.esi = block >> 16, r.edi = block & 0xFFFF;
        r = call(0x31, r);
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(dpmi_pair(r, r.ebx, r.ecx), block);
        r = regs(0x0502);
        r.esi = block >> 16, r.edi = block & 0xFFFF;
        call(0x31, r);
        EXPECT_EQ(heap.count, 0);
        r = call(0x31, regs(0x0604, 0x12345678, 0x9ABCDEF0));
        // The page size 0x1000 is returned in BX:CX; the upper halves of both registers stay as
        // passed.
        EXPECT_EQ(r.ebx, 0x12340000u);
        EXPECT_EQ(r.ecx, 0x9ABC1000u);
    });
}

TEST_F(Dpmi, VersionKeepsTheUpperHalves) {
    run([&] {
        // Each register carries its own pattern, so a write wider than intended shows up. CX keeps
        // even its CH, since only CL is answered.
        const dos32_regs r = call(0x31, regs(0xAAAA0400, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD));
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(r.eax, 0xAAAA005Au);
        EXPECT_EQ(r.ebx, 0xBBBB0005u);
        EXPECT_EQ(r.ecx, 0xCCCCCC05u);
        EXPECT_EQ(r.edx, 0xDDDD0870u);
    });
}

TEST_F(Dpmi, PhysicalMappings) {
    run([&] {
        // The rows include a boundary: 0x000FFFFF is still accepted and 0x00100000, one byte on,
        // is refused. Accepted addresses come back unchanged, because linear and physical
        // addresses are the same here.
        const struct {
            u32 address;
            bool ok;
        } cases[] = {{0x000A0000, true},  {0xE0000000, true},  {0x000FFFFF, true},
                     {0x00000000, false}, {0xF0000000, false}, {0x00100000, false}};
        for (const auto& c : cases) {
            const dos32_regs r = call(0x31, regs(0x0800, c.address >> 16, c.address & 0xFFFF));
            EXPECT_EQ(cf(r), !c.ok) << std::hex << c.address;
            if (c.ok) {
                EXPECT_EQ(dpmi_pair(r, r.ebx, r.ecx), c.address);
            } else {
                EXPECT_EQ(ax(r), 0x8021u);
            }
        }
    });
}

TEST_F(Dpmi, VectorsAndInterruptFlag) {
    run([&] {
        // Protected-mode handlers have a 32-bit offset in EDX, and this call fills the same pmvec
        // table as INT 21h AH=25h.
        call(0x31, regs(0x0205, 0x09, 0x0170, 0x00405000));
        EXPECT_EQ(pmvec[9].off, 0x00405000u);
        dos32_regs r = call(0x31, regs(0x0204, 0x09));
        EXPECT_EQ(r.ecx & 0xFFFF, 0x0170u);
        EXPECT_EQ(r.edx, 0x00405000u);
        // Real-mode vectors are a plain segment and 16-bit offset in CX:DX, read back by function
        // 0x0200.
        call(0x31, regs(0x0201, 0x1C, 0x1234, 0x5678));
        r = call(0x31, regs(0x0200, 0x1C));
        EXPECT_EQ(r.ecx & 0xFFFF, 0x1234u);
        EXPECT_EQ(r.edx & 0xFFFF, 0x5678u);
        // No handler was set for this exception, so a default address is reported.
        r = call(0x31, regs(0x0202, 0x0D));
        EXPECT_EQ(r.ecx & 0xFFFF, 0x0170u);
        EXPECT_EQ(r.edx, 0xFFF00000u);
        r = call(0x31, regs(0x0303));
        EXPECT_EQ(r.ecx & 0xFFFF, 0xF000u);
        EXPECT_EQ(r.edx & 0xFFFF, 0x0100u);
        g_if = 1;
        // AL returns the state before the change: disabling reports 1, the query 0, and enabling
        // still 0 although the flag is 1 afterwards.
        EXPECT_EQ(call(0x31, regs(0x0900)).eax & 0xFF, 1u);
        EXPECT_EQ(g_if, 0);
        EXPECT_EQ(call(0x31, regs(0x0902)).eax & 0xFF, 0u);
        EXPECT_EQ(call(0x31, regs(0x0901)).eax & 0xFF, 0u);
        EXPECT_EQ(g_if, 1);
        for (u32 f : {0x0600u, 0x0601u, 0x0702u, 0x0801u, 0x0203u, 0x0304u, 0x0009u}) {
            dos32_regs in = regs(f);
            // Carry goes in set, so finding it clear proves that the service reported success
            // itself.
            in.eflags |= 1;
            EXPECT_FALSE(cf(call(0x31, in))) << std::hex << f;
        }
        EXPECT_EQ(ax(call(0x31, regs(0x0E00))), 0u);
    });
}

TEST_F(Dpmi, UnsupportedFunctionsAreReportedOnce) {
    run([&] {
        testing::internal::CaptureStderr();
        dos32_regs r = call(0x31, regs(0x0004));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 0x8001u);
        // The repeat must add no log line; the count of two at the end depends on it.
        call(0x31, regs(0x0004));
        // a real-mode far call is reported and answered as done, the structure unchanged
        std::memset(dos32_mem(kBufAt), 0x5A, 0x32);
        wr16(kBufAt + 0x2C, 0x1234);
        wr16(kBufAt + 0x2E, 0x5678);
        dos32_regs far = regs(0x0301);
        far.edi = kBufAt;
        far.eflags |= 1;
        // Carry was set on entry, so its absence shows that the call was answered as done.
        EXPECT_FALSE(cf(call(0x31, far)));
        EXPECT_EQ(rd32(kBufAt), 0x5A5A5A5Au);
        const std::string log = testing::internal::GetCapturedStderr();
        // Position 0 means that nothing was logged before this line.
        EXPECT_EQ(log.find("dos32: unhandled int 31h 0x4 0 (from 0x"), 0u) << log;
        EXPECT_NE(log.find("dos32: unhandled DPMI real-mode far call 0x301 0x56781234"),
                  std::string::npos)
            << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    });
}

TEST_F(Dpmi, SimulatedRealModeInterrupt) {
    // The file must exist in the game folder, the guest's current directory, before the guest
    // opens it by its bare name.
    write_file(game / "DATA", "real mode bytes");
    run([&] {
        // open the file from a real-mode call structure: the name at 2000:0000
        put_text(0x20000, "DATA");
        constexpr u32 kCall = 0x28000;
        std::memset(dos32_mem(kCall), 0, 0x32);
        wr32(kCall + 0x1C, 0x3D00);  // EAX
        wr32(kCall + 0x14, 0x0000);  // EDX: offset
        // Real-mode addresses are segment * 16 + offset: 0x2000 * 16 + 0 is 0x20000, where the
        // name was put.
        wr16(kCall + 0x24, 0x2000);  // DS
        wr16(kCall + 0x20, 0x0001);  // flags with carry
        wr16(kCall + 0x2E, 0xBEEF);  // SP: neither read nor written
        dos32_regs r = regs(0x0300, 0x21);
        r.edi = kCall;
        EXPECT_FALSE(cf(call(0x31, r)));
        // The outer call and the simulated interrupt have separate carry flags: one is in the
        // returned record, the other in the structure's flags word.
        EXPECT_EQ(rd16(kCall + 0x20) & 1, 0u);
        const u32 handle = rd32(kCall + 0x1C) & 0xFFFF;
        // DOS reserves handles 0 to 4 for the standard devices, so the first opened file gets 5.
        EXPECT_EQ(handle, 5u);
        // read into 3000:0010; the count comes back in AX only
        wr32(kCall + 0x1C, 0xFFFF3F00);
        wr32(kCall + 0x10, handle);
        // The 0x1234 above CX must be ignored; otherwise the count would be far larger than 0x100.
        wr32(kCall + 0x18, 0x12340100);  // CX = 100h
        wr32(kCall + 0x14, 0x0010);
        wr16(kCall + 0x24, 0x3000);
        call(0x31, r);
        // The file has 15 bytes, fewer than asked for, so AX is 0x000F while the 0xFFFF above it
        // is kept.
        EXPECT_EQ(rd32(kCall + 0x1C), 0xFFFF000Fu);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(0x30010)), 15), "real mode bytes");
        EXPECT_EQ(rd16(kCall + 0x2E), 0xBEEF);
        // the DTA in real mode
        wr32(kCall + 0x1C, 0x2F00);
        call(0x31, r);
        EXPECT_EQ(rd16(kCall + 0x22), 0u);
        // The default DTA lies 0x80 into the PSP: segment 0x10 is address 0x100, so the answer is
        // 0000:0180.
        EXPECT_EQ(rd32(kCall + 0x10) & 0xFFFF, 0x180u);
    });
}

}  // namespace
}  // namespace dostest

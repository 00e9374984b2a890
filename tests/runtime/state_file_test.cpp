/*
 * Tests saving a running machine to a file and loading it back. The saves and loads go through
 * at_point, because a load is accepted only at the same native and guest stack position as the
 * save. Three of the five tests take one path: change_everything sets known values, a save writes
 * them, a second change_everything moves the machine away, and a load must either bring back the
 * first values or leave the second alone. A refused load changes nothing, while one that breaks
 * off midway sets dos32_quit.
 */
#include "runtime/state_file.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dos_guest_fixture.h"
#include "runtime/bios_keyboard.h"
#include "runtime/cpu_state.h"
#include "runtime/dos_files.h"
#include "runtime/dos_heap.h"
#include "runtime/dpmi.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_time.h"

namespace dostest {
namespace {

// 20 bytes more than the state size, 82468, which the file itself records at offset 8.
constexpr u64 kHeaderAndBlock = 82488;
// One byte per 4096-byte page, zero or not: 0x5000000 / 4096 = 20480 pages of guest memory, then
// 1024 each for the frame buffer and video memory.
constexpr u64 kPages = 20480 + 1024 + 1024;

// Compared before and after a load, as nothing sets it back between tests.
int resets_run = 0;
const dos32::StateLoadReset count_resets{[] { ++resets_run; }};

using StateCall = int (*)(const char*, u32);

// Saves and loads through here meet at the same native point of execution.
__attribute__((noinline)) int at_point(StateCall fn, const std::string& path, u32 tag) {
    return fn(path.c_str(), tag);
}

// Differs from at_point by one native frame. Adding the volatile pad[0], which is 0, leaves work
// to do after the call, so the frame can't be dropped by a tail call and rc comes back unchanged.
__attribute__((noinline)) int one_frame_deeper(StateCall fn, const std::string& path, u32 tag) {
    volatile char pad[64] = {};
    const int rc = at_point(fn, path, tag);
    return rc + pad[0];
}

void clear_all_memory() {
    std::memset(g_mem_base, 0, 0x5000000);
    std::memset(g_mem_base + kFrameBufferBase, 0, kFrameBufferSize);
    std::memset(vga_mem, 0, kVgaMemorySize);
}

class StateFile : public DosTest {
   protected:
    // The quit flag is global and a half-finished load sets it, so it is cleared before the base
    // fixture and the next test run.
    void TearDown() override {
        dos32_quit = 0;
        DosTest::TearDown();
    }
    std::string path() const { return (root / "state.d32").string(); }
    u64 file_size() const { return fs::file_size(path()); }
};

TEST_F(StateFile, PagesAreStoredOnlyWhenNotZero) {
    run([&] {
        clear_all_memory();
        ASSERT_EQ(at_point(dos32_state_save, path(), 1), 0);
        EXPECT_EQ(file_size(), kHeaderAndBlock + kPages);
        // Two bytes in different regions make two pages non-zero, which adds 2 * 4096 to the file.
        wr8(0x123456, 1);
        vga_mem[kVgaMemorySize - 1] = 2;
        ASSERT_EQ(at_point(dos32_state_save, path(), 1), 0);
        EXPECT_EQ(file_size(), kHeaderAndBlock + kPages + 2 * 4096);
        EXPECT_FALSE(fs::exists(path() + ".tmp"));
        const std::string bytes = read_file(path());
        EXPECT_EQ(bytes.substr(0, 4), "D32S");
        u32 version, size, tag;
        std::memcpy(&version, bytes.data() + 4, 4);
        std::memcpy(&size, bytes.data() + 8, 4);
        std::memcpy(&tag, bytes.data() + 12, 4);
        EXPECT_EQ(version, 1u);
        EXPECT_EQ(size, 82468u);
        EXPECT_EQ(tag, 1u);
        u32 esp;
        std::memcpy(&esp, bytes.data() + 32, 4);
        EXPECT_EQ(esp, g_esp);
    });
}

// Samples of the state that change_everything touches. capture fills this by position, so the
// fields must stay in the order of its list.
struct Machine {
    u32 eax, ebp, flag_a, es_base;
    u16 fs;
    descriptor d70;
    dos32_pmvec v9;
    u32 rm1c;
    i32 heap_count;
    u32 heap_first;
    std::string cwd;
    u32 dta;
    u8 memory, frame_buffer, video;
    u64 st3;
};

Machine capture() {
    return {g_eax,
            g_ebp,
            g_flag_a,
            g_es_base,
            g_seg_fs,
            sel[70],
            pmvec[9],
            rmvec[0x1C],
            heap.count,
            heap.blocks[0].start,
            dos32_current_dir(),
            dos32_dta(),
            rd8(0x00234567),
            rd8(kFrameBufferBase + 77),
            vga_mem[12345],
            g_st[3]};
}

void expect_same(const Machine& a, const Machine& b) {
    EXPECT_EQ(a.eax, b.eax);
    EXPECT_EQ(a.ebp, b.ebp);
    EXPECT_EQ(a.flag_a, b.flag_a);
    EXPECT_EQ(a.es_base, b.es_base);
    EXPECT_EQ(a.fs, b.fs);
    EXPECT_EQ(a.d70.base, b.d70.base);
    EXPECT_EQ(a.d70.limit, b.d70.limit);
    EXPECT_EQ(a.d70.present, b.d70.present);
    EXPECT_EQ(a.v9.sel, b.v9.sel);
    EXPECT_EQ(a.v9.off, b.v9.off);
    EXPECT_EQ(a.rm1c, b.rm1c);
    EXPECT_EQ(a.heap_count, b.heap_count);
    EXPECT_EQ(a.heap_first, b.heap_first);
    EXPECT_EQ(a.cwd, b.cwd);
    EXPECT_EQ(a.dta, b.dta);
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.frame_buffer, b.frame_buffer);
    EXPECT_EQ(a.video, b.video);
    EXPECT_EQ(a.st3, b.st3);
}

// The values depend on salt, so calls with 1 and 2 leave machines that can be told apart. Heap
// blocks add up: the second call allocates on top of the first.
void change_everything(u8 salt) {
    g_eax = 0x1000u + salt, g_ebp = 0x2000u + salt, g_flag_a = 0x3000u + salt;
    g_es_base = 0x4000u + salt, g_seg_fs = static_cast<u16>(0x50 + salt);
    sel[70] = {0x6000u + salt, 0x7000u + salt, 1};
    pmvec[9] = {static_cast<u16>(0x170 + salt), 0x00408000u + salt};
    rmvec[0x1C] = 0xF0000000u + salt;
    dos32_heap_alloc(4096u * (salt + 1u));
    dos32_change_dir(salt == 1 ? "SAVES" : "OTHER");
    // Function 1Ah of int 21h sets the disk transfer address from EDX; dos32_dta reads it back.
    dos32_regs r = regs(0x1A00, 0, 0, 0x2000u + salt);
    run_int(0x21, r);
    wr8(0x00234567, salt);
    wr8(kFrameBufferBase + 77, salt);
    vga_mem[12345] = salt;
    // The salt sits in the lowest bits, and the comparison is between integers, so a conversion
    // that loses low bits would show.
    g_st[3] = 0x4009000000000000ull + salt;
}

TEST_F(StateFile, LoadGivesBackTheSavedMachine) {
    run([&] {
        change_everything(1);
        const Machine saved = capture();
        ASSERT_EQ(at_point(dos32_state_save, path(), 7), 0);
        change_everything(2);
        // A key that arrives after the save must be gone after the load.
        bios_key(0x1E);
        const int before = resets_run;
        ASSERT_EQ(at_point(dos32_state_load, path(), 7), 0);
        expect_same(capture(), saved);
        EXPECT_TRUE(bios_kb_empty());
        EXPECT_EQ(resets_run, before + 1);
        EXPECT_EQ(dos32_quit, 0);
    });
}

// Code -2 stands for a readable file taken at another point: a different tag, native stack depth
// or guest stack pointer.
TEST_F(StateFile, OtherPointsOfExecutionAreRefused) {
    run([&] {
        change_everything(1);
        ASSERT_EQ(at_point(dos32_state_save, path(), 5), 0);
        change_everything(2);
        const Machine now = capture();
        EXPECT_EQ(at_point(dos32_state_load, path(), 6), -2);  // another tag
        EXPECT_EQ(one_frame_deeper(dos32_state_load, path(), 5), -2);
        g_esp -= 4;
        EXPECT_EQ(at_point(dos32_state_load, path(), 5), -2);
        g_esp += 4;
        expect_same(capture(), now);
        EXPECT_EQ(dos32_quit, 0);
    });
}

// Overwrites bytes in place. Opening for input as well as output keeps the rest of the file, where
// output alone would truncate it.
void patch(const std::string& p, std::size_t at, const void* bytes, std::size_t n) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

TEST_F(StateFile, ForeignFilesAreRefusedUnchanged) {
    run([&] {
        change_everything(1);
        ASSERT_EQ(at_point(dos32_state_save, path(), 5), 0);
        const std::string good = read_file(path());
        change_everything(2);
        const Machine now = capture();
        // 82469 is one more than the real state size.
        const u32 two = 2, big = 82469, count = 5000;
        // The two count offsets, 45354 and 78134, lie inside the state block, so its contents must
        // be checked before they replace the live machine.
        const struct {
            const char* what;
            std::size_t at;
            const void* bytes;
            std::size_t n;
        } cases[] = {
            {"magic", 0, "D32X", 4},
            {"version 2", 4, &two, 4},
            {"state size", 8, &big, 4},
            {"heap count beyond its list", 12586 + 32768, &count, 4},
            {"conventional arena count", 45366 + 32768, &count, 4},
        };
        for (const auto& c : cases) {
            // Starting from the intact file each time keeps one altered field per case.
            write_file(path(), good);
            patch(path(), c.at, c.bytes, c.n);
            EXPECT_EQ(at_point(dos32_state_load, path(), 5), -1) << c.what;
            expect_same(capture(), now);
            EXPECT_EQ(dos32_quit, 0) << c.what;
        }
        // Ten bytes end in the middle of the size field at offset 8.
        write_file(path(), good.substr(0, 10));
        EXPECT_EQ(at_point(dos32_state_load, path(), 5), -1);
        EXPECT_EQ(at_point(dos32_state_load, (root / "missing").string(), 5), -1);
        expect_same(capture(), now);
        EXPECT_EQ(dos32_quit, 0);
    });
}

TEST_F(StateFile, ACutShortFileStopsTheRun) {
    run([&] {
        change_everything(1);
        vga_mem[kVgaMemorySize - 1] = 9;  // the last page is stored
        ASSERT_EQ(at_point(dos32_state_save, path(), 5), 0);
        const std::string good = read_file(path());
        // Takes away the 4096 bytes of the final page and one byte more, so the header and state
        // block still pass and the load fails while reading pages.
        write_file(path(), good.substr(0, good.size() - 4097));
        testing::internal::CaptureStderr();
        EXPECT_EQ(at_point(dos32_state_load, path(), 5), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: " + path() + " is cut short; the program's memory is now half loaded\n");
        // Memory is partly overwritten by now and can't be put back. The return code equals that
        // of a refusal, so the quit flag is what tells them apart.
        EXPECT_EQ(dos32_quit, 1);
        dos32_quit = 0;
    });
}

TEST_F(StateFile, AFailedSaveLeavesNothingBehind) {
    run([&] {
        const std::string bad = (root / "nofolder" / "state").string();
        EXPECT_EQ(at_point(dos32_state_save, bad, 1), -1);
        EXPECT_FALSE(fs::exists(root / "nofolder"));
    });
}

}  // namespace
}  // namespace dostest

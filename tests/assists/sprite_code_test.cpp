/*
 * Tests replacing x86 instruction templates in a game image with one-byte host codes, and the
 * interpreter that runs sprite programs made of those codes. The patch tests build a small image,
 * and the interpreter tests write programs into a byte vector and inspect registers, memory and
 * the stop offset. The last test joins the parts: a guest call reaches generated code through the
 * host call resolver, runs it on the guest registers and logs the caller. Trace, log and resolver
 * are global callbacks, so the tests that set them also reset them.
 */
#include "assists/sprite/sprite_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assists/hooks/host_calls.h"
#include "support/guest_fixture.h"

namespace {

constexpr u32 kBase = 0x400000;
constexpr u32 kSize = 0x100000;

// A minimal image holding the drawer's instruction templates where the game keeps them.
std::vector<u8> template_image() {
    std::vector<u8> image(kSize, 0);
    // Takes guest addresses and subtracts the base, so 0x418500 lands at offset 0x18500 of the
    // image.
    auto put = [&](u32 at, std::initializer_list<u8> bytes) {
        std::memcpy(image.data() + (at - kBase), bytes.begin(), bytes.size());
    };
    put(0x418500, {0x8A, 0x9E});
    put(0x418508, {0x8A, 0x5E});
    put(0x418514, {0x8A, 0x03});
    put(0x41851C, {0x88, 0xC4});
    put(0x418524,
        {0x25, 0xFF, 0x00, 0x00, 0x00, 0x88, 0xC4, 0x89, 0xC2, 0xC1, 0xE0, 0x10, 0x09, 0xD0});
    put(0x418538, {0x88, 0x87});
    put(0x418540, {0x66, 0x89, 0x87, 0x00});
    put(0x418548, {0x89, 0x87});
    put(0x418550, {0x88, 0x47});
    put(0x418568, {0xC3});
    put(0x4E48F0, {0x80, 0xE3});
    return image;
}

TEST(SpritePatch, RewritesEveryTemplateIntoItsHostCode) {
    std::vector<u8> image = template_image();
    ASSERT_EQ(mb_sprite_patch_image(image.data(), kBase, kSize), 0);
    // The code replaces a template's first byte and zeros counts the cleared bytes after it. The
    // 14-byte widening therefore becomes 0xA5 and 13 zeros, while the one-byte return has none to
    // clear.
    const struct {
        u32 at;
        u8 code;
        u32 zeros;
    } expect[] = {{0x418500, 0xA1, 1}, {0x418508, 0xA2, 1},  {0x418514, 0xA3, 1},
                  {0x41851C, 0xA4, 1}, {0x418524, 0xA5, 13}, {0x418538, 0xA6, 1},
                  {0x418540, 0xA7, 3}, {0x418548, 0xA8, 1},  {0x418550, 0xA9, 1},
                  {0x418568, 0xAC, 0}, {0x4E48F0, 0xAD, 1}};
    for (const auto& e : expect) {
        EXPECT_EQ(image[e.at - kBase], e.code) << std::hex << e.at;
        for (u32 i = 1; i <= e.zeros; ++i)
            EXPECT_EQ(image[e.at - kBase + i], 0) << std::hex << e.at;
    }
}

TEST(SpritePatch, OneChangedByteAnywhereLeavesTheImageUntouched) {
    const std::vector<u8> clean = template_image();
    // the first and last compared byte of several records, the widening's 14th byte included
    const u32 changed[] = {0x418500, 0x418509, 0x418524, 0x418531, 0x418543, 0x418568, 0x4E48F1};
    for (u32 at : changed) {
        std::vector<u8> image = clean;
        image[at - kBase] ^= 0x40;
        const std::vector<u8> before = image;
        // The comparison with the saved copy shows that all templates are checked before anything
        // is written. Even a mismatch in the last one, at 0x4E48F0, leaves the earlier ones
        // unpatched.
        EXPECT_EQ(mb_sprite_patch_image(image.data(), kBase, kSize), -1) << std::hex << at;
        EXPECT_EQ(image, before) << std::hex << at;
    }
}

TEST(SpritePatch, ATemplateOutsideTheImageRefusesThePatch) {
    std::vector<u8> image = template_image();
    // an image that ends inside the mask template's two bytes
    EXPECT_EQ(mb_sprite_patch_image(image.data(), kBase, 0x4E48F1 - kBase), -1);
    EXPECT_EQ(image[0x418500 - kBase], 0x8A);
    // With the base at 0x418510, the templates at 0x418500 and 0x418508 lie below the image, so
    // the lower bound is checked as well.
    EXPECT_EQ(mb_sprite_patch_image(image.data(), 0x418510, kSize), -1);
}

// Interpreter fixture: a small memory with a program at 0x100.
struct Interp : testing::Test {
    std::vector<u8> mem = std::vector<u8>(0x1000, 0);
    mb_sprite_regs r{};
    // Starts at a value no test program can stop at, which lets a test see whether the interpreter
    // wrote it.
    u32 stop = 0xFFFFFFFF;
    u32 at = 0x100;

    // Appends bytes at the write position and moves it on, so successive calls lay out a program
    // in order.
    void op(std::initializer_list<u8> bytes) {
        std::memcpy(mem.data() + at, bytes.begin(), bytes.size());
        at += static_cast<u32>(bytes.size());
    }
    // Appends a code with a 32-bit displacement. The displacement sits at offset 2, or at 3 for
    // the two-byte store, whose template is one prefix byte longer. Bytes in between are not
    // written and keep what memory held.
    void op32(u8 code, u32 disp, u32 disp_at = 2) {
        mem[at] = code;
        std::memcpy(mem.data() + at + disp_at, &disp, 4);
        at += disp_at + 4;
    }
    int run(u32 start = 0x100) {
        return mb_sprite_execute(mem.data(), static_cast<u32>(mem.size()), start, &r, &stop);
    }
};

TEST_F(Interp, LoadsRemapWidenAndStoresOfEveryWidth) {
    for (int i = 0; i < 256; ++i) mem[0x800 + i] = static_cast<u8>(255 - i);  // a shade row
    mem[0x210] = 0x11;
    mem[0x1FF] = 0x22;
    r.esi = 0x200;
    r.ebx = 0x800;
    r.edi = 0x400;
    // The non-zero upper bytes make it visible that the four-byte widening replaces all of eax.
    r.eax = 0xDEADBE00;
    op32(kSpriteLoadLong, 0x10);      // bl = [0x210]
    op({kSpriteRemap, 0});            // al = row[0x11] = 0xEE
    op32(kSpriteStore1, 1);           // [0x401] = 0xEE
    op({kSpriteLoadShort, 0, 0xFF});  // bl = [0x1FF] (signed offset)
    op({kSpriteRemap, 0});            // al = row[0x22] = 0xDD
    op({kSpriteWiden2, 0});           // ah = al
    op32(kSpriteStore2, 8, 3);        // [0x408..9]
    op({kSpriteWiden4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    op32(kSpriteStore4, 0x10);          // [0x410..13]
    op({kSpriteStore1Short, 0, 0xFF});  // [0x3FF]
    op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(), kSpriteDone);
    EXPECT_EQ(stop, 0xFFFFFFFFu);  // a return leaves the stop offset alone
    EXPECT_EQ(mem[0x401], 0xEE);
    EXPECT_EQ(mem[0x408], 0xDD);
    EXPECT_EQ(mem[0x409], 0xDD);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mem[0x410 + i], 0xDD);
    EXPECT_EQ(mem[0x3FF], 0xDD);
    EXPECT_EQ(r.eax, 0xDDDDDDDDu);
    EXPECT_EQ(r.edx, 0x0000DDDDu);
    EXPECT_EQ(r.ebx, 0x822u);  // bl replaced, the row's upper bytes kept
}

// Only al survives: 0x12345678 is cut to 0x78, doubled to 0x7878 and copied to edx, then repeated
// in the upper half of eax to give 0x78787878.
TEST_F(Interp, FourByteWideningDropsTheUpperBytesAndClearsEdxHigh) {
    r.eax = 0x12345678;
    r.edx = 0xFFFFFFFF;
    op({kSpriteWiden4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(), kSpriteDone);
    EXPECT_EQ(r.eax, 0x78787878u);
    EXPECT_EQ(r.edx, 0x00007878u);
}

// The mask applies to bl alone: 0xF7 and 0x0F give 0x07, and the upper 0xABCD12 stays.
TEST_F(Interp, MaskKeepsTheUpperBitsOfEbx) {
    r.ebx = 0xABCD12F7;
    op({kSpriteMask, 0, 0x0F});
    op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(), kSpriteDone);
    EXPECT_EQ(r.ebx, 0xABCD1207u);
}

TEST_F(Interp, UnknownCodesFailAtTheirOffset) {
    for (u8 code : {u8{0xAA}, u8{0xAB}, u8{0x90}, u8{0xC3}}) {
        // Rewinding makes each round overwrite the previous program. The two-byte widening at
        // 0x100 runs first, so the bad code is met at 0x102.
        at = 0x100;
        op({kSpriteWiden2, 0});
        op({code, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(run(), kSpriteBadCode) << int(code);
        EXPECT_EQ(stop, 0x102u);
    }
}

TEST_F(Interp, AccessesOutsideTheRangeAreRefused) {
    const u32 n = static_cast<u32>(mem.size());
    // Each case breaks the range by as little as possible: the dword store at n - 3 covers n - 3
    // to n, one byte too far. The wrapping case lands on 0x10 + 0xFFFFFFEF = 0xFFFFFFFF, where
    // adding the length of 1 gives 0 in 32 bits, so a bound check on that sum would wrongly accept
    // it.
    struct Case {
        const char* what;
        u8 code;
        u32 reg;  // esi, ebx or edi as the code needs
        u32 disp;
        u32 disp_at;
    } cases[] = {
        {"long load", kSpriteLoadLong, n - 4, 4, 2},
        {"remap", kSpriteRemap, n, 0, 2},
        {"byte store", kSpriteStore1, n - 1, 1, 2},
        {"word store at the last byte", kSpriteStore2, n - 1, 0, 3},
        {"dword store overlapping the end", kSpriteStore4, n - 3, 0, 2},
        {"wrapping store", kSpriteStore1, 0x10, 0xFFFFFFF0 - 1, 2},
    };
    for (const Case& c : cases) {
        at = 0x100;
        r = {};
        // All three address registers get the same value, so the table need not say which one a
        // code uses.
        r.esi = r.ebx = r.edi = c.reg;
        op({kSpriteWiden2, 0});
        op32(c.code, c.disp, c.disp_at);
        op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(run(), kSpriteOutOfRange) << c.what;
        EXPECT_EQ(stop, 0x102u) << c.what;
    }
    // the last word and dword of the range are still written
    r.edi = n - 4;
    at = 0x100;
    r.eax = 0x01020304;
    op32(kSpriteStore4, 0);
    op32(kSpriteStore2, 2, 3);
    op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(), kSpriteDone);
    // The dword store puts 04 03 02 01 in the last four bytes, then the word store puts 04 03 over
    // the final two. Reading 0x03 shows that both went through, since the dword alone would leave
    // 0x01.
    EXPECT_EQ(mem[n - 1], 0x03);
}

TEST_F(Interp, EveryInstructionNeedsSevenBytesOfRange) {
    const u32 n = static_cast<u32>(mem.size());
    mem[n - 1] = kSpriteReturn;
    EXPECT_EQ(run(n - 1), kSpriteOutOfRange);
    EXPECT_EQ(stop, n - 1);
    // Offset n - 7 is the last start that fits, as its seven bytes end exactly at n. The check
    // covers the return too, although it needs no operands.
    mem[n - 7] = kSpriteReturn;
    EXPECT_EQ(run(n - 7), kSpriteDone);
    EXPECT_EQ(run(n + 5), kSpriteOutOfRange);
}

TEST_F(Interp, TheStepBudgetEndsARunawayProgram) {
    // 0x400000 steps of two-byte widenings do not fit, so walk a long chain in a larger memory
    std::vector<u8> big(0x400000 * 2 + 16, kSpriteWiden2);
    // Clears every second byte, turning the fill into 0x400000 and more two-byte widenings. The 16
    // spare bytes keep the seven-byte range check from failing before the step limit is reached.
    for (std::size_t i = 1; i < big.size(); i += 2) big[i] = 0;
    u32 where = 0;
    EXPECT_EQ(mb_sprite_execute(big.data(), static_cast<u32>(big.size()), 0, &r, &where),
              kSpriteStepLimit);
    EXPECT_EQ(where, 0x400000u * 2);
}

struct Store {
    u32 src;
    u8 bl, al;
    u32 dst, count;
};
// Global because the trace callback is a plain function pointer and cannot capture.
std::vector<Store> g_stores;

TEST_F(Interp, TraceSeesEveryStoreWithItsLastLoad) {
    g_stores.clear();
    mb_sprite_set_trace([](u32 src, u8 bl, u8 al, u32 dst, u32 count) {
        g_stores.push_back({src, bl, al, dst, count});
    });
    for (int i = 0; i < 256; ++i) mem[0x800 + i] = static_cast<u8>(i + 1);
    mem[0x205] = 7;
    r.esi = 0x200;
    r.ebx = 0x800;
    r.edi = 0x400;
    op({kSpriteLoadShort, 0, 5});
    op({kSpriteRemap, 0});
    op({kSpriteStore1Short, 0, 3});
    op({kSpriteWiden2, 0});
    op32(kSpriteStore2, 4, 3);
    op({kSpriteReturn, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(), kSpriteDone);
    mb_sprite_set_trace(nullptr);
    // Only stores are traced. The first reports the load from 0x205, its value 7 and the remapped
    // 8; the second is one two-byte entry at 0x404.
    ASSERT_EQ(g_stores.size(), 2u);
    EXPECT_EQ(g_stores[0].src, 0x205u);
    EXPECT_EQ(g_stores[0].bl, 7);
    EXPECT_EQ(g_stores[0].al, 8);
    EXPECT_EQ(g_stores[0].dst, 0x403u);
    EXPECT_EQ(g_stores[0].count, 1u);
    EXPECT_EQ(g_stores[1].dst, 0x404u);
    EXPECT_EQ(g_stores[1].count, 2u);
}

TEST(SpriteCode, RecognisesCodeOnlyInsideTheRangeAndAfterTheImage) {
    const u8 bytes[] = {0xA0, 0xA1, 0xAD, 0xAE, 0xAA};
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 0), 0);
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 1), 1);
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 2), 1);
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 3), 0);
    // The test is a plain range from 0xA1 to 0xAD, so 0xAA counts as code here even though the
    // interpreter refuses to execute it.
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 4), 1);
    EXPECT_EQ(mb_sprite_is_code(bytes, 5, 5), 0);
    EXPECT_EQ(mb_sprite_is_code(bytes, 2, 2), 0);
}

std::vector<std::string> g_lines;

// Generated code called from guest code: resolved by address and first byte, run with the guest
// registers, and noted in the log once per calling function for at most 16 functions.
TEST(SpriteCode, GuestCallsRunTheCodeAndNoteEachOutsideCallerOnce) {
    g_lines.clear();
    mb_sprite_set_log([](const char* line) { g_lines.emplace_back(line); });
    // Results are copied out of the guest run and checked after it ends.
    u32 results[4] = {};
    recomp_fn resolved_low = nullptr;
    const int code = guest_test::run_guest([&] {
        mb_host_calls_clear();
        mb_sprite_resolver = mb_sprite_resolve;
        mb_sprite_configurer = mb_sprite_configure;
        mb_host_calls_install(0x6A5D30, 0x10000000);
        wr8(0x500000, kSpriteLoadShort);  // below the image end: never code
        resolved_low = mb_host_call_resolve(0x500000);
        const u8 program[] = {kSpriteLoadShort,
                              0,
                              1,
                              kSpriteRemap,
                              0,
                              kSpriteStore1Short,
                              0,
                              0,
                              kSpriteReturn,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0};
        // This address is above the installed image end of 0x6A5D30, so the resolver accepts it.
        // The program loads 0x12 from esi + 1, maps it to 0x12 ^ 0x55 = 0x47 and stores that at
        // edi.
        std::memcpy(dos32_mem(0x800000), program, sizeof program);
        for (int i = 0; i < 256; ++i) wr8(0x900000 + i, static_cast<u8>(i ^ 0x55));
        wr8(0x810001, 0x12);
        const u32 saved = g_cur_func;
        for (u32 caller = 0; caller < 18; ++caller) {
            // Eighteen calls come from 17 functions, since caller 17 reuses 0x401000. The 17th
            // function is over the limit of 16 and the repeat is already noted, so 16 lines
            // remain.
            g_cur_func = 0x401000 + 16 * (caller % 17);
            g_esi = 0x810000;
            g_ebx = 0x900000;
            g_edi = 0x820000 + caller;
            g_edx = 0x800000;
            const u32 esp = g_esp;
            recomp_icall(0x800000);
            results[0] += g_esp == esp ? 1 : 0;
        }
        g_cur_func = saved;
        results[1] = rd8(0x820000);
        results[2] = rd8(0x820011);
        results[3] = g_ebx;
        mb_host_calls_clear();
    });
    mb_sprite_set_log(nullptr);
    mb_sprite_resolver = nullptr;
    dos32_resolve_hook = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(resolved_low, nullptr);
    EXPECT_EQ(results[0], 18u);  // the return address popped every time
    EXPECT_EQ(results[1], 0x12u ^ 0x55u);
    EXPECT_EQ(results[2], 0x12u ^ 0x55u);
    EXPECT_EQ(results[3], 0x900012u);  // ebx written back
    ASSERT_EQ(g_lines.size(), 16u);
    EXPECT_EQ(g_lines[0],
              "gfx: generated sprite code run by 0x00401000 outside the traced blit, destination "
              "0x00800000");
}

}  // namespace

/*
 * Checks the LZSS decoder against worked examples, against a simple reference decoder and on
 * damaged or cramped input, then through its guest entry point. A stream is a series of groups: a
 * flag byte, read from its lowest bit, followed by up to eight items. The decoder has a fast path
 * for whole groups and a careful tail for the end of the input, so many cases are sized to fall on
 * one side of that switch or to cross it. Output buffers are prefilled, which makes stray writes
 * visible.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/decoders.h"
#include "game/system/lzss_codec.h"
#include "runtime/guest/routine.h"
#include "support/guest_fixture.h"

namespace {
using Bytes = std::vector<u8>;

// Item-by-item reference decoding with the end test after every item.
Bytes reference(const Bytes& in) {
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        const u8 flags = in[i++];
        for (int k = 0; k < 8 && i < in.size(); ++k) {
            if (flags >> k & 1) {
                if (i + 2 > in.size()) return out;
                const u32 w = in[i] | in[i + 1] << 8;
                i += 2;
                const std::size_t len = (w & 15) + 3, dist = w >> 4;
                // The output grows with every byte, so the source moves along with it and may run
                // into bytes that this same match has just written. Distance 1 thus repeats the
                // last byte.
                for (std::size_t n = 0; n < len; ++n) out.push_back(out[out.size() - dist]);
            } else {
                out.push_back(in[i++]);
            }
        }
    }
    return out;
}

struct Decoded {
    std::size_t passed;
    Bytes out;
};

// The default room is far larger than the outputs tested with it, and the fill byte EEh marks
// whatever the decoder has left alone. The number of bytes passed is kept apart from the buffer
// because the two can disagree, as with distance 0.
Decoded decode(const Bytes& in, std::size_t room = 70000, u8 fill = 0xEE) {
    Decoded d{0, Bytes(room, fill)};
    d.passed = sys::lzss_decode(in.data(), in.size(), d.out.data(), room);
    return d;
}

Bytes head(const Decoded& d) {
    return Bytes(d.out.begin(), d.out.begin() + d.passed);
}

struct Case {
    const char* what;
    Bytes in;
    Bytes out;
};

TEST(Lzss, WorkedExamplesDecodeByteForByte) {
    // The group size decides the path: a flag byte and eight match words take at most 17 bytes,
    // and the fast path is used while more than that remains. The word 0012h gives length 2 + 3 =
    // 5 at distance 1, so one literal becomes six bytes.
    const Bytes sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes two_groups = {0x00, 0, 1, 2, 3, 4, 5, 6, 7, 0x00, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes seventeen(two_groups.begin(), two_groups.end() - 1);
    const Case cases[] = {
        {"three literals, five flag bits unused", {0x00, 0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}},
        {"a literal, the match bits after the end ignored", {0xFE, 0x61}, {0x61}},
        {"overlapping match at distance 1", {0x02, 0x61, 0x12, 0x00}, Bytes(6, 0x61)},
        {"overlapping match at distance 2",
         {0x04, 0x61, 0x62, 0x24, 0x00},
         {0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61}},
        {"a match word 0022h after two literals",
         {0x04, 0x61, 0x62, 0x22, 0x00},
         {0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61}},
        {"18 bytes: a group on the fast path, the second in the tail", two_groups, sixteen},
        {"17 bytes: the tail alone", seventeen, Bytes(sixteen.begin(), sixteen.end() - 1)},
        {"empty input", {}, {}},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.in);
        EXPECT_EQ(head(d), c.out) << c.what;
        EXPECT_EQ(d.out[d.passed], 0xEE) << c.what << ": nothing written past the output";
    }
}

TEST(Lzss, DistanceZeroPassesItsLengthAndKeepsTheBuffer) {
    // The word 0000h means length 3 at distance 0. The output position moves on by 3, but each
    // byte would be copied onto itself, so the fill stays visible behind the literal.
    const Decoded d = decode({0x02, 0x61, 0x00, 0x00});
    ASSERT_EQ(d.passed, 4u);
    EXPECT_EQ(head(d), (Bytes{0x61, 0xEE, 0xEE, 0xEE}));
}

TEST(Lzss, LongMatchesAndGroupsAtTheEndAgreeWithItemByItemDecoding) {
    // one literal and 200 matches of 18 at distance 1
    Bytes runs = {0xFE, 0x41};
    for (int i = 0; i < 200; ++i) {
        if (i > 0 && i % 8 == 7) runs.push_back(0xFF);
        runs.push_back(0x1F), runs.push_back(0x00);
    }
    // a match of length 18 at distance 4095 over 4095 bytes of literals
    Bytes far;
    for (int i = 0; i < 512; ++i) {
        far.push_back(0x00);
        for (int k = 0; k < 8; ++k) far.push_back(static_cast<u8>(i * 8 + k));
    }
    far.resize(far.size() - 1);  // 4095 literals: the last group holds seven
    far.push_back(0x01), far.push_back(0xFF), far.push_back(0xFF);
    // a last group of eight matches standing right at the end (17 bytes)
    Bytes eight = {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    for (int k = 0; k < 8; ++k) eight.push_back(static_cast<u8>(0x20 + k)), eight.push_back(0);
    // every flag byte once, a group each, over a literal run to reach back into
    Bytes every = {0x00, 9, 8, 7, 6, 5, 4, 3, 2};
    for (int f = 0; f < 256; ++f) {
        every.push_back(static_cast<u8>(f));
        for (int k = 0; k < 8; ++k)
            if (f >> k & 1)
                every.push_back(static_cast<u8>(0x80 | k)), every.push_back(0);
            else
                every.push_back(static_cast<u8>(f + k));
    }
    const Case cases[] = {
        {"200 matches at distance 1", runs, Bytes(3601, 0x41)},
        {"distance 4095", far, reference(far)},
        {"eight matches at the end", eight, reference(eight)},
        {"every flag byte", every, reference(every)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(head(decode(c.in)), c.out) << c.what;
        // Cutting up to 39 bytes covers more than two full groups of 17. This moves the change
        // from fast path to tail through the last groups, and it also leaves flag bytes without
        // items and match words cut in half.
        for (std::size_t cut = 1; cut < 40 && cut < c.in.size(); ++cut) {
            // every prefix of a stream that ends after a whole item decodes like the reference
            Bytes prefix(c.in.begin(), c.in.end() - static_cast<long>(cut));
            const Bytes want = reference(prefix);
            const Decoded d = decode(prefix);
            if (head(d) != want) {
                ADD_FAILURE() << c.what << " cut by " << cut;
                break;
            }
        }
    }
}

TEST(Lzss, DamagedStreamsStayInsideInputAndOutput) {
    // Decoding ends before the first item that cannot be completed and keeps what was written up
    // to there. In the third case distance 2 meets a single byte of output, so that one byte is
    // the result.
    const Case cases[] = {
        {"a flag byte with no item",
         {0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x00},
         {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}},
        {"a match word cut short", {0x02, 0x61, 0x12}, {0x61}},
        {"a match before the start of the output", {0x02, 0x61, 0x22, 0x00}, {0x61}},
        {"a first match with nothing written", {0x01, 0x10, 0x00}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(head(decode(c.in)), c.out) << c.what;

    // a match reaching back too far inside a group on the fast path stops right before it
    Bytes fast = {0x00, 1,  2,  3,  4,  5,    6, 7, 8, 0x08, 9, 10, 11, 0xC0,
                  0x00, 12, 13, 14, 15, 0x00, 0, 0, 0, 0,    0, 0,  0,  0};
    EXPECT_EQ(head(decode(fast)), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // the output's room bounds every item, on both paths
    Bytes lit(50, 0x00);
    // Eight matches of 18 bytes make 144, the most a single group can produce. The rooms of 143
    // and 144 stand on both sides of that bound, and the small ones end in the middle of a group.
    for (std::size_t room : {0u, 1u, 5u, 143u, 144u, 200u}) {
        // The decoder is told room, while the buffer has 8 more bytes. These must still hold EEh
        // afterwards; the literals are zero, so a write beyond the limit would show.
        std::vector<u8> buf(room + 8, 0xEE);
        EXPECT_LE(sys::lzss_decode(lit.data(), lit.size(), buf.data(), room), room);
        for (std::size_t i = room; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << room;
    }
    Bytes matches = {0x02, 0x41, 0x1F, 0x00};
    for (int i = 0; i < 30; ++i) {
        matches.push_back(0xFF);
        for (int k = 0; k < 8; ++k) matches.push_back(0x1F), matches.push_back(0x00);
    }
    // A literal and a match of 18 fill exactly 19 bytes. One byte of room holds the literal but
    // not the match that follows.
    for (std::size_t room : {0u, 1u, 19u, 20u, 100u, 160u}) {
        std::vector<u8> buf(room + 8, 0xEE);
        const std::size_t passed =
            sys::lzss_decode(matches.data(), matches.size(), buf.data(), room);
        EXPECT_LE(passed, room);
        for (std::size_t i = room; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << room;
    }
}

// The guest entry: arguments on the guest stack, the caller removes them, the result is the
// output end, and every register but EAX is kept.
void call_entry() {
    recomp_call(recomp_resolve(sys::kLzssDecompressVa));
}

TEST(Lzss, GuestEntryTakesStackArgumentsAndReturnsTheOutputEnd) {
    guest_test::run_guest([] {
        const u32 src = 0x01000000, dst = 0x01001000;
        const u8 stream[] = {0x04, 0x61, 0x62, 0x24, 0x00};
        std::memcpy(dos32_mem(src), stream, sizeof stream);
        // Each register gets a value of its own, so a lost or swapped one can be recognised after
        // the call.
        g_ebx = 0x1111, g_ecx = 0x2222, g_edx = 0x3333, g_esi = 0x4444, g_edi = 0x5555;
        const u32 esp = g_esp;
        // The arguments go on the stack from last to first, which leaves the destination on top.
        // They take 12 bytes that are still there after the return, so the test resets the stack
        // pointer itself.
        guest_push32(sizeof stream), guest_push32(src), guest_push32(dst);
        call_entry();
        EXPECT_EQ(g_esp, esp - 12) << "the caller removes the arguments";
        g_esp = esp;
        // Two literals and a match of length 4 + 3 = 7 make 9 bytes, and the result points just
        // behind them.
        EXPECT_EQ(g_eax, dst + 9);
        EXPECT_EQ(g_ebx, 0x1111u);
        EXPECT_EQ(g_ecx, 0x2222u);
        EXPECT_EQ(g_edx, 0x3333u);
        EXPECT_EQ(g_esi, 0x4444u);
        EXPECT_EQ(g_edi, 0x5555u);
        EXPECT_EQ(rd8(dst + 8), 0x61);
        EXPECT_EQ(sys::lzss_decompress(dst, src, 0), dst) << "empty input";
    });
}

}  // namespace

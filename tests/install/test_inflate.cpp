/*
 * Feeds raw deflate streams to mb::Inflate and checks its output as well as its refusals. Good
 * streams come from zlib; streams with one exact flaw are written as byte arrays or put together
 * bit by bit with BitWriter. Decode passes its out vector both ways: with a history of n, the
 * first n bytes are the preset window and the decoded bytes follow them. The expected size is
 * exact, so a stream that yields one byte more or less fails. The last test compares mb::Crc32
 * with zlib's crc32.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "deflate_writer.h"
#include "install/media/inflate.h"
#include "test_util.h"

namespace {

using mbtest::BitWriter;

bool Decode(const std::vector<uint8_t>& in, uint64_t expected, std::vector<uint8_t>& out,
            uint64_t history = 0, const mb::InflateProgress& progress = {}) {
    return mb::Inflate(in.data(), in.size(), expected, &out, progress, history);
}

TEST(Inflate, DecodesWhatZlibWrites) {
    struct Case {
        const char* what;
        int level, strategy;
        size_t size;
        int alphabet;
    } cases[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY, 200000, 256},
        {"fixed", 6, Z_FIXED, 150000, 16},
        {"dynamic", 9, Z_DEFAULT_STRATEGY, 300000, 8},
        {"huffman only", 6, Z_HUFFMAN_ONLY, 70000, 40},
        {"runs", 6, Z_RLE, 70000, 3},
        {"empty", 6, Z_DEFAULT_STRATEGY, 0, 2},
    };
    for (const Case& c : cases) {
        auto data = mbtest::Pattern(c.size, 7, c.alphabet);
        auto packed = mbtest::ZlibDeflate(data, c.level, c.strategy);
        std::vector<uint8_t> out;
        ASSERT_TRUE(Decode(packed, data.size(), out)) << c.what;
        EXPECT_EQ(out, data) << c.what;
        // The expected size is a requirement, not a buffer limit: the same good stream fails when
        // the caller asks for one byte more, and below for one byte less.
        EXPECT_FALSE(Decode(packed, data.size() + 1, out)) << c.what;
        // For the empty case, size() - 1 would wrap to a huge unsigned value instead of meaning
        // "one too few".
        if (!data.empty()) {
            EXPECT_FALSE(Decode(packed, data.size() - 1, out)) << c.what;
        }
    }
}

TEST(Inflate, PresetDictionaryReachesIntoTheWindow) {
    auto dictionary = mbtest::Pattern(32768, 3, 200);
    // The data is a 20000-byte piece of the dictionary itself, so nearly all of it can be coded as
    // matches into the preset window.
    std::vector<uint8_t> data(dictionary.begin() + 5000, dictionary.begin() + 25000);
    auto packed = mbtest::ZlibDeflate(data, 9, Z_DEFAULT_STRATEGY, dictionary);
    ASSERT_LT(packed.size(), data.size() / 10);  // really refers back into the window
    std::vector<uint8_t> out = dictionary;
    ASSERT_TRUE(Decode(packed, data.size(), out, dictionary.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32768, out.end()), data);
    // The window must come back unchanged, since the output is appended behind it.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32768), dictionary);
}

TEST(Inflate, RefusesBadArguments) {
    // One final stored block: 01 sets the final bit with type 0, LEN is 0 and NLEN is its
    // complement FFFF.
    std::vector<uint8_t> empty_final = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    // One byte more than the history, so the size check shows that whatever lies past the history
    // is dropped before decoding.
    std::vector<uint8_t> out(32769, 'x');
    EXPECT_TRUE(Decode(empty_final, 0, out, 32768));
    EXPECT_EQ(out.size(), 32768u);
    out.assign(32769, 'x');
    // Deflate distances reach back at most 32768 bytes, so a longer history is refused even though
    // out really holds that many.
    EXPECT_FALSE(Decode(empty_final, 0, out, 32769));
    out.assign(10, 'x');
    // The history may not be longer than what out holds, here 11 against 10.
    EXPECT_FALSE(Decode(empty_final, 0, out, 11));
    EXPECT_FALSE(mb::Inflate(empty_final.data(), empty_final.size(), 0, nullptr));
    out.clear();
    EXPECT_FALSE(Decode(empty_final, UINT64_MAX, out));
}

TEST(Inflate, EmptyStoredBlock) {
    std::vector<uint8_t> stream = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_TRUE(Decode(stream, 0, out));
    // Without a history, the old contents of out are discarded even if the stream yields nothing.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Decode(stream, 1, out));
    // A bad LEN/NLEN pair, or LEN beyond the input.
    EXPECT_FALSE(Decode({0x01, 0x00, 0x00, 0xFF, 0xFE}, 0, out));
    EXPECT_FALSE(Decode({0x01, 0x02, 0x00, 0xFD, 0xFF, 'a'}, 2, out));
    // Bytes after the final block change nothing.
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_TRUE(Decode(stream, 0, out));
}

TEST(Inflate, DistanceLimitIsWindowPlusOutput) {
    for (int extra : {0, 1}) {
        BitWriter w;
        w.Bits(1, 1);
        // Type 1 selects the fixed Huffman codes, so no code tables need to be written.
        w.Bits(1, 2);
        mbtest::FixedSymbol(w, 'A');
        // history 3000 + one literal = 3001 bytes behind.
        mbtest::FixedMatch(w, 3, 3001 + extra);
        mbtest::FixedSymbol(w, 256);
        std::vector<uint8_t> out = mbtest::Pattern(3000, 5);
        auto window = out;
        // Four bytes are expected: the literal and a match of three. With extra = 1 the distance
        // is 3002, one byte before the start of the window.
        bool ok = Decode(w.Finish(), 4, out, 3000);
        EXPECT_EQ(ok, extra == 0);
        if (ok) {
            EXPECT_EQ(out[3000], 'A');
            // The match starts at position 3001 with distance 3001, so it copies window bytes 0 to
            // 2.
            EXPECT_EQ(out[3001], window[0]);
            EXPECT_EQ(out[3003], window[2]);
        }
    }
}

TEST(Inflate, LongRunOfTheLastByte) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    mbtest::FixedSymbol(w, 'z');
    // This is deflate's longest match at its shortest distance. Each copied byte is the source of
    // the next one, so a block copy that ignores the overlap would give wrong bytes. The total is
    // 1 + 258 = 259.
    mbtest::FixedMatch(w, 258, 1);
    mbtest::FixedSymbol(w, 256);
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(w.Finish(), 259, out));
    EXPECT_EQ(out, std::vector<uint8_t>(259, 'z'));
}

TEST(Inflate, OneByteTooManyFailsAtOnce) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (char c : std::string("abc")) mbtest::FixedSymbol(w, c);
    mbtest::FixedSymbol(w, 256);
    auto stream = w.Finish();
    std::vector<uint8_t> out;
    EXPECT_FALSE(Decode(stream, 2, out));
    EXPECT_EQ(out.size(), 2u);  // the third literal was never written
    EXPECT_FALSE(Decode(stream, 4, out));
    EXPECT_TRUE(Decode(stream, 3, out));
}

// Builds a single final block with its own code tables. The index into lit and dist is the symbol
// and the value its code length, 0 for unused. Only literal/length symbols are written, and the
// caller must list 256 itself to end the block.
std::vector<uint8_t> DynamicStream(const std::vector<int>& lit, const std::vector<int>& dist,
                                   const std::vector<int>& symbols) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    mbtest::DynamicHeader(w, lit, dist);
    auto codes = mbtest::CanonicalCodes(lit);
    for (int s : symbols) w.Code(codes[s], lit[s]);
    return w.Finish();
}

TEST(Inflate, DynamicCodes) {
    std::vector<int> lit(257, 0), dist(1, 0);
    // Incomplete code: 'A' = 0, end = 10, the pattern 11 is never used.
    lit['A'] = 1;
    lit[256] = 2;
    std::vector<uint8_t> out;
    EXPECT_TRUE(Decode(DynamicStream(lit, dist, {'A', 'A', 256}), 2, out));
    EXPECT_EQ(out, mbtest::Bytes("AA"));

    // The unused pattern, when it does occur, fails after 15 bits.
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    mbtest::DynamicHeader(w, lit, dist);
    w.Code(0b11, 2);
    // These 32 one bits leave plenty of input, so the failure comes from the invalid code and not
    // from running out of data.
    for (int i = 0; i < 4; ++i) w.Byte(0xFF);
    EXPECT_FALSE(Decode(w.Finish(), 2, out));

    // No end-of-block code.
    std::vector<int> no_end(257, 0);
    // Two codes of length 1 fill the code space exactly, so the table is at fault only for lacking
    // symbol 256.
    no_end['A'] = 1;
    no_end['B'] = 1;
    EXPECT_FALSE(Decode(DynamicStream(no_end, dist, {'A'}), 1, out));

    // Over-subscribed literal/length code.
    std::vector<int> over(257, 0);
    over['A'] = 1;
    over['B'] = 1;
    // Three codes of length 1 need 3/2 of the code space.
    over[256] = 1;
    EXPECT_FALSE(Decode(DynamicStream(over, dist, {'A'}), 1, out));
}

TEST(Inflate, BrokenCodeLengthCodes) {
    std::vector<uint8_t> out;
    {  // All 19 code-length lengths are 0.
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        // The two zero counts mean 257 literal/length codes and 1 distance code, and 15 means that
        // all 19 code-length lengths follow.
        w.Bits(0, 5);
        w.Bits(0, 5);
        w.Bits(15, 4);
        for (int i = 0; i < 19; ++i) w.Bits(0, 3);
        w.Bits(0, 16);
        EXPECT_FALSE(Decode(w.Finish(), 0, out));
    }
    {  // "Repeat the previous length" as the very first length.
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        w.Bits(0, 5);
        w.Bits(0, 5);
        w.Bits(15, 4);
        // Giving all 19 symbols a 5-bit code makes symbol 16 available, which repeats the length
        // before it. Nothing precedes it here.
        for (int i = 0; i < 19; ++i) w.Bits(5, 3);
        auto codes = mbtest::CanonicalCodes(std::vector<int>(19, 5));
        w.Code(codes[16], 5);
        w.Bits(0, 2);
        w.Bits(0, 32);
        EXPECT_FALSE(Decode(w.Finish(), 0, out));
    }
    {  // HLIT above 29.
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        // 30 would mean 257 + 30 = 287 codes, one more than the 286 deflate allows.
        w.Bits(30, 5);
        w.Bits(0, 32);
        EXPECT_FALSE(Decode(w.Finish(), 0, out));
    }
    {  // Block type 3.
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(3, 2);
        EXPECT_FALSE(Decode(w.Finish(), 0, out));
    }
}

TEST(Inflate, ProgressCanCancelBeforeAnyOutput) {
    auto data = mbtest::Pattern(3000000, 9, 4);
    auto packed = mbtest::ZlibDeflate(data, 6);
    std::vector<uint8_t> out;
    int calls = 0;
    EXPECT_FALSE(Decode(packed, data.size(), out, 0, [&](uint64_t) {
        ++calls;
        return false;
    }));
    // The callback runs before the first byte is written, so returning false there leaves out
    // empty.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(out.empty());
    std::vector<uint64_t> seen;
    EXPECT_TRUE(Decode(packed, data.size(), out, 0, [&](uint64_t n) {
        seen.push_back(n);
        return true;
    }));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0u);
    // The reported count may repeat but never goes back.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}

TEST(Inflate, DeclaredSizeDoesNotReserveMemory) {
    std::vector<uint8_t> stream = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    std::vector<uint8_t> out;
    EXPECT_FALSE(Decode(stream, uint64_t{1} << 40, out));
    // The capacity is checked because reserving the declared 1 TiB up front would show there, even
    // though decoding failed.
    EXPECT_LT(out.capacity(), 1u << 20);
}

TEST(Crc32, MatchesTheStandard) {
    // The well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(mb::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(mb::Crc32("", 0), 0u);
    // The sizes lie just below, at and above 8 bytes and just past 64 KiB, where code working in
    // larger steps must handle a remainder.
    for (size_t n : {1u, 7u, 8u, 9u, 1000u, 65537u}) {
        auto data = mbtest::Pattern(n, static_cast<uint32_t>(n));
        EXPECT_EQ(mb::Crc32(data.data(), n), crc32(0, data.data(), static_cast<uInt>(n))) << n;
    }
}

}  // namespace

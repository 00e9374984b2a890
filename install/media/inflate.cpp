/*
 * Decompresses one raw DEFLATE stream from memory into a vector whose final size the caller must
 * know beforehand. Inflate checks its arguments and runs a Decoder, which works block by block:
 * Stored copies bytes, while fixed and dynamic blocks both end in Codes, the loop that writes
 * literals and repeats earlier output. All of them share the input position, the bit buffer and
 * the output size, so each step must leave these exact for the next. Bad data comes back as false,
 * and input that ends early may arrive as a thrown InputEnd.
 */
#include "install/media/inflate.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace mb {

namespace {

constexpr int kMaxBits = 15;
// Progress is reported about once per this many bytes of output or input, whichever comes first.
constexpr uint64_t kMark = 1048576;

// Indexed by length symbol minus 257. Symbol 266 is index 9: base 13 plus one extra bit, so a
// length of 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol: symbol 10 has base 33 and four extra bits, which covers 33 to 48.
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// DEFLATE sends the lengths of the code length code in this order, so that unused ones at the end
// can be left out.
constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int kFastBits = 10;

// One canonical Huffman code: counts per length, then the symbols ordered by code. `fast`
// caches the codes of up to 10 bits by their next input bits (symbol << 4 | length, 0 for a
// pattern that needs the canonical walk); it only speeds up what the walk would decode.
struct Huffman {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[288];
    uint16_t fast[1 << kFastBits];
};

// Thrown when the input runs out inside the stream; caught by Inflate.
struct InputEnd {};

// Builds the tables from one code length per symbol, 0 meaning unused. Lengths that claim more
// codes than exist are refused; a set that leaves codes unused is accepted, and such a code fails
// when it is met.
bool Build(Huffman& h, const uint16_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
    if (h.count[0] == n) return true;  // empty table: every decode through it fails
    // Codes still free at each length: three codes of one bit give 2 - 3 = -1 and fail.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
    }
    // Start of each length's group in symbol. Filling in symbol order keeps each group sorted, as
    // canonical codes need.
    uint16_t offs[kMaxBits + 1];
    offs[1] = 0;
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
    std::memset(h.fast, 0, sizeof h.fast);
    int code = 0, index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
        for (int k = 0; k < h.count[len]; ++k, ++code, ++index) {
            // Codes arrive highest bit first but the buffer is read from its lowest bit, so the
            // code is mirrored. Code 10 of two bits becomes 01 and fills entries 1, 5, 9 and so
            // on, whatever bits follow it.
            int reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= ((code >> (len - 1 - b)) & 1) << b;
            uint16_t entry = static_cast<uint16_t>(h.symbol[index] << 4 | len);
            for (int fill = reversed; fill < (1 << kFastBits); fill += 1 << len)
                h.fast[fill] = entry;
        }
        code <<= 1;
    }
    return true;
}

struct FixedTables {
    Huffman lit, dist;
};

// Huffman tables are large; a dynamic block builds its three in this scratch.
struct DynamicTables {
    Huffman lencode, lit, dist;
};

// Built once, on first use, and shared by all decoders; the language makes that first call
// thread-safe.
const FixedTables& Fixed() {
    static const FixedTables tables = [] {
        FixedTables t{};
        uint16_t lengths[288];
        int s = 0;
        for (; s < 144; ++s) lengths[s] = 8;
        for (; s < 256; ++s) lengths[s] = 9;
        for (; s < 280; ++s) lengths[s] = 7;
        for (; s < 288; ++s) lengths[s] = 8;
        Build(t.lit, lengths, 288);
        // Thirty codes of five bits leave two patterns unused, and these fail in Decode.
        for (s = 0; s < 30; ++s) lengths[s] = 5;
        Build(t.dist, lengths, 30);
        return t;
    }();
    return tables;
}

class Decoder {
   public:
    Decoder(const uint8_t* in, uint64_t size, uint64_t total, std::vector<uint8_t>& out,
            const InflateProgress& progress)
        : in_(in), in_size_(size), total_(total), out_(out), progress_(progress) {}

    // Output starts after the history already in the vector. Success needs both a clean final
    // block and exactly total_ bytes, and the spare room is cut off first.
    bool Run() {
        size_ = out_.size();
        bool ok = Blocks();
        out_.resize(size_);
        return ok && size_ == total_;
    }

   private:
    bool Blocks() {
        bool last = false;
        while (!last) {
            if (!Progress()) return false;
            last = Bits(1) != 0;
            uint32_t type = Bits(2);
            bool ok = false;
            if (type == 0)
                ok = Stored();
            else if (type == 1)
                ok = Codes(Fixed().lit, Fixed().dist);
            else if (type == 2)
                ok = Dynamic();
            if (!ok) return false;
        }
        return true;
    }

    // Takes need bits, lowest first, and fetches bytes as required. Zero bits give 0 without
    // touching the input, which the symbols with no extra bits rely on.
    uint32_t Bits(int need) {
        uint64_t val = bitbuf_;
        while (bitcnt_ < need) {
            if (pos_ >= in_size_) throw InputEnd{};
            val |= uint64_t(in_[pos_++]) << bitcnt_;
            bitcnt_ += 8;
        }
        bitbuf_ = static_cast<uint32_t>(val >> need);
        bitcnt_ -= need;
        return static_cast<uint32_t>(val & ((uint64_t{1} << need) - 1));
    }

    bool Progress() {
        // Both marks start at 0, so the first call reports at once. A false from the callback
        // stops the decoding.
        if (size_ >= out_mark_ || pos_ >= in_mark_) {
            out_mark_ = size_ + kMark;
            in_mark_ = pos_ + kMark;
            if (progress_ && !progress_(size_)) return false;
        }
        return true;
    }

    // Whole bytes fetched ahead go back to the input, so that at most 7 bits stay buffered.
    void Unread() {
        // With 19 bits buffered, two bytes go back and 3 bits stay.
        pos_ -= static_cast<uint64_t>(bitcnt_ >> 3);
        bitcnt_ &= 7;
        bitbuf_ &= (1u << bitcnt_) - 1;
    }

    // Looks the next ten bits up in the fast table and falls back to Slow for longer codes, unused
    // patterns or too few bits near the end of the input.
    [[gnu::always_inline]] inline int Decode(const Huffman& h) {
        if (bitcnt_ < kFastBits) {
            // At most 9 bits are held here, so 16 more make 25 and fit the 32-bit buffer.
            if (in_size_ - pos_ >= 2) {
                bitbuf_ |= (uint32_t(in_[pos_]) | uint32_t(in_[pos_ + 1]) << 8) << bitcnt_;
                pos_ += 2;
                bitcnt_ += 16;
            } else {
                while (bitcnt_ < kFastBits && pos_ < in_size_) {
                    bitbuf_ |= uint32_t(in_[pos_++]) << bitcnt_;
                    bitcnt_ += 8;
                }
            }
        }
        if (bitcnt_ >= kFastBits) {
            uint16_t entry = h.fast[bitbuf_ & ((1u << kFastBits) - 1)];
            if (entry != 0) {
                // The low four bits hold the code's length; the bits after it stay buffered for
                // the next read.
                int len = entry & 15;
                bitbuf_ >>= len;
                bitcnt_ -= len;
                return entry >> 4;
            }
        }
        // Slow works out its leftover bits modulo 8, which is right only with fewer than 8
        // buffered.
        Unread();
        return Slow(h);
    }

    // Canonical decoding bit by bit; -1 when no code matches within 15 bits.
    [[gnu::noinline]] int Slow(const Huffman& h) {
        // first is the lowest code of the current length and index the place of its symbol. While
        // the code lies past this length's group, both move on and one more bit is added.
        int code = 0, first = 0, index = 0;
        uint32_t bitbuf = bitbuf_;
        int left = bitcnt_;
        int len = 1;
        for (;;) {
            while (left--) {
                code |= bitbuf & 1;
                bitbuf >>= 1;
                int count = h.count[len];
                if (code - count < first) {
                    bitbuf_ = bitbuf;
                    // With 3 bits held and a code of 12, two bytes are fetched and 7 bits are
                    // left: (3 - 12) & 7 = 7.
                    bitcnt_ = (bitcnt_ - len) & 7;
                    return h.symbol[index + (code - first)];
                }
                index += count;
                first += count;
                first <<= 1;
                code <<= 1;
                if (++len > kMaxBits) return -1;
            }
            left = (kMaxBits + 1) - len;
            if (left == 0) return -1;
            if (pos_ >= in_size_) throw InputEnd{};
            bitbuf = in_[pos_++];
            if (left > 8) left = 8;
        }
    }

    // Ensures room for n more bytes, growing with what is actually produced.
    void Room(uint64_t n) {
        uint64_t need = size_ + n;
        if (need <= out_.size()) return;
        uint64_t cap = out_.size() * 2;
        if (cap < 65536) cap = 65536;
        if (cap < need) cap = need;
        // Callers have checked that need is within total_, so this cap cannot make the room too
        // small.
        if (cap > total_) cap = total_;
        out_.resize(cap);
    }

    bool Stored() {
        // Stored data starts on a byte boundary: whole bytes go back to the input, and the few
        // bits left of the current byte are dropped.
        Unread();
        bitbuf_ = 0;
        bitcnt_ = 0;
        if (in_size_ - pos_ < 4) return false;
        uint32_t len = in_[pos_] | uint32_t(in_[pos_ + 1]) << 8;
        uint32_t nlen = in_[pos_ + 2] | uint32_t(in_[pos_ + 3]) << 8;
        pos_ += 4;
        // The length is followed by its complement: 0x0005 must come with 0xFFFA.
        if ((len ^ nlen) != 0xFFFF) return false;
        if (in_size_ - pos_ < len) return false;
        if (size_ + len > total_) return false;
        Room(len);
        if (len) std::memcpy(out_.data() + size_, in_ + pos_, len);
        size_ += len;
        pos_ += len;
        return true;
    }

    bool Dynamic() {
        uint32_t nlen = Bits(5) + 257;
        uint32_t ndist = Bits(5) + 1;
        uint32_t ncode = Bits(4) + 4;
        if (nlen > 286 || ndist > 30) return false;
        // Large enough for 286 + 30 = 316 lengths.
        uint16_t lengths[320] = {};
        for (uint32_t i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint16_t>(Bits(3));
        Huffman& lencode = dynamic_.lencode;
        if (!Build(lencode, lengths, 19)) return false;
        if (lencode.count[0] == 19) return false;
        std::memset(lengths, 0, sizeof lengths);
        uint32_t index = 0;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them.
        while (index < nlen + ndist) {
            int sym = Decode(lencode);
            if (sym < 0) return false;
            if (sym < 16) {
                lengths[index++] = static_cast<uint16_t>(sym);
                continue;
            }
            uint16_t len = 0;
            uint32_t rep;
            // Symbol 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros and 18
            // writes 11 to 138.
            if (sym == 16) {
                if (index == 0) return false;
                len = lengths[index - 1];
                rep = 3 + Bits(2);
            } else if (sym == 17) {
                rep = 3 + Bits(3);
            } else {
                rep = 11 + Bits(7);
            }
            if (index + rep > nlen + ndist) return false;
            while (rep--) lengths[index++] = len;
        }
        // Without a code for symbol 256 the block could not end.
        if (lengths[256] == 0) return false;
        if (!Build(dynamic_.lit, lengths, static_cast<int>(nlen))) return false;
        if (!Build(dynamic_.dist, lengths + nlen, static_cast<int>(ndist))) return false;
        return Codes(dynamic_.lit, dynamic_.dist);
    }

    bool Codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            if (!Progress()) return false;
            int sym = Decode(lit);
            if (sym < 0) return false;
            if (sym < 256) {
                // Testing the limit first means that Room can always make space for the byte.
                if (size_ >= total_) return false;
                if (size_ == out_.size()) Room(1);
                out_[size_++] = static_cast<uint8_t>(sym);
                continue;
            }
            if (sym == 256) return true;
            sym -= 257;
            // The fixed table also has codes for 286 and 287, which have no length and are refused
            // here.
            if (sym >= 29) return false;
            uint64_t len = kLengthBase[sym] + Bits(kLengthExtra[sym]);
            int dsym = Decode(dist);
            if (dsym < 0 || dsym >= 30) return false;
            uint64_t d = kDistBase[dsym] + Bits(kDistExtra[dsym]);
            // A match may reach back into the history, but not before the start of the vector.
            if (d > size_) return false;
            if (size_ + len > total_) return false;
            // Growing can move the vector's memory, so the pointers are taken afterwards.
            Room(len);
            uint8_t* dst = out_.data() + size_;
            const uint8_t* src = dst - d;
            if (d >= len) {
                std::memcpy(dst, src, len);
            } else {
                // Source and target overlap, so bytes just written are read again: distance 2 and
                // length 5 after "ab" gives "ababa". memcpy does not allow this.
                for (uint64_t k = 0; k < len; ++k) dst[k] = src[k];
            }
            size_ += len;
        }
    }

    const uint8_t* in_;
    uint64_t in_size_;
    uint64_t total_;
    uint64_t size_ = 0;  // bytes of output so far (the vector is grown ahead of it)
    DynamicTables dynamic_;
    std::vector<uint8_t>& out_;
    const InflateProgress& progress_;
    uint64_t pos_ = 0;
    uint64_t out_mark_ = 0;
    uint64_t in_mark_ = 0;
    // Bits fetched but not used yet, the next one lowest; bitcnt_ says how many are valid.
    uint32_t bitbuf_ = 0;
    int bitcnt_ = 0;
};

}  // namespace

// The first history bytes of output are kept as earlier data that matches can refer to, and the
// new bytes follow them. expected_size counts the new bytes alone.
bool Inflate(const uint8_t* input, uint64_t input_size, uint64_t expected_size,
             std::vector<uint8_t>* output, const InflateProgress& progress, uint64_t history) {
    if (!output) return false;
    if (history > 32768 || history > output->size()) return false;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Keeps history + expected_size from overflowing.
    if (expected_size > kMax - history) return false;
    if (!input && input_size != 0) return false;
    // Anything in the vector past the history is dropped.
    output->resize(history);
    Decoder decoder(input, input_size, history + expected_size, *output, progress);
    try {
        return decoder.Run();
    } catch (const InputEnd&) {
        return false;
    }
}

}  // namespace mb

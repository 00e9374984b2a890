// Hand-built DEFLATE streams for the cases no compressor produces on purpose:
// incomplete codes, far references, broken headers.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mbtest {

class BitWriter {
   public:
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    void Align() {
        while (fill_ != 0) Bit(0);
    }
    void Byte(uint8_t b) { bytes_.push_back(b); }
    std::vector<uint8_t> Finish() {
        Align();
        return bytes_;
    }

   private:
    void Bit(uint32_t b) {
        if (fill_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(b << fill_);
        fill_ = (fill_ + 1) & 7;
    }
    std::vector<uint8_t> bytes_;
    int fill_ = 0;
};

// Canonical codes for a set of code lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// Fixed-code literal/length symbol.
inline void FixedSymbol(BitWriter& w, int sym) {
    if (sym < 144)
        w.Code(0x30 + sym, 8);
    else if (sym < 256)
        w.Code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.Code(sym - 256, 7);
    else
        w.Code(0xC0 + sym - 280, 8);
}

// A length/distance pair in a fixed block.
inline void FixedMatch(BitWriter& w, int length, int distance) {
    static const int kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int kDistBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int ls = 28;
    while (kLenBase[ls] > length) --ls;
    if (length == 258) ls = 28;
    FixedSymbol(w, 257 + ls);
    w.Bits(length - kLenBase[ls], kLenExtra[ls]);
    int ds = 29;
    while (kDistBase[ds] > distance) --ds;
    w.Code(ds, 5);
    w.Bits(distance - kDistBase[ds], kDistExtra[ds]);
}

// A dynamic block header for the given literal/length and distance code lengths; every length
// is sent as a plain code-length symbol over a code where all 19 symbols have 5 bits.
inline void DynamicHeader(BitWriter& w, const std::vector<int>& lit, const std::vector<int>& dist) {
    w.Bits(static_cast<uint32_t>(lit.size() - 257), 5);
    w.Bits(static_cast<uint32_t>(dist.size() - 1), 5);
    w.Bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i) w.Bits(5, 3);
    std::vector<int> cl(19, 5);
    auto codes = CanonicalCodes(cl);
    for (int l : lit) w.Code(codes[l], 5);
    for (int l : dist) w.Code(codes[l], 5);
}

// Raw DEFLATE through zlib with the given level and strategy, optionally with a dictionary.
inline std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& data, int level,
                                        int strategy = Z_DEFAULT_STRATEGY,
                                        const std::vector<uint8_t>& dictionary = {}) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    if (!dictionary.empty())
        deflateSetDictionary(&s, dictionary.data(), static_cast<uInt>(dictionary.size()));
    std::vector<uint8_t> out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace mbtest

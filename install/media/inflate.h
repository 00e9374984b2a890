// Raw DEFLATE decoding (RFC 1951) with an optional preset window, and CRC-32.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace mb {

// Called with the output size (window included); false cancels the decoding.
using InflateProgress = std::function<bool(uint64_t)>;

// Decodes input into *output. The first `history` bytes of *output are the preset window
// (at most 32 KiB); the rest is discarded and exactly expected_size decoded bytes are appended.
// Returns false on any fault; the vector then holds garbage.
bool Inflate(const uint8_t* input, uint64_t input_size, uint64_t expected_size,
             std::vector<uint8_t>* output, const InflateProgress& progress = {},
             uint64_t history = 0);

// Standard CRC-32 (ZIP, zlib) of one whole buffer; 0 for an empty one.
uint32_t Crc32(const void* bytes, uint64_t length);

}  // namespace mb

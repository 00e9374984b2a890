// Writes small VOICES files: a header (line count, id table at 12, offset table at 0x8000),
// the ids, the offsets, and one record per line (a 24-byte header whose words 1 and 5 are the
// PCM length and the caption pages, then the PCM at the record's end).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace audio_test {

struct VoicesLine {
    std::string id;
    std::vector<u8> pcm;
    u32 pages = 1;
    u32 claimed = 0;  // PCM length written in the header; 0 = the real one
};

inline std::vector<u8> voices_image(const std::vector<VoicesLine>& lines, u32 count = 0,
                                    u32 table = 0x8000) {
    std::vector<u8> f(0x8000 + 4 * lines.size(), 0);
    auto put32 = [&](size_t at, u32 v) {
        if (f.size() < at + 4) f.resize(at + 4);
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put32(0, count ? count : static_cast<u32>(lines.size()));
    put32(4, 12);
    put32(8, table);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t k = 0; k < 8 && k < lines[i].id.size(); ++k) f[12 + 8 * i + k] = lines[i].id[k];
        const size_t at = f.size();
        put32(0x8000 + 4 * i, static_cast<u32>(at));
        f.resize(at + 24, 0);
        put32(at + 4, lines[i].claimed ? lines[i].claimed : static_cast<u32>(lines[i].pcm.size()));
        put32(at + 20, lines[i].pages);
        f.insert(f.end(), lines[i].pcm.begin(), lines[i].pcm.end());
    }
    return f;
}

inline void write_file(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// Stereo unsigned 8-bit PCM of a given length with a pattern of its own.
inline std::vector<u8> pcm(size_t bytes, int seed) {
    std::vector<u8> p(bytes);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<u8>(128 + ((i * 7 + seed * 13) % 90) - 45);
    return p;
}

}  // namespace audio_test

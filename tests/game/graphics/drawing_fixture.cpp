/*
 * Prepares a guest run for the drawing tests and builds the pictures and records they draw.
 * run_drawing installs the hooks, sets the screen pointer, lays out an identity shade table and
 * then calls the test's body. Helpers that touch guest memory therefore belong inside a body,
 * while pattern_picture and rle_encode work on host data alone. screen_fill and screen_read cover
 * the same span, so their results compare byte for byte.
 */
#include "drawing_fixture.h"

#include <cstring>

#include "assists/hooks/hook_table.h"
#include "assists/hooks/host_calls.h"
#include "assists/sprite/sprite_code.h"
#include "game/crt/heap.h"
#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/image.h"
#include "support/guest_fixture.h"

namespace draw_test {
namespace {

// The statics are initialised in order on the first call: copy the image, patch it, then store its
// address in the configuration. The vector must stay static, because the configuration holds just
// a pointer into it.
const Dos32Config& patched_config() {
    static std::vector<u8> image = mb::guest::recomp_image();
    static const int patched =
        mb_sprite_patch_image(image.data(), mb::guest::kImageBase, mb::guest::kImageSize);
    static Dos32Config config = [] {
        Dos32Config c = guest_test::default_config();
        c.image = image.data();
        return c;
    }();
    (void)patched;
    return config;
}

constexpr u32 kMargin = 8 * 320;

}  // namespace

int run_drawing(const std::function<void()>& body) {
    return guest_test::run_guest(
        [&] {
            mb_sprite_resolver = mb_sprite_resolve;
            mb_sprite_configurer = mb_sprite_configure;
            mb_host_calls_install(mb::guest::kImageEnd, 0x10000000);
            mb_hooks_install();
            wr32(gfx::kScreenBufferPtr, kScreen);
            // The 255 extra bytes leave room to round the table up to a multiple of 256: a block
            // at 0x1234 gives a table at 0x1300. The raw address is stored separately from the
            // aligned one.
            const u32 block = alloc(88 * 256 + 255);
            wr32(gfx::kShadeTableBlock, block);
            wr32(gfx::kShadeTablePtr, (block + 255) & ~255u);
            // shade_row_set finds the table through kShadeTablePtr, so that pointer has to be
            // written first. Each row starts as an identity remap.
            for (int r = 0; r < 88; ++r) shade_row_set(r, [](u8 v) { return v; });
            gfx::scaler_buffers_init();
            body();
        },
        patched_config());
}

u32 alloc(u32 size) {
    return crt::malloc(size);
}

// The same arguments give the same picture. Opaque pixels are 1 + (0 to 254), never 0, so they
// cannot be mistaken for transparent ones, and a percentage of 0 yields a fully opaque picture.
Picture pattern_picture(int w, int h, unsigned seed, int transparent_percent) {
    Picture p;
    p.w = w;
    p.h = h;
    p.px.resize(static_cast<std::size_t>(w * h));
    unsigned s = seed;
    for (u8& v : p.px) {
        s = s * 1103515245u + 12345u;
        const unsigned r = (s >> 16) & 0x7FFF;
        v = static_cast<int>(r % 100) < transparent_percent ? 0
                                                            : static_cast<u8>(1 + (r >> 7) % 255);
    }
    return p;
}

// A run ends when pixels change between zero and non-zero, or at 127, the most that fits beside
// the 0x80 flag. Pixels 0 0 0 5 6 become 83 02 05 06 in hex. Row ends do not break a run.
std::vector<u8> rle_encode(const Picture& p) {
    std::vector<u8> out;
    const std::size_t n = p.px.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        const bool clear = p.px[i] == 0;
        while (j < n && j - i < 127 && (p.px[j] == 0) == clear) ++j;
        const u8 len = static_cast<u8>(j - i);
        if (clear) {
            out.push_back(static_cast<u8>(0x80 | len));
        } else {
            out.push_back(len);
            out.insert(out.end(), p.px.begin() + static_cast<long>(i),
                       p.px.begin() + static_cast<long>(j));
        }
        i = j;
    }
    return out;
}

u32 make_sprite(const Picture& p) {
    const std::vector<u8> stream = rle_encode(p);
    const u32 at = alloc(20 + static_cast<u32>(stream.size()));
    wr16(at, 1);
    wr16(at + 2, static_cast<u16>(p.w));
    wr16(at + 4, static_cast<u16>(p.h));
    wr16(at + 6, 0);
    wr16(at + 8, 0);
    wr16(at + 10, static_cast<u16>(p.w));
    // The top bit marks the stream as stored rather than packed, as in make_block, and the
    // remaining bits hold its length.
    wr32(at + 12, 0x80000000u | static_cast<u32>(stream.size()));
    wr32(at + 16, 0xCCCCCCCC);
    put(at + 20, stream);
    return at;
}

u32 make_block(const std::vector<u8>& content, bool packed) {
    std::vector<u8> data;
    if (packed) {
        // A zero flag byte precedes each group of up to eight literals, so 20 content bytes become
        // 23.
        for (std::size_t i = 0; i < content.size(); i += 8) {
            data.push_back(0);  // eight literals
            for (std::size_t k = i; k < i + 8 && k < content.size(); ++k)
                data.push_back(content[k]);
        }
    } else {
        data = content;
    }
    const u32 at = alloc(8 + static_cast<u32>(data.size()) + 16);
    wr32(at, static_cast<u32>(content.size()) | (packed ? 0 : 0x80000000u));
    wr32(at + 4, packed ? static_cast<u32>(data.size()) : 0);
    put(at + 8, data);
    return at;
}

void put(u32 at, const std::vector<u8>& bytes) {
    // An empty vector may give a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(dos32_mem(at), bytes.data(), bytes.size());
}

std::vector<u8> get(u32 at, u32 n) {
    std::vector<u8> out(n);
    std::memcpy(out.data(), dos32_mem(at), n);
    return out;
}

std::vector<u8> screen_fill() {
    std::vector<u8> bytes(64000 + 2 * kMargin);
    // The values repeat every 7 bytes, which does not divide 320, so neighbouring rows differ and
    // a row copied one line off shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(200 + i % 7);
    put(kScreen - kMargin, bytes);
    return bytes;
}

std::vector<u8> screen_read() {
    return get(kScreen - kMargin, 64000 + 2 * kMargin);
}

u32 shade_table() {
    return rd32(gfx::kShadeTablePtr);
}

void shade_row_set(int row, const std::function<u8(u8)>& f) {
    const u32 at = shade_table() + 256 * static_cast<u32>(row);
    for (int v = 0; v < 256; ++v) wr8(at + static_cast<u32>(v), f(static_cast<u8>(v)));
}

}  // namespace draw_test

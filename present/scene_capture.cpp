// The scene capture file: the published scene with its whole textures, the planes, the
// caller's displayed picture and the cursor, in one little-endian file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "present/guest_store.h"
#include "present/guest_store_internal.h"

using namespace gs_detail;

namespace {

struct Writer {
    std::FILE* f;
    bool ok = true;
    void bytes(const void* p, size_t n) {
        if (ok && n && std::fwrite(p, 1, n, f) != n) ok = false;
    }
    void i32(int32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void u16s(const uint16_t* v, size_t n) {
        std::vector<uint8_t> b(n * 2);
        for (size_t i = 0; i < n; ++i) b[2 * i] = uint8_t(v[i]), b[2 * i + 1] = uint8_t(v[i] >> 8);
        bytes(b.data(), b.size());
    }
    void sprite(const SceneSprite& s) {
        const SpriteTexture* t = s.texture;
        for (int32_t v :
             {s.dst_x, s.dst_y, s.dst_w, s.dst_h, s.canvas_x, s.canvas_y, s.src_w, s.src_h,
              s.mirrored, s.min_x, s.min_y, s.max_x, s.max_y, t->width, t->height})
            i32(v);
        bytes(s.colour_map, 256);
        u16s(t->pixels, size_t(t->width) * size_t(t->height));
    }
    void cursor(const CursorSample& c) {
        i32(c.shown);
        i32(c.x);
        i32(c.y);
        bytes(c.image, kCursorSize);
    }
};

}  // namespace

int32_t gs_write_scene(const char* path, const uint8_t* displayed) {
    std::unique_ptr<GuestScene> copy(new (std::nothrow) GuestScene);
    if (!copy) return 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_have_published || g_published.serial == 0) return 0;
        std::memcpy(copy.get(), &g_published, sizeof *copy);
        for (int i = 0; i < copy->sprite_count; ++i) add_ref_locked(copy->sprites[i].texture);
        add_ref_locked(copy->cursor_sprite.texture);
    }
    int32_t result = 0;
    if (std::FILE* f = std::fopen(path, "wb")) {
        struct stat st;
        bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        Writer w{f};
        const GuestScene& s = *copy;
        w.bytes("MBSCENE0", 8);
        w.i32(int32_t(s.serial));
        w.i32(s.sprite_count);
        for (int i = 0; i < s.sprite_count; ++i) w.sprite(s.sprites[i]);
        w.bytes(s.background, kScreenSize);
        w.u16s(s.overdraw, kScreenSize);
        w.bytes(s.screen, kScreenSize);
        w.bytes(displayed, kScreenSize);
        // The latest sample's only writer is this thread; read without the lock.
        w.cursor(g_cursor);
        w.i32(s.cursor_state);
        int32_t flag = s.cursor_sprite.texture ? 1 : 0;
        w.i32(flag);
        w.cursor(s.cursor);
        w.bytes(s.under, kCursorSize);
        if (flag) w.sprite(s.cursor_sprite);
        bool closed = std::fclose(f) == 0;
        result = w.ok && closed ? 1 : 0;
        // A capture that could not be written whole is not left behind half-written.
        // Only a regular file is removed: a device or pipe given as the path stays.
        if (!result && regular) std::remove(path);
    }
    gs_release(copy.get());
    return result;
}

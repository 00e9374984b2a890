/*
 * Draws sprites and images by turning the shared scale settings into a parameter block that a
 * renderer reads. Sizes must be set before cuts, because each size setter zeroes the two cuts on
 * its axis. The sprite entry points all end in sprite_draw_scaled, which works out the visible
 * window, fills the block on the guest stack and picks a renderer by the sign of the shade. The
 * natural-size ones first swap in settings of their own and put the caller's back afterwards.
 */
#include "game/graphics/sprite_draw.h"

#include <climits>

#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/guest_frame.h"
#include "game/graphics/image_block.h"
#include "game/graphics/renderers.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::GuestPtr;
using mb::guest::Watcom;

// The guest's division never traps: a zero divisor, or the one overflowing quotient, gives 0.
i32 quotient(i32 a, i32 b) {
    if (b == 0 || (a == INT_MIN && b == -1)) return 0;
    return a / b;
}

const Sprite* sprite_at(u32 sprite) {
    return GuestPtr<Sprite>(sprite).operator->();
}

// The visible box of the state and its source window.
struct Window {
    // Destination pixels, measured from the uncut box's corner; right and bottom are exclusive.
    // The src_ fields are the same edges in source pixels.
    i32 left, top, right, bottom;
    i32 src_left, src_top, src_right, src_bottom;
};

// Maps the cut box back onto the source. With a source width of 40 drawn at 80, a left cut of 10
// and a right cut of 20, the box runs from 10 to 60 and the source from 10 * 40 / 80 = 5 to 60 *
// 40 / 80 = 30: 25 columns spread over 50 pixels. A destination size of 0 makes both source edges
// 0, an empty window.
Window window_of(const ScaleSettings& s) {
    Window w;
    w.left = s.scale_clip_left;
    w.top = s.scale_clip_top;
    w.right = s.scale_dest_width - s.scale_clip_right;
    w.bottom = s.scale_dest_height - s.scale_clip_bottom;
    w.src_left = quotient(w.left * s.scale_src_width, s.scale_dest_width);
    w.src_right = quotient(w.right * s.scale_src_width, s.scale_dest_width);
    w.src_top = quotient(w.top * s.scale_src_height, s.scale_dest_height);
    w.src_bottom = quotient(w.bottom * s.scale_src_height, s.scale_dest_height);
    return w;
}

void params_fill(u32 at, u32 pixels, u32 dest, i32 source_width, const Window& w, u32 shade_row,
                 i32 mirror, i32 mask) {
    SpriteDrawParams* p = GuestPtr<SpriteDrawParams>(at).operator->();
    p->pixels = pixels;
    p->dest = dest;
    p->source_width = source_width;
    // The row step is fixed, so dest must lie in a surface of this pitch.
    p->dest_pitch = 320;
    // The offsets, columns and rows count source pixels, while dest_width and dest_height count
    // destination pixels; the renderer gets the scale from the two together.
    p->clip_left = w.src_left;
    p->clip_top = w.src_top;
    p->columns = w.src_right - w.src_left;
    p->rows = w.src_bottom - w.src_top;
    p->dest_width = w.right - w.left;
    p->dest_height = w.bottom - w.top;
    p->shade_row = shade_row;
    p->mirror = mirror;
    p->colour_mask = mask;
}

// The parameter block lives on the guest stack, where the drawing hooks read it; the hooks see
// 64 bytes.
constexpr u32 kParamsFrame = 64;

void sprite_draw_scaled_body(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror) {
    FuncScope scope(0x416B90);
    ScaleSettings& state = *scale_settings();
    const i32 width = sprite_at(sprite)->sprite_width;
    const i32 height = sprite_at(sprite)->sprite_height;
    // A sprite of another size is drawn at the scale factor the state was set for.
    const ScaleSettings before = state;
    if (width != state.scale_src_width || height != state.scale_src_height) {
        // The destination sizes come first because they divide by the old source sizes, which are
        // overwritten next. If the state draws 40 at 80, a sprite 30 wide comes out 80 * 30 / 40 =
        // 60 wide. The cuts are not rescaled and still count destination pixels.
        state.scale_dest_width = quotient(state.scale_dest_width * width, state.scale_src_width);
        state.scale_dest_height =
            quotient(state.scale_dest_height * height, state.scale_src_height);
        state.scale_src_width = width;
        state.scale_src_height = height;
    }
    const Window w = window_of(state);
    // Cuts that meet or cross, or a zero size, leave no source pixels; the draw is then skipped,
    // but the settings below are still put back.
    if (w.src_left < w.src_right && w.src_top < w.src_bottom) {
        const u32 pixels = image_pixels(sprite + kSpriteBlock);
        StackBlock frame(kParamsFrame);
        // A shade of 0 or more selects a 256-byte row of the shade table, so shade 3 starts 768
        // bytes in. A negative shade means no row at all and goes to the remapping renderer.
        if (shade >= 0) {
            params_fill(frame.addr(), pixels, dest, width, w,
                        shade_table() + 256 * static_cast<u32>(shade), mirror, mask);
            sprite_render(frame.addr());
        } else {
            params_fill(frame.addr(), pixels, dest, width, w, 0, mirror, mask);
            sprite_render_remap(frame.addr());
        }
    }
    // The state is shared, so the caller's sizes must return; otherwise the next sprite would be
    // scaled from this one's rounded sizes. The cuts were never changed here.
    state.scale_src_width = before.scale_src_width;
    state.scale_src_height = before.scale_src_height;
    state.scale_dest_width = before.scale_dest_width;
    state.scale_dest_height = before.scale_dest_height;
}

// A natural-size draw: the sprite whole, unscaled and uncut, the caller's settings kept.
void draw_natural(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror) {
    *scale_saved() = *scale_settings();
    // There is a single saved copy, so a natural-size draw started inside another would overwrite
    // the outer caller's settings.
    const i32 width = sprite_at(sprite)->sprite_width;
    const i32 height = sprite_at(sprite)->sprite_height;
    *scale_settings() = ScaleSettings{width, height, width, height, 0, 0, 0, 0};
    // Source and destination sizes both equal the sprite's own, so no rescaling takes place and
    // the window covers the whole sprite.
    sprite_draw_scaled(sprite, dest, shade, mask, mirror);
    *scale_settings() = *scale_saved();
}

}  // namespace

ScaleSettings* scale_settings() {
    return GuestPtr<ScaleSettings>(kSpriteScaleState).operator->();
}
// The saved copy sits directly behind the live settings in guest memory, 32 bytes further on.
ScaleSettings* scale_saved() {
    return GuestPtr<ScaleSettings>(kSpriteScaleState + sizeof(ScaleSettings)).operator->();
}

void scale_set_width(u32, i16 dest_width, i16 source_width, i16) {
    FuncScope scope(0x416930);
    ScaleSettings& s = *scale_settings();
    s.scale_dest_width = dest_width;
    s.scale_src_width = source_width;
    s.scale_clip_left = 0;
    s.scale_clip_right = 0;
}

void scale_set_height(u32, i16 dest_height, i16 source_height, i16) {
    FuncScope scope(0x416950);
    ScaleSettings& s = *scale_settings();
    s.scale_dest_height = dest_height;
    s.scale_src_height = source_height;
    s.scale_clip_top = 0;
    s.scale_clip_bottom = 0;
}

// The cut setters store the amount unchecked; its effect is worked out only when something is
// drawn.
void scale_set_clip_left(i32 amount) {
    scale_settings()->scale_clip_left = amount;
}
void scale_set_clip_right(i32 amount) {
    scale_settings()->scale_clip_right = amount;
}
void scale_set_clip_top(i32 amount) {
    scale_settings()->scale_clip_top = amount;
}
void scale_set_clip_bottom(i32 amount) {
    scale_settings()->scale_clip_bottom = amount;
}

void sprite_draw_scaled(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror) {
    sprite_draw_scaled_body(sprite, dest, shade, mask, mirror);
}

void sprite_draw_ex(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror) {
    FuncScope scope(0x417510);
    sprite_draw_scaled(sprite, dest, shade, mask, mirror);
}

void sprite_draw(u32 sprite, u32 dest, i32 shade) {
    FuncScope scope(0x417080);
    sprite_draw_scaled(sprite, dest, shade, 0, 0);
}

// Shade 0 still goes through the first row of the shade table; only a negative shade bypasses it.
void sprite_draw_plain(u32 sprite, u32 dest) {
    FuncScope scope(0x417070);
    sprite_draw_scaled(sprite, dest, 0, 0, 0);
}

// Only the low byte of the mask counts: 0x1FF is passed on as 0xFF. A negative shade stays
// negative when widened and so still selects the remapping renderer.
void sprite_draw_tinted(u32 sprite, u32 dest, i16 shade, u32 mask) {
    FuncScope scope(0x417120);
    sprite_draw_scaled(sprite, dest, shade, static_cast<i32>(mask & 0xFF), 0);
}

// The unused third argument keeps the later ones in their places for guest callers.
void sprite_draw_mirrored_tinted(u32 sprite, u32 dest, u32, i16 shade, u32 mask) {
    FuncScope scope(0x4170E0);
    sprite_draw_scaled(sprite, dest, shade, static_cast<i32>(mask & 0xFF), 1);
}

void sprite_draw_whole(u32 sprite, u32 dest) {
    FuncScope scope(0x45C851);
    draw_natural(sprite, dest, 0, 0, 0);
}

void sprite_draw_natural_mirrored(u32 sprite, u32 dest) {
    FuncScope scope(0x416F70);
    draw_natural(sprite, dest, 0, 0, 1);
}

void sprite_draw_natural(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror) {
    FuncScope scope(0x417520);
    draw_natural(sprite, dest, shade, mask, mirror);
}

// The given width and height serve only as a check against the decoded size. What is drawn follows
// the scale settings, which must already describe this image.
void image_draw_scaled(u32 block, i16, i16 width, i16 height, u32 dest, i16, i16, i16 shade) {
    FuncScope scope(routine_va(30));
    const u32 pixels = image_pixels(block);
    if (i32{width} * height > image_decoded_size()) return;
    const ScaleSettings& state = *scale_settings();
    const Window w = window_of(state);
    StackBlock frame(kParamsFrame);
    params_fill(frame.addr(), pixels, dest, state.scale_src_width, w,
                shade_table() + 256 * static_cast<u32>(static_cast<i32>(shade)), 0, 0);
    image_render(frame.addr());
}

MB_GUEST_ROUTINE(0x416930, scale_set_width, Watcom);
MB_GUEST_ROUTINE(0x416950, scale_set_height, Watcom);
MB_GUEST_ROUTINE(0x416970, scale_set_clip_left, Watcom);
MB_GUEST_ROUTINE(0x416980, scale_set_clip_right, Watcom);
// The bottom setter has the lower address of this pair, the reverse of the order in which the two
// are defined above.
MB_GUEST_ROUTINE(0x416990, scale_set_clip_bottom, Watcom);
MB_GUEST_ROUTINE(0x4169A0, scale_set_clip_top, Watcom);
MB_GUEST_ROUTINE(0x416B90, sprite_draw_scaled, Watcom);
MB_GUEST_ROUTINE(0x417510, sprite_draw_ex, Watcom);
MB_GUEST_ROUTINE(0x417080, sprite_draw, Watcom);
MB_GUEST_ROUTINE(0x417070, sprite_draw_plain, Watcom);
MB_GUEST_ROUTINE(0x417120, sprite_draw_tinted, Watcom);
MB_GUEST_ROUTINE(0x4170E0, sprite_draw_mirrored_tinted, Watcom);
MB_GUEST_ALIAS(routine_va(31), sprite_draw_mirrored_tinted, Watcom);
MB_GUEST_ROUTINE(0x45C851, sprite_draw_whole, Watcom);
MB_GUEST_ROUTINE(0x416F70, sprite_draw_natural_mirrored, Watcom);
MB_GUEST_ROUTINE(0x417520, sprite_draw_natural, Watcom);
MB_GUEST_ROUTINE(routine_va(30), image_draw_scaled, Watcom);

}  // namespace gfx

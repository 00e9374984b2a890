// Ready-made header layers: a gradient, a night sky with stars and a planet, a sky and sea
// with a turning sun, an image with a fallback, and layers drawn in order.
#include <cmath>

#include "launcher/qrv/launcher.h"

namespace qrv::headers {

namespace {

// Maps the top 24 bits to the range from 0 up to but not including 1. A float holds 24 bits
// exactly, so the result cannot round up to 1; 0x80000000 gives 0.5.
float Unit(uint32_t v) {
    return static_cast<float>(v >> 8) / 16777216.0f;
}

}  // namespace

// Corners run clockwise from the top left. The colours are copied into the layer, and the
// rectangle is read from the context at each draw.
HeaderLayer Gradient(ImU32 tl, ImU32 tr, ImU32 br, ImU32 bl) {
    return [=](const HeaderContext& ctx) {
        ctx.draw_list->AddRectFilledMultiColor(ctx.min, ctx.max, tl, tr, br, bl);
    };
}

// Positions, sizes and speeds depend on the seed alone, so the same stars come back every frame
// and time changes just their brightness.
void DrawStarfield(const HeaderContext& ctx, int count, uint32_t seed) {
    const float w = ctx.max.x - ctx.min.x, h = ctx.max.y - ctx.min.y;
    uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        // The five multiply-add pairs are steps one to five of a single linear congruential
        // generator, all computed from the same state. Each star thus uses five successive
        // numbers, and the fifth becomes the next star's state.
        const float px = Unit(state * 0x0019660Du + 0x3C6EF35Fu);
        const float py = Unit(state * 0x17385CA9u + 0x47502932u);
        const float radius = (Unit(state * 0xAF490A95u + 0xD1CCF6E9u) * 1.4f + 0.6f) * ctx.scale;
        const float speed = Unit(state * 0x0979E791u + 0xAAF95334u) * 1.8f + 0.6f;
        const uint32_t next = state * 0xAA9D885Du + 0x6252E503u;
        const float phase = Unit(next) * 6.28f;
        // The sine term runs from 0.1 to 1.0, so alpha swings between about 20 and 200 and fits
        // its byte.
        const int alpha =
            static_cast<int>((std::sin(speed * ctx.time + phase) * 0.45f + 0.55f) * 200.0f);
        ctx.draw_list->AddCircleFilled(ImVec2(ctx.min.x + w * px, ctx.min.y + h * py), radius,
                                       (ImU32(alpha) << 24) | 0xFFFFFFu);
        state = next;
    }
}

HeaderLayer Space(SpaceOptions o) {
    return [o](const HeaderContext& ctx) {
        ctx.draw_list->AddRectFilledMultiColor(ctx.min, ctx.max, 0xFF281009, 0xFF140704, 0xFF181606,
                                               0xFF220E0A);
        DrawStarfield(ctx, o.stars, 22593);
        if (!o.planet) return;
        const float H = ctx.max.y - ctx.min.y;
        // The centre lies below the header, so only the planet's upper part falls inside it: with
        // H = 200 the centre is 236 down, the radius 210 and the top edge 26 down.
        const ImVec2 c(ctx.max.x - 0.95f * H, ctx.min.y + 1.18f * H);
        const float R = 1.05f * H;
        const ImVec4 L = o.planet_color;
        const ImVec4 D(0.32f * L.x, 0.44f * L.y, 0.5f * L.z, 1);
        ctx.draw_list->AddCircleFilled(c, 1.07f * R, Col(L, 0.1f), 96);
        ctx.draw_list->AddCircleFilled(c, 1.03f * R, Col(L, 0.16f), 96);
        // Ten discs, each drawn over the last, shade the planet from D to L. They shrink from R to
        // 0.45 R while moving up and left, which puts the lit side there.
        for (int i = 0; i <= 9; ++i) {
            const float t = i / 9.0f;
            const ImVec4 colour(D.x + (L.x - D.x) * t, D.y + (L.y - D.y) * t, D.z + (L.z - D.z) * t,
                                1);
            ctx.draw_list->AddCircleFilled(ImVec2(c.x - 0.18f * R * t, c.y - 0.2f * R * t),
                                           (1 - 0.55f * t) * R, Col(colour), 96);
        }
    };
}

// The sea is painted after the sun, so it covers whatever part of the sun and its rays reaches
// below the horizon.
HeaderLayer SkyAndSea(SkyOptions o) {
    return [o](const HeaderContext& ctx) {
        ImDrawList* d = ctx.draw_list;
        const float W = ctx.max.x - ctx.min.x, H = ctx.max.y - ctx.min.y;
        const float hy = ctx.min.y + o.horizon * H;
        d->AddRectFilledMultiColor(ctx.min, ImVec2(ctx.max.x, hy), o.sky_top, o.sky_top,
                                   o.sky_bottom, o.sky_bottom);
        const ImVec2 c(ctx.max.x - 0.11f * W, ctx.min.y + 0.4f * H);
        const float r = 0.22f * H;
        // Keeps the sun's colour but replaces its alpha with 0x3C, 60 of 255.
        const ImU32 ray = (o.sun & 0x00FFFFFFu) | (0x3Cu << 24);
        for (int i = 0; i < 12; ++i) {
            // Twelve rays at steps of pi/6 fill the circle, and the time term turns them together.
            const float a = 0.15f * ctx.time + i * 3.14159265f / 6;
            auto at = [&](float radius, float angle) {
                return ImVec2(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
            };
            d->AddTriangleFilled(at(1.25f * r, a - 0.1f), at(2 * r, a), at(1.25f * r, a + 0.1f),
                                 ray);
        }
        d->AddCircleFilled(c, 1.18f * r, ray, 48);
        d->AddCircleFilled(c, r, o.sun, 48);
        d->AddRectFilledMultiColor(ImVec2(ctx.min.x, hy), ctx.max, o.sea_top, o.sea_top,
                                   o.sea_bottom, o.sea_bottom);
        const float speeds[3] = {1.2f, 1.6f, 2.0f};
        const ImU32 colours[3] = {0x46FFFFFF, 0x34FFFFFF, 0x22FFFFFF};
        ImVec2 points[64];
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 64; ++j) {
                // Dividing by 63 puts the last of the 64 points exactly on the right edge.
                const float x = ctx.min.x + j * W / 63;
                // Each further wave sits 0.09 H lower and swings wider: 0.012 H, 0.024 H, then
                // 0.036 H.
                points[j] =
                    ImVec2(x, hy + 0.03f * H + 0.09f * H * k +
                                  0.012f * H * (k + 1) *
                                      std::sin(x * 0.02f / ctx.scale + ctx.time * speeds[k] + k));
            }
            d->AddPolyline(points, 64, colours[k], 0, 2 * ctx.scale);
        }
    };
}

// Both pointers are read at each draw, so a texture that arrives later replaces the fallback by
// itself. What they point to must outlive the layer.
HeaderLayer Image(const ImTextureID* texture, const float* aspect, float top,
                  HeaderLayer fallback) {
    return [=](const HeaderContext& ctx) {
        if (!texture || !*texture || !aspect || *aspect <= 0) {
            if (fallback) fallback(ctx);
            return;
        }
        const float w = ctx.max.x - ctx.min.x, h = ctx.max.y - ctx.min.y;
        // The share of the image's height that fits without distortion: an image of aspect 2 in an
        // 800 by 200 header shows 2 * 200 / 800 = 0.5. The cap keeps the lower texture edge at or
        // above the image's end.
        const float shown = std::min(1.0f - top, *aspect * h / w);
        ctx.draw_list->AddImage(*texture, ctx.min, ctx.max, ImVec2(0, top), ImVec2(1, top + shown));
    };
}

// Later layers paint over earlier ones; empty entries are skipped.
HeaderLayer Layers(std::vector<HeaderLayer> layers) {
    return [layers = std::move(layers)](const HeaderContext& ctx) {
        for (const HeaderLayer& layer : layers)
            if (layer) layer(ctx);
    };
}

}  // namespace qrv::headers

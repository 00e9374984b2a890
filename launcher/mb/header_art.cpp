/*
 * Decodes the embedded header picture, scales it, and draws it at the right end of the launcher's
 * header over a gradient. Loading and scaling work on plain RGBA bytes and need no graphics
 * device. At draw time the layer works out the picture's rectangle, asks a callback for a texture
 * of that exact pixel size, and draws it in strips.
 */
#include "launcher/mb/header_art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mb {

namespace {

// One source pixel and the share it adds to a target pixel.
struct Weight {
    int index;
    float amount;
};

// Each target pixel covers a stretch of the source, and each source pixel counts by how much of it
// lies inside. Going from 3 to 2, the scale is 1.5: target 0 takes 2/3 of pixel 0 and 1/3 of pixel
// 1. The shares of one target pixel add up to 1, apart from rounding.
std::vector<std::vector<Weight>> AreaWeights(int src_len, int dst_len) {
    std::vector<std::vector<Weight>> out(static_cast<size_t>(std::max(dst_len, 0)));
    if (dst_len <= 0) return out;
    const double scale = double(src_len) / double(dst_len);
    for (int d = 0; d < dst_len; ++d) {
        const double start = d * scale, end = (d + 1) * scale;
        for (int s = static_cast<int>(start); s < src_len && end > s; ++s) {
            const double overlap = std::min<double>(s + 1, end) - std::max<double>(s, start);
            if (overlap > 0) out[d].push_back({s, static_cast<float>(overlap / scale)});
        }
    }
    return out;
}

}  // namespace

const EmbeddedFile* FindEmbedded(const EmbeddedFile* table, const char* name) {
    for (const EmbeddedFile* f = table; f && f->name; ++f)
        if (std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}

// The image is emptied first, so a failed call leaves no old picture behind.
bool DecodeHeaderArt(const unsigned char* bytes, uint64_t size, HeaderArtImage& image) {
    image = HeaderArtImage();
    if (!bytes || size == 0) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) return false;
    // Reading the header fills in the file's own format, so RGBA must be set after it and before
    // PNG_IMAGE_SIZE, which depends on the format.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
    if (!ok || png.width == 0 || png.height == 0) {
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba = std::move(pixels);
    return !image.rgba.empty();
}

bool LoadHeaderArtFrom(const EmbeddedFile* table, HeaderArtImage& image) {
    if (const EmbeddedFile* f = FindEmbedded(table, kHeaderArtFile))
        return DecodeHeaderArt(f->data, f->size, image);
    image = HeaderArtImage();
    return false;
}

bool LoadHeaderArt(HeaderArtImage& image) {
    return LoadHeaderArtFrom(kHeaderArtFiles, image);
}

// Scales the width first and the height second, keeping floats in between so rounding happens
// once. The source must hold sw * sh * 4 bytes; a null pointer or a size below 1 gives an empty
// result.
std::vector<uint8_t> ScaleArtRgba(const uint8_t* rgba, int sw, int sh, int dw, int dh) {
    if (!rgba || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return {};
    const auto cols = AreaWeights(sw, dw);
    const auto rows = AreaWeights(sh, dh);
    std::vector<float> horizontal(size_t(sh) * dw * 4, 0.0f);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x) {
            float* out = &horizontal[(size_t(y) * dw + x) * 4];
            for (const Weight& w : cols[x]) {
                const uint8_t* p = &rgba[(size_t(y) * sw + w.index) * 4];
                // Colours are weighted by alpha so that transparent pixels do not tint their
                // neighbours. Opaque red averaged with a clear pixel sums to red 127.5 and alpha
                // 0.5, and the division below restores red 255 with alpha 128.
                const float a = p[3] / 255.0f * w.amount;
                out[0] += p[0] * a;
                out[1] += p[1] * a;
                out[2] += p[2] * a;
                out[3] += a;
            }
        }
    std::vector<uint8_t> result(size_t(dw) * dh * 4);
    std::vector<float> row(size_t(dw) * 4);
    for (int y = 0; y < dh; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (const Weight& w : rows[y]) {
            const float* src = &horizontal[size_t(w.index) * dw * 4];
            for (size_t i = 0; i < row.size(); ++i) row[i] += w.amount * src[i];
        }
        for (int x = 0; x < dw; ++x) {
            const float* p = &row[size_t(x) * 4];
            uint8_t* out = &result[(size_t(y) * dw + x) * 4];
            const float c = std::clamp(p[3], 0.0f, 1.0f);
            // A fully clear pixel has no colour to restore, and the test also avoids dividing by
            // zero.
            for (int k = 0; k < 3; ++k)
                out[k] =
                    c > 0 ? static_cast<uint8_t>(std::clamp(p[k] / c + 0.5f, 0.0f, 255.0f)) : 0;
            out[3] = static_cast<uint8_t>(c * 255 + 0.5f);
        }
    }
    return result;
}

// The height is rounded up, so the picture may reach slightly below bottom but leaves no gap. From
// 0 to 99.5 with aspect 4 and right edge 1000, it is 100 high, 400 wide and starts at 600.
HeaderArtRect PlaceHeaderArt(float top, float right, float bottom, float aspect) {
    const float height = std::ceil(bottom - top);
    const float width = std::round(aspect * height);
    return {right - width, top, right, top + height};
}

// Cuts the rectangle into strips of 128 units, the last one taking the rest. A width of 300 gives
// 128, 128 and 44, and neighbours share the same edge and texture coordinate, so they join
// exactly.
std::vector<HeaderArtStrip> SplitHeaderArt(const HeaderArtRect& r) {
    std::vector<HeaderArtStrip> strips;
    const float width = r.right - r.left;
    if (!(width > 0)) return strips;
    for (float o = 0; o < width; o += 128) {
        const float e = std::min(width, o + 128);
        strips.push_back({r.left + o, r.left + e, o / width, e / width});
    }
    return strips;
}

// Converts to framebuffer pixels, rounded to the nearest: 400 x 100 at scale 1.5 gives 600 x 150.
// Scales below 1 count as 1.
void HeaderArtPixels(const HeaderArtRect& r, float framebuffer_scale, int& width, int& height) {
    const float scale = std::max(1.0f, framebuffer_scale);
    width = static_cast<int>((r.right - r.left) * scale + 0.5f);
    height = static_cast<int>((r.bottom - r.top) * scale + 0.5f);
}

// The callback runs on every draw of the layer, so keeping a texture for reuse is its own task.
// Without a texture only the gradient shows.
qrv::HeaderLayer LauncherHeader(std::function<ImTextureID(int, int)> texture_for_size,
                                float aspect) {
    const qrv::HeaderLayer gradient =
        qrv::headers::Gradient(0xFF080E1A, 0xFF0E264A, 0xFF0A1528, 0xFF05080C);
    return [gradient, texture_for_size = std::move(texture_for_size),
            aspect](const qrv::HeaderContext& ctx) {
        gradient(ctx);
        const HeaderArtRect rect = PlaceHeaderArt(ctx.min.y, ctx.max.x, ctx.max.y, aspect);
        int w = 0, h = 0;
        HeaderArtPixels(rect, ImGui::GetIO().DisplayFramebufferScale.x, w, h);
        const ImTextureID texture = texture_for_size(w, h);
        if (!texture) return;
        for (const HeaderArtStrip& s : SplitHeaderArt(rect))
            ctx.draw_list->AddImage(texture, ImVec2(s.left, rect.top), ImVec2(s.right, rect.bottom),
                                    ImVec2(s.u0, 0), ImVec2(s.u1, 1), 0xFFFFFFFF);
    };
}

}  // namespace mb

// The launcher header's painting: decoded once from the embedded PNG, resampled by area to the
// exact on-screen pixel size, anchored at the band's right edge over a warm gradient.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "launcher/mb/embedded_files.h"
#include "launcher/qrv/launcher.h"

namespace mb {

inline constexpr const char* kHeaderArtFile = "header-art.png";

struct HeaderArtImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct HeaderArtRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct HeaderArtStrip {
    float left, right, u0, u1;
};

bool DecodeHeaderArt(const unsigned char* bytes, uint64_t size, HeaderArtImage& image);
bool LoadHeaderArtFrom(const EmbeddedFile* table, HeaderArtImage& image);
bool LoadHeaderArt(HeaderArtImage& image);
std::vector<uint8_t> ScaleArtRgba(const uint8_t* rgba, int src_width, int src_height, int dst_width,
                                  int dst_height);
HeaderArtRect PlaceHeaderArt(float top, float right, float bottom, float aspect);
std::vector<HeaderArtStrip> SplitHeaderArt(const HeaderArtRect& rect);
// The pixel size the layer asks for at a framebuffer scale.
void HeaderArtPixels(const HeaderArtRect& rect, float framebuffer_scale, int& width, int& height);
qrv::HeaderLayer LauncherHeader(std::function<ImTextureID(int, int)> texture_for_size,
                                float aspect);

}  // namespace mb

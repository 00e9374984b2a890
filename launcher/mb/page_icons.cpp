/*
 * Turns embedded SVG drawings into square RGBA pictures that are white everywhere, with the
 * drawing's coverage in the alpha byte. RenderPageIcon and RenderSponsorHeart look up a file and
 * pass it with a fill share to RasterizeIcon, which measures the painted area, scales and centres
 * it, and draws it with cairo. An empty vector means failure at every stage.
 */
#include "launcher/mb/page_icons.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>

#include "launcher/mb/embedded_files.h"

namespace mb {

namespace {

struct PageIconAsset {
    PageId page;
    const char* file;
    float fill;
};

// Row order must follow the PageId values, since RenderPageIcon indexes by number and does not
// look at the page field.
constexpr PageIconAsset kAssets[] = {
    {PageId::Play, "play.svg", 0.84f},         {PageId::Display, "display.svg", 0.90f},
    {PageId::Graphics, "graphics.svg", 0.84f}, {PageId::Gameplay, "gameplay.svg", 0.92f},
    {PageId::Cheats, "cheats.svg", 0.92f},     {PageId::SaveEditor, "editor.svg", 0.88f},
    {PageId::Controls, "controls.svg", 0.94f}, {PageId::BugReport, "bug-report.svg", 0.88f},
    {PageId::About, "about.svg", 0.88f},
};

}  // namespace

std::vector<uint8_t> RasterizeIcon(const unsigned char* bytes, uint64_t length, float fill,
                                   int edge) {
    if (!bytes || length == 0 || edge < 1 || edge > 1024) return {};
    RsvgHandle* handle = rsvg_handle_new_from_data(bytes, length, nullptr);
    if (!handle) return {};
    // The drawing's painted extent (strokes included) in the document's own units.
    gdouble doc_w = 0, doc_h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &doc_w, &doc_h)) doc_w = doc_h = 24;
    const RsvgRectangle viewport{0, 0, doc_w, doc_h};
    RsvgRectangle ink{}, logical{};
    const bool measured =
        rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, nullptr);
    const double extent = std::max(ink.width, ink.height);
    if (!measured || !(extent > 0)) {
        g_object_unref(handle);
        return {};
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, edge, edge);
    cairo_t* cr = cairo_create(surface);
    // The longer painted side takes the share fill of the edge, and the rest is split evenly. Edge
    // 64, fill 0.84 and ink 20 by 16 at (2, 4) give a scale of 2.688; the shift in x is 5.12 -
    // 5.376, so the ink runs from pixel 5.12 to 58.88.
    const double scale = fill * edge / extent;
    cairo_translate(cr, (edge - ink.width * scale) / 2 - ink.x * scale,
                    (edge - ink.height * scale) / 2 - ink.y * scale);
    cairo_scale(cr, scale, scale);
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before its memory is read directly.
    cairo_surface_flush(surface);
    std::vector<uint8_t> picture;
    if (drawn) {
        picture.assign(size_t(edge) * edge * 4, 255);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                // Only alpha is copied, from the top byte of cairo's native-endian ARGB32 value;
                // the drawing's own colours are dropped and the 255 fill stays.
                uint32_t pixel;
                std::memcpy(&pixel, data + size_t(y) * stride + size_t(x) * 4, 4);
                picture[(size_t(y) * edge + x) * 4 + 3] = static_cast<uint8_t>(pixel >> 24);
            }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    // A drawing that paints nothing (no fill and no stroke) gives no picture.
    bool painted = false;
    for (size_t i = 3; i < picture.size() && !painted; i += 4) painted = picture[i] != 0;
    if (!painted) picture.clear();
    return picture;
}

std::vector<uint8_t> RenderPageIcon(PageId page, int edge) {
    const int id = static_cast<int>(page);
    if (id < 0 || id > 8) return {};
    const PageIconAsset& asset = kAssets[id];
    const EmbeddedFile* file = FindEmbedded(kPageIconFiles, asset.file);
    if (!file) return {};
    return RasterizeIcon(file->data, file->size, asset.fill, edge);
}

std::vector<uint8_t> RenderSponsorHeart(int edge) {
    const EmbeddedFile* file = FindEmbedded(kPageIconFiles, "sponsor-heart.svg");
    if (!file) return {};
    // A fill of 1.0 lets the longer side touch both borders.
    return RasterizeIcon(file->data, file->size, 1.0f, edge);
}

}  // namespace mb

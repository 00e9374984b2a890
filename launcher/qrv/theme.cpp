/*
 * Supplies the launcher's colours and fonts. A palette starts from one of the fixed presets and
 * can be recoloured by the With methods, which return changed copies and work out hover and text
 * colours from the one given. Fonts are loaded at several pixel sizes, and text asks for the
 * nearest one rather than stretching a single size. LoadSystemFonts adds to ImGui's font atlas, so
 * it needs a current ImGui context.
 */
#include "launcher/qrv/theme.h"

#include <cmath>
#include <cstdio>

#include "launcher/qrv/desktop.h"

namespace qrv {

namespace {

ImVec4 C(float r, float g, float b, float a = 1.0f) {
    return ImVec4(r, g, b, a);
}
ImVec4 C255(int r, int g, int b) {
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

void Shared(Theme& t) {
    t.line = C255(46, 59, 84);
    t.border = C255(58, 74, 102);
    t.sponsor_button = C(0.79f, 0.18f, 0.5f);
    t.sponsor_hover = C(0.88f, 0.27f, 0.59f);
    t.sponsor_active = C(0.68f, 0.14f, 0.43f);
    t.sponsor_text = C(0.92f, 0.4f, 0.68f);
    t.border_width = 1.0f;
}

// Copies the accent colours as they are now, so it must run after the accent, its hover and its
// text colour are set. Changing the accent later does not carry over without another call.
void DeriveAction(Theme& t) {
    t.action = t.accent;
    t.action_hover = t.action_active = t.accent_hover;
    t.action_text = t.accent_text;
    t.action_border = t.highlight = t.accent;
}

// Glyphs of every language the interface ships: Latin with its supplements and Extended-A
// (French, German, Portuguese, Spanish, Italian), Cyrillic (Russian) and the punctuation the
// texts use (middle dot, dashes, quotes, ellipsis).
const ImWchar* GlyphRanges() {
    // Inclusive first and last pairs ended by a zero. ImGui keeps the pointer until the atlas is
    // built, hence the static array.
    static const ImWchar ranges[] = {
        0x0020, 0x00FF, 0x0100, 0x017F, 0x0400, 0x052F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0,
    };
    return ranges;
}

ImFont* LoadFirstFont(const char* const* paths, int count, float size) {
    for (int i = 0; i < count; ++i) {
        // Probes the file first, since ImGui treats a font file it cannot open as a usage error
        // instead of quietly returning null.
        std::FILE* f = OpenFile(paths[i], "rb");
        if (!f) continue;
        std::fclose(f);
        ImFont* font =
            ImGui::GetIO().Fonts->AddFontFromFileTTF(paths[i], size, nullptr, GlyphRanges());
        if (font) return font;
    }
    return nullptr;
}

}  // namespace

Theme Theme::Midnight() {
    Theme t;
    t.window_bg = C(0.027f, 0.039f, 0.086f);
    t.panel_bg = C(0.055f, 0.082f, 0.165f);
    t.surface = C(0.09f, 0.129f, 0.247f);
    t.surface_hover = C(0.125f, 0.176f, 0.325f);
    t.surface_active = C(0.153f, 0.212f, 0.384f);
    t.popup_bg = C(0.075f, 0.11f, 0.212f, 0.99f);
    t.accent = C(0.545f, 0.835f, 0.314f);
    t.accent_hover = C(0.651f, 0.91f, 0.416f);
    t.accent_text = C(0.035f, 0.09f, 0.031f);
    t.text = C(0.95f, 0.97f, 1.0f);
    t.text_muted = C(0.58f, 0.659f, 0.8f);
    t.ok_bg = C(0.118f, 0.42f, 0.239f);
    t.warning_bg = C(0.49f, 0.318f, 0.09f);
    t.ok = C(0.55f, 0.95f, 0.7f);
    t.warning = C(1.0f, 0.7f, 0.3f);
    Shared(t);
    DeriveAction(t);
    return t;
}

Theme Theme::Ocean() {
    Theme t;
    t.window_bg = C(0.035f, 0.1f, 0.2f);
    t.panel_bg = C(0.07f, 0.17f, 0.32f);
    t.surface = C(0.12f, 0.27f, 0.49f);
    t.surface_hover = C(0.18f, 0.37f, 0.64f);
    t.surface_active = C(0.22f, 0.43f, 0.72f);
    t.popup_bg = C(0.08f, 0.19f, 0.36f, 0.98f);
    t.accent = C(1.0f, 0.79f, 0.24f);
    t.accent_hover = C(1.0f, 0.62f, 0.2f);
    t.accent_text = C(0.08f, 0.12f, 0.22f);
    t.text = C(1.0f, 1.0f, 1.0f);
    t.text_muted = C(0.66f, 0.76f, 0.91f);
    t.ok_bg = C(0.11f, 0.431f, 0.282f);
    t.warning_bg = C(0.588f, 0.322f, 0.078f);
    t.ok = C(0.47f, 0.9f, 0.63f);
    t.warning = C(1.0f, 0.78f, 0.35f);
    Shared(t);
    DeriveAction(t);
    return t;
}

Theme Theme::Ember() {
    Theme t;
    t.window_bg = C(0.055f, 0.047f, 0.051f);
    t.panel_bg = C(0.098f, 0.082f, 0.086f);
    t.surface = C(0.157f, 0.129f, 0.133f);
    t.surface_hover = C(0.212f, 0.173f, 0.176f);
    t.surface_active = C(0.255f, 0.204f, 0.208f);
    t.popup_bg = C(0.12f, 0.1f, 0.104f, 0.99f);
    t.accent = C(0.91f, 0.3f, 0.24f);
    t.accent_hover = C(0.97f, 0.42f, 0.34f);
    t.accent_text = C(1.0f, 1.0f, 1.0f);
    t.text = C(0.97f, 0.95f, 0.94f);
    t.text_muted = C(0.7f, 0.63f, 0.62f);
    t.ok_bg = C(0.118f, 0.4f, 0.239f);
    t.warning_bg = C(0.52f, 0.3f, 0.08f);
    t.ok = C(0.55f, 0.95f, 0.7f);
    t.warning = C(1.0f, 0.7f, 0.3f);
    Shared(t);
    DeriveAction(t);
    return t;
}

// Moves each channel, alpha included, 18% of the way to 1: 0.5 becomes 0.59 and 1 stays 1.
ImVec4 Lighten(const ImVec4& c) {
    return ImVec4(c.x + (1 - c.x) * 0.18f, c.y + (1 - c.y) * 0.18f, c.z + (1 - c.z) * 0.18f,
                  c.w + (1 - c.w) * 0.18f);
}

// Picks a text colour to go on a fill of colour c. A bright fill gets its own hue at 12%, a darker
// one gets white. Ember's accent has a luminance of about 0.425 and gets white; Midnight's has
// about 0.736 and gets roughly (0.065, 0.100, 0.038).
ImVec4 Contrast(const ImVec4& c) {
    const float luminance = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    if (luminance <= 0.45f) return ImVec4(1, 1, 1, 1);
    // Alpha is pushed towards opaque, so the text is fainter than its fill in no case: 0.5 becomes
    // 0.94 and 1 stays 1.
    return ImVec4(c.x * 0.12f, c.y * 0.12f, c.z * 0.12f, c.w + (1 - c.w) * 0.88f);
}

// Also resets the action colours and the highlight to the new accent. When both are wanted, call
// WithAction after this one, or its colours are lost.
Theme Theme::WithAccent(const ImVec4& a) const {
    Theme t = *this;
    t.accent = a;
    t.accent_hover = Lighten(a);
    t.accent_text = Contrast(a);
    DeriveAction(t);
    return t;
}

// a fills the action, with hover and text derived from it; b is its border and c the highlight.
// The accent colours stay untouched.
Theme Theme::WithAction(const ImVec4& a, const ImVec4& b, const ImVec4& c) const {
    Theme t = *this;
    t.action = a;
    t.action_hover = t.action_active = Lighten(a);
    t.action_text = Contrast(a);
    t.action_border = b;
    t.highlight = c;
    return t;
}

// The factor multiplies the colour's own alpha, so 0.7 on a colour of alpha 0.5 gives 0.35.
// ImGui's global style alpha is not applied.
ImU32 Col(const ImVec4& colour, float alpha_factor) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(colour.x, colour.y, colour.z, colour.w * alpha_factor));
}

const std::vector<float>& BakedSizes() {
    static const std::vector<float> sizes = {15, 16, 17, 19, 20, 30, 40};
    return sizes;
}

// The requested size goes first in each list and is skipped in the loop, so it is not loaded
// twice. With px = 17 and every load succeeding, a list holds 17, 15, 16, 19, 20, 30, 40.
Fonts LoadSystemFonts(float px) {
    static const char* const kRegular[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    };
    static const char* const kBold[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
    };
    Fonts fonts;
    fonts.size = px;
    fonts.regular = LoadFirstFont(kRegular, 3, px);
    fonts.bold = LoadFirstFont(kBold, 3, px);
    if (fonts.regular) {
        fonts.regular_sizes.push_back({fonts.regular, px});
        for (float size : BakedSizes())
            if (size != px)
                if (ImFont* f = LoadFirstFont(kRegular, 3, size))
                    fonts.regular_sizes.push_back({f, size});
    } else {
        // Without a system font the size list stays empty, and SizedFont then returns the face it
        // was given.
        fonts.regular = ImGui::GetIO().Fonts->AddFontDefault();
    }
    if (fonts.bold) {
        fonts.bold_sizes.push_back({fonts.bold, px});
        for (float size : BakedSizes())
            if (size != px)
                if (ImFont* f = LoadFirstFont(kBold, 3, size))
                    fonts.bold_sizes.push_back({f, size});
    } else {
        // A missing bold face borrows the regular one with its sizes, so bold text still gets a
        // fitting size.
        fonts.bold = fonts.regular;
        fonts.bold_sizes = fonts.regular_sizes;
    }
    fonts.title = fonts.bold;
    ImGui::GetIO().FontDefault = fonts.regular;
    return fonts;
}

// Looks for the list that contains face at whatever size, so a font that was already picked by
// size can be passed in again. A face in neither list is returned unchanged.
ImFont* SizedFont(const Fonts& fonts, ImFont* face, float px) {
    const std::vector<BakedFont>* list = nullptr;
    for (const BakedFont& b : fonts.bold_sizes)
        if (b.font == face) list = &fonts.bold_sizes;
    if (!list)
        for (const BakedFont& b : fonts.regular_sizes)
            if (b.font == face) list = &fonts.regular_sizes;
    if (!list || list->empty()) return face;
    const BakedFont* best = &list->front();
    // The comparison is strict, so on a tie the earlier entry wins: with 17 in front, a request
    // for 18 gives 17 and not 19.
    for (const BakedFont& b : *list)
        if (std::fabs(b.px - px) < std::fabs(best->px - px)) best = &b;
    return best->font;
}

// A null face means the font in use now, at another size. Each call must be matched by
// ImGui::PopFont.
void PushFontSized(const Fonts& fonts, ImFont* face, float px) {
    ImGui::PushFont(SizedFont(fonts, face ? face : ImGui::GetFont(), px));
}

// Returns the sum of the top and bottom of a capital H, scaled to size; half of it is the middle
// of the letter. With edges at 4 and 18 in a font of 20, a size of 15 gives 22 * 15 / 20 = 16.5,
// so the middle lies 8.25 below the top. Without an H the full size is returned, which centres the
// line box instead.
float GlyphSpan(ImFont* font, float size) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback('H');
    if (!glyph) return size;
    return (glyph->Y0 + glyph->Y1) * size / font->FontSize;
}

}  // namespace qrv

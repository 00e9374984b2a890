// The launcher's colours and fonts: three ready-made themes with accent and action
// derivations, and the DejaVu fonts baked at the sizes the launcher draws with.
#pragma once

#include <imgui.h>

#include <vector>

namespace qrv {

struct Theme {
    ImVec4 window_bg, panel_bg, surface, surface_hover, surface_active, popup_bg;
    ImVec4 accent, accent_hover, accent_text;
    ImVec4 action, action_hover, action_active, action_text, action_border, highlight;
    ImVec4 text, text_muted, line, border;
    ImVec4 ok_bg, warning_bg, ok, warning;
    ImVec4 sponsor_button, sponsor_hover, sponsor_active, sponsor_text;
    float border_width = 1.0f;

    static Theme Midnight();
    static Theme Ocean();
    static Theme Ember();
    Theme WithAccent(const ImVec4& accent) const;
    Theme WithAction(const ImVec4& action, const ImVec4& border, const ImVec4& highlight) const;
};

ImVec4 Lighten(const ImVec4& c);
ImVec4 Contrast(const ImVec4& c);
ImU32 Col(const ImVec4& colour, float alpha_factor = 1.0f);

// Dear ImGui 1.86 cannot size a font per push, so each face is baked at the pixel sizes the
// launcher uses; a sized push takes the nearest baked size.
struct BakedFont {
    ImFont* font = nullptr;
    float px = 0;
};

struct Fonts {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* title = nullptr;
    float size = 18;
    std::vector<BakedFont> regular_sizes;
    std::vector<BakedFont> bold_sizes;
};

// The sizes (in pixels before scaling) baked for each face.
const std::vector<float>& BakedSizes();

Fonts LoadSystemFonts(float px);
// The font of the same face as `face` nearest to `px` pixels (the face itself when it has no
// baked sizes).
ImFont* SizedFont(const Fonts& fonts, ImFont* face, float px);
void PushFontSized(const Fonts& fonts, ImFont* face, float px);
// The sum of the top and bottom offsets of the glyph 'H' at a size: the span the launcher
// centres one line of text on (the size itself when the font lacks the glyph).
float GlyphSpan(ImFont* font, float size);

}  // namespace qrv

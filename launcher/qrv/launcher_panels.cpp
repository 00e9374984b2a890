// The shell's four regions: header, sidebar, content and footer with the play button.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/launcher.h"

namespace qrv {

// Paints the launcher's regions through the ImGui window draw list, with invisible or plain
// buttons beneath the custom artwork to catch input. Frame calls the regions in turn after setting
// scale_ and the style, which they all rely on. Clicks leave their result in pending_page_,
// play_requested_ or quit_requested_ for Frame to act on, while Save and the sponsor link act at
// once. Lengths are design units times the scale, and many edges are rounded to whole pixels to
// stay sharp. DrawKeyHints returns the width it takes up, which the footer needs before it can
// place anything else.
float DrawKeyHints(ImDrawList* draw, const std::vector<layout::KeyHint>& hints, const Fonts& fonts,
                   const Theme& theme, ImVec2 left, float s);

namespace {

// The ImGui button supplies the frame and the input, while icon and label are painted over it as
// one centred block. The id should begin with "##" so that ImGui draws no text of its own.
bool SponsorButton(const char* id, const SponsorLink& link, const Theme& theme, ImVec2 pos,
                   ImVec2 size, ImFont* font, float font_size, float scale) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12 * scale);
    ImGui::PushStyleColor(ImGuiCol_Button, theme.sponsor_button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.sponsor_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme.sponsor_active);
    const bool pressed = ImGui::Button(id, size);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", link.url.c_str());
    }
    const char* label = Translate(link.label.c_str());
    const ImVec2 ts = font->CalcTextSizeA(font_size, FLT_MAX, 0, label);
    const float icon = link.icon ? 1.1f * font_size : 0;
    const float gap = link.icon ? 8 * scale : 0;
    // With a 20-pixel font at scale 1, an icon adds 22 plus a gap of 8, so a label 100 wide gives
    // a block of 130.
    const float block = icon + gap + ts.x;
    float x = pos.x + (size.x - block) * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (link.icon) {
        const float y = pos.y + (size.y - icon) * 0.5f;
        draw->AddImage(link.icon, ImVec2(x, y), ImVec2(x + icon, y + icon));
        x += icon + gap;
    }
    draw->AddText(font, font_size, ImVec2(x, pos.y + (size.y - ts.y) * 0.5f), IM_COL32_WHITE,
                  label);
    return pressed;
}

}  // namespace

// Fills a rounded rectangle slightly larger than the panel; the child window drawn next covers all
// but the rim. It must therefore be called before BeginChild, with the cursor at the child's
// corner.
void Launcher::OutlinePanel(ImVec2 size) {
    const float s = scale_;
    // The rim is 2 pixels at scale 1 and 3 at scale 1.5; adding it to the rounding below keeps the
    // two curves parallel.
    const float b = std::max(std::floor(s + 0.5f), 1.0f) + 1;
    const ImVec2 c = ImGui::GetCursorScreenPos();
    const ImVec2 p(std::floor(c.x), std::floor(c.y));
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(p.x - b, p.y - b),
        ImVec2(p.x + std::floor(size.x) + b, p.y + std::floor(size.y) + b),
        Col(config_.theme.border), b + ImGui::GetStyle().ChildRounding);
}

void Launcher::DrawHeader(ImVec2 p, float w, float h) {
    const float s = scale_;
    const Theme& t = config_.theme;
    const Branding& b = config_.branding;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 max(p.x + w, p.y + h);
    // Keeps background layers from painting outside the header; the matching pop comes after the
    // last text.
    draw->PushClipRect(p, max, true);
    HeaderContext ctx{draw, p, max, static_cast<float>(ImGui::GetTime()), s, &t};
    if (b.background)
        b.background(ctx);
    else
        draw->AddRectFilledMultiColor(p, max, Col(t.panel_bg), Col(t.window_bg), Col(t.window_bg),
                                      Col(t.panel_bg));
    // The fades go over the background but under the logo and text, so the title stays readable on
    // a busy picture.
    if (b.fade_left)
        draw->AddRectFilledMultiColor(p, ImVec2(p.x + 0.65f * w, max.y), Col(t.window_bg, 0.82f),
                                      Col(t.window_bg, 0), Col(t.window_bg, 0),
                                      Col(t.window_bg, 0.82f));
    if (b.fade_bottom)
        draw->AddRectFilledMultiColor(ImVec2(p.x, max.y - 0.35f * h), max, Col(t.window_bg, 0),
                                      Col(t.window_bg, 0), Col(t.window_bg), Col(t.window_bg));
    float column = p.x + 24 * s;
    if (b.logo) {
        const float side = 0.46f * h;
        // Places 45% of the spare height above the logo: a header 100 high gives a side of 46 and
        // an offset of 24.3.
        const ImVec2 a(p.x + 24 * s, p.y + 0.45f * (h - side));
        draw->AddImageRounded(b.logo, a, ImVec2(a.x + side, a.y + side), ImVec2(0, 0), ImVec2(1, 1),
                              IM_COL32_WHITE, 10 * s);
        column = p.x + 24 * s + side + 20 * s;
    }
    // The title takes 34% of the header height, held between 30 and 44 units; a height of 104.4 at
    // scale 1 gives about 35.5.
    const float T = std::min(44 * s, std::max(30 * s, 0.34f * h));
    const float ty = p.y + 0.5f * h - 0.85f * T;
    // SizedFont takes the size in unscaled units, whereas AddText takes pixels, hence T / s here
    // and T below.
    ImFont* title = SizedFont(config_.fonts, config_.fonts.title, T / s);
    draw->AddText(title, T, ImVec2(column + 2 * s, ty + 3 * s), b.title_shadow, b.title.c_str());
    draw->AddText(title, T, ImVec2(column, ty), IM_COL32_WHITE, b.title.c_str());
    const ImVec2 sub(column + 2 * s, ty + 1.15f * T);
    ImFont* bold = SizedFont(config_.fonts, config_.fonts.bold, 15);
    const ImU32 colour = Col(b.use_subtitle_color ? b.subtitle_color : t.accent);
    if (!b.subtitle_segments.empty()) {
        ImGui::PushID("##subtitle");
        float x = sub.x;
        for (size_t i = 0; i < b.subtitle_segments.size(); ++i) {
            // The segments share one label, so the index is what keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            const SubtitleSegment& seg = b.subtitle_segments[i];
            x += LinkText(draw, "##segment", ImVec2(x, sub.y), bold, 15 * s, colour,
                          Translate(seg.text.c_str()), seg.url);
            ImGui::PopID();
        }
        ImGui::PopID();
    } else if (!b.subtitle.empty()) {
        draw->AddText(bold, 15 * s, sub, colour, Translate(b.subtitle.c_str()));
    }
    draw->PopClipRect();
}

void Launcher::DrawSidebar(ImVec2 size) {
    const float s = scale_;
    const Theme& t = config_.theme;
    OutlinePanel(size);
    ImGui::BeginChild("##sidebar", size, false, ImGuiWindowFlags_NoScrollbar);
    PushFontSized(config_.fonts, config_.fonts.bold, 17);
    const int n = static_cast<int>(config_.pages.size());
    // Shares the height among the rows after 6 units at each end and 2 between rows, then holds
    // the result to 32 to 42. At 549.6 units, 14 pages get 36 each, while 8 pages would get 65 and
    // are cut to 42. With no pages the division is skipped.
    float r = n > 0 ? std::floor((size.y / s - 12 - 2 * (n - 1)) / n) : 42;
    r = std::clamp(r, 32.0f, 42.0f);
    const float rh = r * s;
    const float rw = size.x - 12 * s;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    for (int i = 0; i < n; ++i) {
        const Page& page = config_.pages[i];
        ImGui::PushID(i);
        const ImVec2 local(6 * s, 6 * s + i * (rh + 2 * s));
        ImGui::SetCursorPos(local);
        // Sets the pending page, not page_, because the content panel is still to be drawn in this
        // frame.
        if (ImGui::InvisibleButton("##page", ImVec2(rw, rh))) pending_page_ = i;
        NoteItem(("page/" + page.id).c_str());
        const bool current = i == page_;
        const bool hovered = ImGui::IsItemHovered();
        // The cursor position is relative to the scrolled content but the draw list uses screen
        // coordinates, so the scroll offset is taken off by hand.
        const ImVec2 a(origin.x + local.x, origin.y + local.y - ImGui::GetScrollY());
        const ImVec2 z(a.x + rw, a.y + rh);
        const float c = std::floor(a.y + rh / 2);
        if (current) {
            draw->AddRectFilled(a, z, Col(t.action), 8 * s);
            const float lw = std::max(std::floor(t.border_width * s + 0.5f), 1.0f);
            // A stroke is centred on its path, so the path moves in by half the line width to keep
            // the border inside the row.
            draw->AddRect(ImVec2(a.x + lw / 2, a.y + lw / 2), ImVec2(z.x - lw / 2, z.y - lw / 2),
                          Col(t.action_border), std::max(8 * s - lw / 2, 0.0f), 0, lw);
        } else if (hovered) {
            draw->AddRectFilled(a, z, Col(t.surface), 8 * s);
        }
        if (page.icon) {
            const float fb = std::max(1.0f, ImGui::GetIO().DisplayFramebufferScale.x);
            // Asks for the icon at its true pixel size: at scale 1 with a framebuffer scale of 2
            // that is 42 pixels, drawn 21 units wide so it is not resampled. The left edge is
            // snapped to the same pixel grid.
            const int px = static_cast<int>(21 * s * fb + 0.5f);
            if (ImTextureID tex = page.icon(px)) {
                const float side = px / fb;
                const float x = std::floor((a.x + 12 * s) * fb) / fb;
                const float y = std::floor(c - side / 2 + 0.5f);
                const ImVec4& tint = current ? t.action_text : (hovered ? t.text : t.text_muted);
                draw->AddImage(tex, ImVec2(x, y), ImVec2(x + side, y + side), ImVec2(0, 0),
                               ImVec2(1, 1), Col(tint));
            }
        }
        const float k = GlyphSpan(ImGui::GetFont(), ImGui::GetFontSize());
        draw->AddText(ImVec2(a.x + 44 * s, std::floor(c - k / 2 + 0.5f)),
                      Col(current ? t.action_text : t.text), Translate(page.id.c_str()));
        bool badge_drawn = false;
        if (page.badge) {
            const int count = page.badge();
            if (count >= 1) {
                char text[8];
                // Capping at 99 keeps the text well within its 8 bytes and the pill narrow.
                if (count < 100)
                    std::snprintf(text, sizeof text, "%d", count);
                else
                    std::snprintf(text, sizeof text, "99+");
                const ImVec2 ts = ImGui::CalcTextSize(text);
                // The width is never less than the height, so a single digit sits in a circle
                // instead of a narrow pill.
                const float ph = ts.y + 4 * s, pw = std::max(ts.x + 12 * s, ph);
                const ImVec2 pa(a.x + rw - 12 * s - pw, a.y + (rh - ph) / 2);
                draw->AddRectFilled(pa, ImVec2(pa.x + pw, pa.y + ph),
                                    Col(current ? t.action_text : t.action), ph / 2);
                draw->AddText(ImVec2(pa.x + (pw - ts.x) / 2, pa.y + 2 * s),
                              Col(current ? t.action : t.action_text), text);
                badge_drawn = true;
            }
        }
        // The dot shares the badge's place, so attention is not even asked when a badge was drawn.
        if (!badge_drawn && page.attention && page.attention())
            draw->AddCircleFilled(ImVec2(a.x + rw - 18 * s, a.y + rh / 2), 4.5f * s,
                                  Col(current ? t.action_text : t.warning));
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::PopFont();
    ImGui::EndChild();
}

void Launcher::DrawContent(ImVec2 size) {
    const float s = scale_;
    OutlinePanel(size);
    ImGui::BeginChild("##content", size, false, ImGuiWindowFlags_NoScrollbar);
    if (config_.pages.empty()) {
        // ImGui needs EndChild for each BeginChild, on this early exit too.
        ImGui::EndChild();
        return;
    }
    // page_ is a valid index here because the constructor clamps it and the places that set
    // pending_page_ check the range or loop over the pages.
    Page& page = config_.pages[page_];
    ImGui::SetCursorPos(ImVec2(18 * s, 12 * s));
    PushFontSized(config_.fonts, config_.fonts.bold, 30);
    ImGui::TextUnformatted(Translate(page.id.c_str()));
    const float tw = ImGui::GetItemRectSize().x;
    ImGui::PopFont();
    float y = 48 * s;
    if (!page.description.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, config_.theme.text_muted);
        PushFontSized(config_.fonts, ImGui::GetFont(), 15);
        const char* text = Translate(page.description.c_str());
        const float dw = ImGui::CalcTextSize(text).x;
        // The description goes beside the title if it fits, else below it, which moves the body
        // from 48 to 69 units. At scale 1, a title of 120 and a text of 600 need 750, so a panel
        // 1062 wide keeps them on one line.
        if (size.x - 18 * s >= tw + 30 * s + dw) {
            ImGui::SetCursorPos(ImVec2(tw + 30 * s, 24 * s));
        } else {
            ImGui::SetCursorPos(ImVec2(18 * s, 48 * s));
            y = 69 * s;
        }
        ImGui::TextUnformatted(text);
        ImGui::PopFont();
        ImGui::PopStyleColor();
    }
    ImGui::SetCursorPos(ImVec2(18 * s, y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // Gives each page its own ImGui ids, so scroll position and widget state do not carry over
    // from one page to another.
    ImGui::PushID(page_);
    const float cw = size.x - 36 * s;
    // Leaves room for the scrollbar whether or not it shows, so the page's layout does not jump
    // when its content grows.
    ImGui::SetNextWindowContentSize(ImVec2(cw - ImGui::GetStyle().ScrollbarSize, 0));
    ImGui::BeginChild("##page_body", ImVec2(cw, size.y - y - 6 * s), false);
    ui_.BeginPage();
    if (page.draw) page.draw(ui_);
    ui_.EndPage();
    ImGui::Dummy(ImVec2(0, 6 * s));
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

void Launcher::DrawFooter(ImVec2 pos, float w, float h) {
    const float s = scale_;
    const Theme& t = config_.theme;
    const float x = pos.x, cy = pos.y + h / 2;
    // The hints and notes below are views into these two strings, so both must live until the end
    // of the function.
    const std::string hints_text = Translate(config_.hints.c_str());
    const std::string note_text = Translate(config_.footer_note.c_str());
    const auto hints = layout::ParseKeyHints(hints_text);
    const auto notes = layout::SplitSentences(note_text);
    // The null draw list makes this a measuring pass; the hints are drawn later, once it is known
    // whether the status leaves room for them.
    const float hw = DrawKeyHints(nullptr, hints, config_.fonts, t, ImVec2(x, cy), s);
    const float nx = std::floor(x + hw + 20 * s);
    ImFont* regular = SizedFont(config_.fonts, config_.fonts.regular, 15);
    ImFont* bold = SizedFont(config_.fonts, config_.fonts.bold, 15);
    float nw = 0;
    for (std::string_view line : notes)
        nw = std::max(
            nw,
            regular->CalcTextSizeA(15 * s, FLT_MAX, 0, line.data(), line.data() + line.size()).x);
    const float px = x + w - 190 * s;
    // The right side is laid out from the edge inwards: 236 units are two buttons of 108, the 10
    // between them and the 10 before the play button.
    const float bx = px - 236 * s;
    float right = bx;
    if (!config_.sponsor.url.empty()) {
        const float fs = ImGui::GetFontSize();
        const float lw =
            bold->CalcTextSizeA(fs, FLT_MAX, 0, Translate(config_.sponsor.label.c_str())).x;
        // Includes the side margins: 14 units each with an icon, 24 without. A label 100 wide in a
        // 16-pixel font at scale 1 gives 153.6 with an icon and 148 without.
        const float bw = config_.sponsor.icon ? lw + 1.1f * fs + 8 * s + 28 * s : lw + 48 * s;
        const float sx = bx - 10 * s - bw;
        // The sponsor button is dropped when it would come within 10 units of the notes; when
        // shown, it becomes the new right limit for the status.
        if (sx >= nx + nw + 10 * s) {
            if (SponsorButton("##sponsor_footer", config_.sponsor, t, ImVec2(sx, cy - 18 * s),
                              ImVec2(bw, 36 * s), bold, fs, s))
                OpenUrl(config_.sponsor.url);
            right = sx;
        }
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool visible = status_visible();
    const float status_w = visible ? bold->CalcTextSizeA(15 * s, FLT_MAX, 0, status_.c_str()).x : 0;
    // A status that cannot fit beside the hints takes their place and starts at the left edge.
    // With nx at 334, a limit of 840 and a status 500 wide, 334 + 500 + 10 is 844, so the hints
    // give way.
    const bool too_wide = visible && nx + status_w + 10 * s > right;
    if (!too_wide) {
        DrawKeyHints(draw, hints, config_.fonts, t, ImVec2(x, cy), s);
        if (!hints.empty()) {
            const float lx = std::floor(x + hw + 10 * s);
            draw->AddLine(ImVec2(lx, cy - 14 * s), ImVec2(lx, cy + 14 * s), Col(t.line),
                          std::max(std::floor(s), 1.0f));
        }
    }
    if (visible) {
        const float k = GlyphSpan(bold, 15 * s);
        draw->AddText(bold, 15 * s, ImVec2(too_wide ? x : nx, std::floor(cy - k / 2 + 0.5f)),
                      Col(t.accent), status_.c_str());
    } else {
        const float k = GlyphSpan(regular, 15 * s);
        // Centres the lines on cy at 18 units apart: three notes sit at -18, 0 and +18. The cast
        // comes before the subtraction because size() is unsigned and would wrap on an empty list.
        const float first = cy - 9 * s * (static_cast<float>(notes.size()) - 1);
        for (size_t i = 0; i < notes.size(); ++i) {
            const float lc = first + 18 * s * i;
            draw->AddText(regular, 15 * s, ImVec2(nx, std::floor(lc - k / 2 + 0.5f)),
                          Col(t.text_muted), notes[i].data(), notes[i].data() + notes[i].size());
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(bx, cy - 18 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12 * s);
    if (ui_.Button("Quit", ImVec2(108 * s, 36 * s))) quit_requested_ = true;
    ImGui::SameLine(0, 10 * s);
    if (ui_.Button("Save", ImVec2(108 * s, 36 * s))) Save();
    ImGui::PopStyleVar();
    const PlayCheck check = config_.play_check ? config_.play_check() : PlayCheck{};
    ImGui::SetCursorScreenPos(ImVec2(px, cy - 21 * s));
    // The check is taken afresh each frame, so the button's look follows the state without any
    // notification.
    DrawPlayButton(ImVec2(190 * s, 42 * s), check.ok);
}

// enabled changes only the look. A click on the grey button still requests play, and TryPlay then
// shows why it cannot start and opens the page concerned.
void Launcher::DrawPlayButton(ImVec2 size, bool enabled) {
    const float s = scale_;
    const Theme& t = config_.theme;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float r = size.y / 2;
    const bool clicked = ImGui::InvisibleButton("##play", size);
    NoteItem("PLAY");
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 z(p.x + size.x, p.y + size.y);
    if (enabled) {
        // Swings between 0 and 1 about every 2.1 seconds.
        const float pulse = std::sin(static_cast<float>(ImGui::GetTime()) * 3) * 0.5f + 0.5f;
        draw->AddRectFilled(ImVec2(p.x - 3 * s, p.y - 3 * s), ImVec2(z.x + 3 * s, z.y + 3 * s),
                            Col(t.action, hovered ? 0.35f : 0.18f), 3 * s + r);
        // As the pulse rises, the ring grows from 3 to 7 units beyond the button while its opacity
        // falls from 0.45 to 0, so it seems to spread and fade.
        const float e = (4 * pulse + 3) * s;
        draw->AddRect(ImVec2(p.x - e, p.y - e), ImVec2(z.x + e, z.y + e),
                      Col(t.action, 0.45f * (1 - pulse)), e + r, 0, 2 * s);
        draw->AddRectFilled(p, z, Col(hovered ? t.action_hover : t.action), r);
        const float lw = std::max(std::floor(t.border_width * s + 0.5f), 1.0f);
        draw->AddRect(ImVec2(p.x + lw / 2, p.y + lw / 2), ImVec2(z.x - lw / 2, z.y - lw / 2),
                      Col(t.action_border), std::max(r - lw / 2, 0.0f), 0, lw);
    } else {
        draw->AddRectFilled(p, z, Col(hovered ? t.surface_hover : t.surface), r);
    }
    ImFont* title = SizedFont(config_.fonts, config_.fonts.title, 20);
    const char* label = Translate("PLAY");
    const ImVec2 ts = title->CalcTextSizeA(20 * s, FLT_MAX, 0, label);
    // Text, a gap of 12 and a triangle 10 wide are centred as one block, so a longer translation
    // keeps the arrow beside it.
    const float content = ts.x + 12 * s + 10 * s;
    const ImVec2 tp(p.x + (size.x - content) / 2, p.y + (size.y - ts.y) / 2);
    const ImU32 colour = Col(enabled ? t.action_text : t.text_muted);
    draw->AddText(title, 20 * s, tp, colour, label);
    const float tx = tp.x + ts.x;
    draw->AddTriangleFilled(ImVec2(tx + 12 * s, p.y + r - 6 * s),
                            ImVec2(tx + 12 * s, p.y + r + 6 * s), ImVec2(tx + 22 * s, p.y + r),
                            colour);
    if (clicked) play_requested_ = true;
}

}  // namespace qrv

// The prompt that can stand between Play and the game, and the footer's key hints and note.
#include <cfloat>
#include <cmath>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/keys.h"
#include "launcher/qrv/launcher.h"

namespace qrv {

namespace layout {

// Hints are parted by three or more spaces, and inside a hint the first double space parts the key
// from its label. "Enter  Play   Esc  Quit" is cut at 11, giving Enter with Play, then the scan
// skips to 14 and gives Esc with Quit. A hint without a double space gets an empty key and is all
// label.
std::vector<KeyHint> ParseKeyHints(std::string_view text) {
    std::vector<KeyHint> hints;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        size_t end = text.find("   ", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view hint = text.substr(pos, end - pos);
        const size_t pair = hint.size() >= 2 ? hint.find("  ") : std::string_view::npos;
        if (pair != std::string_view::npos) {
            size_t label = pair;
            while (label < hint.size() && hint[label] == ' ') ++label;
            hints.push_back({hint.substr(0, pair), hint.substr(label)});
        } else {
            hints.push_back({{}, hint});
        }
        pos = end;
    }
    return hints;
}

// Cuts after a full stop that is followed by a space: "One. Two." gives "One." and "Two.",
// dropping the space between. The results are views into the caller's text, which must outlive
// them.
std::vector<std::string_view> SplitSentences(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t stop = text.size() > 1 ? text.find(". ") : std::string_view::npos;
        if (stop == std::string_view::npos) {
            out.push_back(text);
            break;
        }
        out.push_back(text.substr(0, stop + 1));
        text.remove_prefix(stop + 2);
    }
    return out;
}

}  // namespace layout

// With a null draw list nothing is painted but x advances just the same, so a row can be measured
// before it is placed. left.y is the vertical centre of the row, not its top. At s = 1 a single
// hint with a key 30 wide and a label 40 wide returns 46 + 6 + 40 = 92.
float DrawKeyHints(ImDrawList* draw, const std::vector<layout::KeyHint>& hints, const Fonts& fonts,
                   const Theme& theme, ImVec2 left, float s) {
    const float f = 15 * s;
    const float cy = left.y;
    ImFont* bold = SizedFont(fonts, fonts.bold, 15);
    ImFont* regular = SizedFont(fonts, fonts.regular, 15);
    const float top = std::floor(cy - 13 * s);
    // Half of GlyphSpan is the distance from the top of the text to the middle of a capital, so
    // this puts that middle on cy, rounded to a whole pixel.
    const float ky = std::floor(cy - GlyphSpan(bold, f) / 2 + 0.5f);
    const float ly = std::floor(cy - GlyphSpan(regular, f) / 2 + 0.5f);
    float x = left.x;
    for (const layout::KeyHint& hint : hints) {
        if (!hint.key.empty()) {
            const float kw = bold->CalcTextSizeA(f, FLT_MAX, 0, hint.key.data(),
                                                 hint.key.data() + hint.key.size())
                                 .x;
            const float cw = std::floor(kw + 16 * s);
            if (draw) {
                const float x0 = std::floor(x);
                draw->AddRectFilled(ImVec2(x0, top), ImVec2(x0 + cw, top + 26 * s),
                                    Col(theme.surface, 0.7f), 6 * s);
                draw->AddRect(ImVec2(x0, top), ImVec2(x0 + cw, top + 26 * s),
                              Col(theme.surface_hover), 6 * s, 0,
                              std::max(std::floor(s + 0.5f), 1.0f));
                draw->AddText(bold, f, ImVec2(x0 + (cw - kw) / 2, ky), Col(theme.text),
                              hint.key.data(), hint.key.data() + hint.key.size());
            }
            x += cw + 6 * s;
        }
        const float lw = regular
                             ->CalcTextSizeA(f, FLT_MAX, 0, hint.label.data(),
                                             hint.label.data() + hint.label.size())
                             .x;
        if (draw)
            draw->AddText(regular, f, ImVec2(x, ly), Col(theme.text, 0.85f), hint.label.data(),
                          hint.label.data() + hint.label.size());
        x += lw + 12 * s;
    }
    // The loop adds a gap after each label, so the one after the last label is taken off again.
    return hints.empty() ? 0 : x - left.x - 12 * s;
}

// Makes sure that at least one button does not play, so the prompt can be left and Escape has
// something to choose. The popup is not opened here: the flag leaves that to the next DrawPrompt.
void Launcher::ShowPrompt(PlayPrompt prompt) {
    bool has_back = false;
    for (const PromptButton& b : prompt.buttons)
        if (!b.play) has_back = true;
    if (!has_back) prompt.buttons.push_back({"Back", false, false, {}});
    prompt_ = std::move(prompt);
    open_prompt_ = true;
}

void Launcher::DrawPrompt() {
    if (!prompt_) return;
    const float s = scale_;
    if (open_prompt_) {
        // ImGui derives a popup's id from the current ID stack, so the popup is opened here, in
        // the same scope as BeginPopupModal.
        ImGui::OpenPopup("##qrv_prompt");
        open_prompt_ = false;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(vp->Size.x - 40 * s, 600 * s), 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24 * s, 20 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, config_.theme.panel_bg);
    ImGui::PushStyleColor(ImGuiCol_Border, config_.theme.warning_bg);
    const bool open = ImGui::BeginPopupModal(
        "##qrv_prompt", nullptr,
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
            ImGuiWindowFlags_AlwaysAutoResize);
    // The styles are meant for the popup window itself, so they go once it has begun. Popping
    // before the early return keeps both stacks balanced on either path.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (!open) {
        // The popup is no longer open, so the prompt is dropped with it. EndPopup may only follow
        // a BeginPopupModal that returned true.
        prompt_.reset();
        return;
    }
    PlayPrompt& p = *prompt_;
    // Dividing by s gives an unscaled size, the unit SizedFont compares: 25.5 at s = 1.5 asks for
    // 20.4.
    PushFontSized(config_.fonts, config_.fonts.title, 1.2f * ImGui::GetFontSize() / s);
    ImGui::TextUnformatted(Translate(p.title.c_str()));
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 6 * s));
    ImGui::PushTextWrapPos(0.0f);
    for (const std::string& para : p.paragraphs) {
        ImGui::TextUnformatted(Translate(para.c_str()));
        ImGui::Dummy(ImVec2(0, 6 * s));
    }
    if (!p.note.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, config_.theme.text_muted);
        ImGui::TextUnformatted(Translate(p.note.c_str()));
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 10 * s));
    int chosen = -1;
    // Both lists hold indices into p.buttons in their given order; playing buttons share one row,
    // the others are stacked below it.
    std::vector<int> playing, others;
    for (size_t i = 0; i < p.buttons.size(); ++i)
        (p.buttons[i].play ? playing : others).push_back(static_cast<int>(i));
    const float avail = ImGui::GetContentRegionAvail().x;
    const float n = static_cast<float>(playing.size());
    for (size_t k = 0; k < playing.size(); ++k) {
        const PromptButton& b = p.buttons[playing[k]];
        if (k > 0) ImGui::SameLine(0, 8 * s);
        ImGui::PushID(static_cast<int>(k));
        // Equal widths after the gaps are taken out: two buttons in 552 at s = 1 get (552 - 8) / 2
        // = 272 each. With no playing button the loop does not run, so n is never a zero divisor
        // here.
        const ImVec2 size((avail - (n - 1) * 8 * s) / n, 0);
        if (b.accent ? ui_.AccentButton(b.label.c_str(), size)
                     : ImGui::Button(Translate(b.label.c_str()), size))
            chosen = playing[k];
        ImGui::PopID();
    }
    for (size_t k = 0; k < others.size(); ++k) {
        const PromptButton& b = p.buttons[others[k]];
        ImGui::PushID(100 + static_cast<int>(k));
        const ImVec2 size(-FLT_MIN, 0);
        if (b.accent ? ui_.AccentButton(b.label.c_str(), size)
                     : ImGui::Button(Translate(b.label.c_str()), size))
            chosen = others[k];
        ImGui::PopID();
    }
    // Escape stands for the first button that does not play, unless a button was clicked in this
    // same frame.
    if (chosen < 0 && KeyPressed(Key::Escape) && !others.empty()) chosen = others.front();
    if (chosen >= 0) {
        // A copy, because the reset below destroys p.buttons. The reset comes before the action so
        // that an action calling ShowPrompt keeps its new prompt.
        const PromptButton button = p.buttons[chosen];
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        prompt_.reset();
        if (button.action) button.action();
        if (button.play) {
            skip_prompt_ = true;
            play_requested_ = true;
        }
        return;
    }
    ImGui::EndPopup();
}

}  // namespace qrv

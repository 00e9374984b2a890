// The widget kit handed to every launcher page: two-column settings rows bound to settings
// keys, cards, task progress, texts, links and grids, drawn with Dear ImGui.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/qrv/keys.h"
#include "launcher/qrv/settings_store.h"
#include "launcher/qrv/task.h"
#include "launcher/qrv/theme.h"

namespace qrv {

class Launcher;

struct Option {
    std::string value;
    std::string label;
};

enum class Status : int32_t { Ok = 0, Warning = 1, Busy = 2 };

struct AchievementCard {
    ImTextureID icon = nullptr;
    std::string title;
    std::string description;
    std::string locked_description;
    int32_t points = 0;
    bool unlocked = false;
};

// Columns of an achievement grid: 2 when wider than 700 units, else 1, then at most
// `max_columns` and at least 1.
int AchievementColumns(float width, float scale, int max_columns);
// The summary line: "%d / %d unlocked", with "     %d / %d G" when there are points.
std::string AchievementSummaryText(int unlocked, int total, int points, int total_points);

// The value a slider stores for a dragged value: snapped to the step grid from `min` (half a
// step rounds up), then clamped.
int SnapSliderValue(int value, int min, int max, int step);

class Ui {
   public:
    explicit Ui(Launcher* launcher) : launcher_(launcher) {}

    const Theme& theme() const;
    const Fonts& fonts() const;
    SettingsStore& settings();
    float scale() const { return scale_; }
    void SetStatus(std::string text, double seconds);

    // Row table.
    void BeginPage();
    void EndPage() { CloseRows(); }
    void EndRows() { CloseRows(); }
    void BeginRow();
    void BeginRowLines();
    void AddRowLine();
    void DrawRowLines();
    void RowLabel(const char* label, const char* help, float size, const ImVec4* color);
    void Row(const char* label, const char* help);
    void RowEmphasized(const char* label, const char* help);
    void RowLeft(const char* label, const char* help);
    void RowControl();

    // Controls.
    int Segmented(const char* id, const std::vector<std::string>& labels, int selected);
    bool AccentButton(const char* text, ImVec2 size = ImVec2(0, 0));
    // A plain button with a translated text.
    bool Button(const char* text, ImVec2 size = ImVec2(0, 0));
    bool Choice(const char* label, const char* help, const char* key, const char* fallback,
                const std::vector<Option>& options, int max_segments);
    bool Combo(const char* label, const char* help, const char* key, const char* fallback,
               const std::vector<Option>& options);
    bool Toggle(const char* label, const char* help, const char* key, bool fallback,
                const char* off_label, const char* on_label);
    bool SliderInt(const char* label, const char* help, const char* key, int fallback, int min,
                   int max, const char* format, int step);
    bool SliderFloat(const char* label, const char* help, const char* key, float fallback,
                     float min, float max, const char* format);
    bool InputText(const char* label, const char* help, const char* key, const char* hint);
    void Info(const char* label, const std::string& value);
    bool ButtonRow(const char* label, const char* help, const char* text, bool accent);
    bool ConfirmRow(const char* label, const char* help, const char* text, const char* question,
                    const char* confirm, const char* cancel);
    void FolderRow(const char* label, const char* help, const char* text,
                   const std::string& folder);
    bool LauncherVisibilityRow(const char* key);
    void ResetAllRow();
    std::optional<Key> KeyCapture(const char* id, const std::string& current, float width);
    std::optional<Key> KeyBindRow(const char* label, const char* help, const std::string& current);

    // Cards, progress, texts.
    void StatusCard(Status status, const char* title, const char* detail, float progress);
    bool TaskProgress(Task& task);
    void InfoGrid(const std::vector<std::pair<std::string, std::string>>& pairs);
    void Heading(const char* text);
    void Paragraph(const char* text);
    void Help(const char* text);
    void Spacer(float height);
    bool Section(const char* title, bool open_by_default);
    void Link(const char* label, const std::string& address);
    void SponsorCard(const char* title, const char* body);
    void AchievementSummary(int unlocked, int total, int points, int total_points);
    void AchievementCardView(const AchievementCard& card, float width);
    void AchievementGrid(const std::vector<AchievementCard>& cards, int max_columns);

    // A progress bar; a negative fraction draws the animated indeterminate bar.
    static void ProgressBar(float fraction, ImVec2 size, const char* overlay, const Theme& theme);

    const std::string& capture_id() const { return capture_id_; }
    void ClearCapture() { capture_id_.clear(); }
    void SetScale(float scale) { scale_ = scale; }
    // Pixel lengths of the current table's lines, for tests of the layout.
    const std::vector<float>& row_lines() const { return row_lines_; }
    int table_count() const { return table_count_; }

   private:
    friend class Launcher;
    void CloseRows();
    void PushActionLook();
    void PopActionLook();
    float U(float n) const { return n * scale_; }

    Launcher* launcher_;
    float scale_ = 1.0f;
    bool rows_open_ = false;
    int table_count_ = 0;
    float row_top_ = 0;
    float line_left_ = 0, line_right_ = 0;
    std::vector<float> row_lines_;
    std::string capture_id_;
    int capture_frame_ = 0;
};

// Observer of labelled items (buttons, segments, list rows): tests find what to click by the
// label the player reads. NoteItem reports the last item under a label; nothing happens while
// no observer is set.
using ItemObserver = std::function<void(const std::string& label, ImVec2 min, ImVec2 max)>;
void SetItemObserver(ItemObserver observer);
void NoteItem(const char* label);

// Text drawn at a screen position that opens its address when clicked; returns its width.
float LinkText(ImDrawList* draw, const char* id, ImVec2 pos, ImFont* font, float size, ImU32 colour,
               const char* text, const std::string& address);

}  // namespace qrv

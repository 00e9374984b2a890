// The Save Editor page of the launcher: its state, loading and selection, the member and floor
// editing, applying and discarding, conversion, backup restore and import.
//
// This unit holds what the page shows and what each of its actions does. Drawing is a thin
// layer over it: each frame the page's Draw builds the view records below (Build*View) and
// turns the player's clicks into the action calls; none of the decisions live in the drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saves/backup.h"
#include "saves/save_edit.h"
#include "saves/slots.h"

namespace qrv {
class Ui;
}

namespace mb {

namespace save {
// SHA-256 of the one game executable whose save format the editor writes.
extern const char* const kProvenExeSha256;
}  // namespace save

// What the page needs to know of one release of the catalogue of known releases.
struct SaveEditorRelease {
    std::string id;
    std::string name;
    bool supported = true;
    std::string code_sha256;  // lower-case hex
};

// The separator between parts of a label: two spaces, a middle dot, two spaces.
inline constexpr const char* kDot = "  \u00B7  ";

std::string MemberName(const save::GameInfo& info, int place);
std::string SlotLabel(const save::SlotInfo& slot,
                      const std::function<std::string(const std::string&)>& tr = {});
std::string FloorLabel(int floor, const std::function<std::string(const std::string&)>& tr = {});

class SaveEditorPage {
   public:
    struct Places {
        std::function<std::filesystem::path(const std::string&)> saves_dir;
        std::function<std::filesystem::path(const std::string&)> install_dir;
        std::filesystem::path backup_root;
        std::function<std::string()> current_edition;
        std::function<bool()> game_running;
        std::function<void(const std::string&)> log;
        std::function<bool(const std::filesystem::path&, std::uint64_t)> has_room;
        std::function<void(const std::string&)> browse;
        // The catalogue of known releases, in catalogue order.
        std::function<std::vector<SaveEditorRelease>()> known_releases;
        // The interface-text translator; texts stay English when empty.
        std::function<std::string(const std::string&)> translate;
        // The launcher's status line: a text for a number of seconds.
        std::function<void(const std::string&, double)> status;
        // Takes the single-session game lock while the holder lives (see SaveEdit::Checks).
        std::function<std::shared_ptr<void>()> hold_game_lock;
    };

    struct Edition {
        std::string id;
        std::string label;
        std::filesystem::path saves;
        bool proven = false;
    };

    explicit SaveEditorPage(Places places);

    // --- state (public so the drawing layer and the tests read it directly) ---
    Places places;
    std::vector<Edition> editions;
    int edition = -1;
    std::vector<save::SlotInfo> slots;
    int slot = -1;
    std::optional<save::SaveEdit> edit;
    std::string load_error;
    int member = 0;
    std::vector<save::SlotBackup> backups;
    int backup = -1;
    int pending_switch = 0;
    int pending_target = -1;
    bool open_apply = false;
    bool open_restore = false;
    bool open_import = false;
    std::filesystem::path import_folder;
    std::vector<save::SlotInfo> import_slots;
    int import_choice = -1;
    int import_target = 0;
    int last_frame = -2;

    // --- derived states ---
    bool Dirty() const;
    bool NotRunning() const;
    bool Editable() const;
    bool SlotWritable() const;
    std::string DirtyReason() const;
    void Log(const std::string& line) const;

    // --- loading and selection ---
    // Step one of drawing a frame: an entry to the page (a frame counter more than one past the
    // last) rereads everything unless edits are pending.
    void EnterFrame(int frame);
    void Refresh();
    void LoadEditions();
    void LoadSlots();
    void LoadSelectedSave();
    void LoadBackups();
    std::filesystem::path BackupFolder() const;
    void ShowSlot(int number);
    void SelectEdition(int index);
    void SelectSlot(int index);
    void SelectMember(int place);

    // --- the switch prompt ---
    void SwitchApply();
    void SwitchDiscard();
    void SwitchCancel();

    // --- editing, applying and discarding ---
    void PressApply();
    void ApplyChanges();
    void DiscardChanges();
    void ReloadSave();
    void PressRestore();
    void SetFloor(int floor);
    // One number row of the member panel was changed to value.
    enum class Row { Attribute, CurrentHp, MaxHp, Skill };
    void SetMemberValue(Row row, int which, int value);

    // --- conversion, restore and import ---
    void ConvertSelectedSlot();
    void ChooseBackup(int index);
    void RestoreSelectedBackup();
    void PressImport();
    void ImportFrom(const std::filesystem::path& folder);
    void ChooseImport(int index);
    void ChooseImportTarget(int number);
    void ImportSelected();

    // --- what the page shows ---
    struct Card {
        std::string title;
        std::string text;
    };
    struct Line {
        int id = 0;
        std::string text;
        bool selected = false;
        bool enabled = true;
    };
    struct NumberRow {
        Row row = Row::Attribute;
        int which = 0;
        std::string id;
        std::string label;
        std::string help;  // empty: no help line
        int value = 0;
        save::Range range;  // widened to the value when disabled
        bool changed = false;
        bool disabled = false;
    };
    struct FloorRow {
        bool enabled = false;
        std::string help;
        std::string preview;
        bool preview_changed = false;
        std::vector<Line> entries;
    };
    struct View {
        std::string intro;
        std::optional<Card> running_card;
        std::optional<Card> stop_card;  // no editions / no saves: nothing below it
        bool switch_prompt = false;
        std::string switch_text;
        bool switch_apply_enabled = false;
        std::vector<Line> edition_entries;
        std::string edition_preview;
        std::vector<Line> slot_entries;
        std::string slot_preview;
        std::vector<Line> member_entries;
        std::string member_preview;
        std::string member_help;
        std::optional<FloorRow> floor;
        bool floor_note = false;
        bool import_enabled = false;
        bool actions = false;
        bool unsaved_note = false;
        bool apply_enabled = false;
        bool discard_enabled = false;
        bool reload_enabled = false;
        bool restore_enabled = false;
        bool read_only_note = false;
        std::optional<Card> revision_card;
        bool convert_enabled = false;
        std::optional<Card> cannot_edit_card;
        std::vector<std::pair<std::string, std::string>> summary;
        std::vector<NumberRow> attributes;
        std::vector<NumberRow> hp;
        std::vector<NumberRow> skills;
    };
    View BuildView() const;

    struct ApplyView {
        std::vector<std::string> changes;
        bool floor_notice = false;
    };
    ApplyView BuildApplyView() const;

    struct RestoreView {
        std::vector<Line> entries;  // empty: "No backups of this slot yet..."
        bool restore_enabled = false;
    };
    RestoreView BuildRestoreView() const;

    struct ImportView {
        std::string folder;
        std::vector<Line> found;  // empty: "No Mirebrook saves were found in this folder."
        std::string target_preview;
        std::vector<Line> targets;
        bool import_enabled = false;
    };
    ImportView BuildImportView() const;

    // --- drawing (editor_draw.cpp): one frame of the page in the launcher's widget kit ---
    void Draw(qrv::Ui& ui);
    // "-", a slider and "+" for one value; true when the player changed it this frame (the new
    // value is then in *value).
    bool NumberControl(qrv::Ui& ui, const std::string& id, int* value, save::Range range,
                       bool changed, bool disabled);

    static const char* const kApplyPopup;
    static const char* const kRestorePopup;
    static const char* const kImportPopup;

    // The number control of a row: what one press of "-" / "+" or a slider move leaves.
    static std::optional<int> NumberInput(int value, save::Range range, bool disabled, int wanted);

    // Texts the page shows.
    static const char* const kIntro;
    static const char* const kImportHelp;
    static const char* const kFloorHelp;
    static const char* const kFloorLocked;
    static const char* const kFloorNotice;
    static const char* const kOtherRevision;
    static const char* const kHpHelp;

   private:
    bool DrawSwitchPrompt(qrv::Ui& ui, const View& v);
    bool DrawSelectors(qrv::Ui& ui, const View& v);
    void DrawFloor(qrv::Ui& ui, const FloorRow& floor);
    bool DrawImport(qrv::Ui& ui, const View& v);
    bool DrawActions(qrv::Ui& ui, const View& v);
    bool DrawRevision(qrv::Ui& ui, const View& v);
    void DrawSummary(qrv::Ui& ui, const View& v);
    bool DrawMember(qrv::Ui& ui, const View& v);
    void DrawApplyConfirm(qrv::Ui& ui);
    void DrawRestore(qrv::Ui& ui);

    std::string Tr(const std::string& text) const;
    void Status(const std::string& text, double seconds) const;
    std::string EditionFolder() const;
    std::string SlotLogLabel() const;
    std::string TargetLabel(int n) const;
    std::string BackupLabel(const std::string& reason) const;
    std::string LockHelp(save::Lock lock, bool current_hp_row) const;
    std::shared_ptr<void> HoldLock(bool* refused) const;
    void RecoverSlots();
};

}  // namespace mb

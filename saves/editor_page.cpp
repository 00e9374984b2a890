/*
 * Keeps the state behind the Save Editor page and carries out its actions; the drawing code reads
 * it through the Build...View snapshots. Loading runs down a chain of editions, slots, save and
 * backups, and each step resets the selection below it, with -1 for no edition, slot or backup.
 * The open save holds a loaded and an edited copy, and input changes only the edited one. Actions
 * that write to disk check that the game is closed, pass a backup folder along, log the outcome
 * and reload.
 */
#include "saves/editor_page.h"

#include <algorithm>

#include "saves/floors.h"
#include "saves/platform_seam.h"
#include "saves/recovery.h"
#include "saves/replace.h"

namespace mb {
namespace fs = std::filesystem;
using save::GameInfo;
using save::Lock;
using save::SaveEdit;

const char* const SaveEditorPage::kIntro =
    "Edits the original save files while the game is closed. Changes stay here until Apply "
    "Changes, and the whole slot is backed up before anything is written.";
const char* const SaveEditorPage::kImportHelp =
    "Copies a save from the SAVEGAME folder of an original installation into a slot of this "
    "edition. The original files are only read; a save from a 1.3 executable is converted to "
    "1.05.";
const char* const SaveEditorPage::kFloorHelp =
    "Moves the party to the main entrance of another floor when the save is loaded. The party, "
    "attributes, skills, HP and items stay as they are.";
const char* const SaveEditorPage::kFloorLocked =
    "The saved floor is not one the game has, so it is shown but not changed.";
const char* const SaveEditorPage::kFloorNotice =
    "Changing the floor can skip story events or affect progression. The slot is backed up "
    "first, and Restore Backup returns to the previous floor.";
const char* const SaveEditorPage::kOtherRevision =
    "This slot was saved by a localized release's own executable (save version 1.3). The game "
    "here loads version 1.05 saves, which hold the same data in the same layout. Convert to "
    "1.05 changes only the version bytes, after backing up the slot.";
const char* const SaveEditorPage::kHpHelp =
    "Current HP from 1 to the maximum; maximum HP up to 999.";

namespace {

// Indexed by the numeric value of Lock in LockHelp, so the order and the count of six must match
// that enum. A null entry means there is no text to show.
const char* const kLockHelp[6] = {
    nullptr,
    "A potion or spell is changing this attribute. Edit it after the effect ends in the game.",
    "The saved value is outside the range the game uses, so it is shown but not changed.",
    "This character has no HP left. The Save Editor does not bring characters back to life.",
    nullptr,
    "This companion's combat values do not match its skills, so its skills are shown but not "
    "changed.",
};

// Fills the one "%d" of a (translated) format without treating the text as a printf format.
std::string FormatNumber(const std::string& format, int n) {
    // Replaces the first "%d" and nothing else, so a translation with a stray percent sign does no
    // harm. Text without the mark comes back unchanged.
    std::string out = format;
    auto at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
    return out;
}

// Resolves links and dots in the part of the path that exists. If that fails, the path is used as
// given.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

// An error, such as a missing or unreachable path, counts as not a folder.
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec) && !ec;
}

}  // namespace

std::string MemberName(const GameInfo& info, int place) {
    const char* name = save::CharacterName(info.MemberType(place));
    return name ? name : "?";
}

// Slot indexes start at 0 but are shown from 1, so index 4 reads "Slot 5". An empty tr leaves the
// text untranslated.
std::string SlotLabel(const save::SlotInfo& slot,
                      const std::function<std::string(const std::string&)>& tr) {
    std::string label = FormatNumber(tr ? tr("Slot %d") : "Slot %d", slot.index + 1);
    if (!slot.save_name.empty()) label += kDot + slot.save_name;
    return label;
}

// A floor with no file is shown as its bare number, which lets a save with an unknown floor still
// be displayed. The area is added only where one is known.
std::string FloorLabel(int floor, const std::function<std::string(const std::string&)>& tr) {
    const char* file = save::FloorFile(floor);
    if (!file) return std::to_string(floor);
    std::string label = std::to_string(floor) + kDot + file;
    if (const char* area = save::FloorArea(floor)) label += kDot + (tr ? tr(area) : area);
    return label;
}

SaveEditorPage::SaveEditorPage(Places p) : places(std::move(p)) {}

// The callbacks in places are optional: without a translator the text stays as it is, and without
// a status or log target the message is dropped.
std::string SaveEditorPage::Tr(const std::string& text) const {
    return places.translate ? places.translate(text) : text;
}

void SaveEditorPage::Status(const std::string& text, double seconds) const {
    if (places.status) places.status(text, seconds);
}

void SaveEditorPage::Log(const std::string& line) const {
    if (places.log) places.log("save editor: " + line);
}

bool SaveEditorPage::Dirty() const {
    return edit && edit->Dirty();
}

// With no callback to ask, the game is taken as not running.
bool SaveEditorPage::NotRunning() const {
    return !places.game_running || !places.game_running();
}

// The index tests come before editions[edition] is read. An edition that is not proven stays
// read-only even while the game is closed.
bool SaveEditorPage::SlotWritable() const {
    return NotRunning() && edition >= 0 && edition < int(editions.size()) &&
           editions[edition].proven;
}

// Stricter than SlotWritable: a save must also be loaded and be of version 1.05. Saves of another
// revision can be converted, but not edited before that.
bool SaveEditorPage::Editable() const {
    return edit && save::RevisionOf(edit->loaded.bytes()) == save::V1_05 && SlotWritable();
}

// An empty result means there is nothing unapplied; otherwise the text tells the player what to do
// first.
std::string SaveEditorPage::DirtyReason() const {
    if (!Dirty()) return {};
    return Tr(
        "The Save Editor has unapplied changes. Use Apply Changes or Discard Changes on "
        "the Save Editor page first.");
}

// Needs a valid edition index; callers check it before they come here.
std::string SaveEditorPage::EditionFolder() const {
    return save::EditionFolderName(editions[edition].id);
}

std::string SaveEditorPage::SlotLogLabel() const {
    return editions[edition].id + "/" + slots[slot].folder_name;
}

// A null result has two meanings: no lock callback exists, or the callback gave no lock. Only
// *refused tells them apart, so callers must test that. The lock lasts as long as the returned
// pointer is held.
std::shared_ptr<void> SaveEditorPage::HoldLock(bool* refused) const {
    *refused = false;
    if (!places.hold_game_lock) return nullptr;
    auto held = places.hold_game_lock();
    *refused = !held;
    return held;
}

// ---------------------------------------------------------------- loading and selection

void SaveEditorPage::EnterFrame(int frame) {
    // A gap in the frame numbers means the page was not being drawn. After frame 10, frame 11
    // continues, while frame 15 reloads from disk. Unapplied changes block the reload, which would
    // throw them away.
    if (frame > last_frame + 1 && !Dirty()) Refresh();
    last_frame = frame;
}

void SaveEditorPage::LoadEditions() {
    editions.clear();
    if (!places.known_releases) return;
    for (const auto& r : places.known_releases()) {
        if (!r.supported) continue;
        Edition e;
        e.id = r.id;
        e.label = r.name;
        e.saves = places.saves_dir ? Canonical(places.saves_dir(r.id)) : fs::path();
        // Requiring all 64 digits keeps an empty hash from ever counting as a match.
        e.proven = r.code_sha256.size() == 64 && r.code_sha256 == save::kProvenExeSha256;
        // Either one is enough: saves without an installed game can still be shown, and an
        // installed game without saves can still receive an import.
        bool has_saves = !e.saves.empty() && IsFolder(save::SlotRoot(e.saves));
        bool installed = places.install_dir && IsFolder(places.install_dir(r.id));
        if (has_saves || installed) editions.push_back(std::move(e));
    }
}

// Needs a valid edition index. Each slot put back is logged through the callback.
void SaveEditorPage::RecoverSlots() {
    const Edition& e = editions[edition];
    save::RecoverEditionSlots(
        e.saves, Canonical(places.backup_root), save::EditionFolderName(e.id),
        [&](const std::string& name) {
            Log(e.id + "/" + name + " was put back after an interrupted replacement");
        });
}

void SaveEditorPage::LoadSlots() {
    slots.clear();
    if (edition >= 0 && edition < int(editions.size())) {
        // Recovery comes before the listing, so a slot left by an interrupted replacement is back
        // in place when ListSlots looks for it.
        RecoverSlots();
        slots = save::ListSlots(editions[edition].saves);
        // A slot whose folder is gone but that has backups stays reachable for a restore.
        fs::path backups_root = Canonical(places.backup_root);
        // Covers the slot indexes 0 to 19, the same range that the import targets use.
        for (int i = 0; i < 20; ++i) {
            bool listed = std::any_of(slots.begin(), slots.end(),
                                      [i](const save::SlotInfo& s) { return s.index == i; });
            if (listed) continue;
            std::string name = save::SlotFolderName(i);
            fs::path backups = save::BackupFolderFor(
                backups_root, save::EditionFolderName(editions[edition].id), name);
            if (save::ListSlotBackups(backups).empty()) continue;
            slots.push_back(
                {i, name, save::FileNoCase(save::SlotRoot(editions[edition].saves), name), "", ""});
        }
        // The slots added for their backups sit at the end until now. With 0 and 4 listed and 2
        // added, the order becomes 0, 2, 4.
        std::stable_sort(
            slots.begin(), slots.end(),
            [](const save::SlotInfo& a, const save::SlotInfo& b) { return a.index < b.index; });
    }
    // Selects the first slot by position; Refresh and ShowSlot then look for the one they want.
    slot = slots.empty() ? -1 : 0;
}

// An empty path means that no slot is selected.
fs::path SaveEditorPage::BackupFolder() const {
    if (edition < 0 || edition >= int(editions.size()) || slot < 0 || slot >= int(slots.size()))
        return {};
    return save::BackupFolderFor(Canonical(places.backup_root), EditionFolder(),
                                 slots[slot].folder_name);
}

// The selection is cleared because an index into the old list could point at a different backup in
// the new one.
void SaveEditorPage::LoadBackups() {
    backups.clear();
    if (slot >= 0 && slot < int(slots.size())) backups = save::ListSlotBackups(BackupFolder());
    backup = -1;
}

// Replaces the open save, and with it any unapplied changes, so callers must deal with those
// first. The backups are loaded even if the save cannot be opened, since a restore may be what the
// slot needs.
void SaveEditorPage::LoadSelectedSave() {
    edit.reset();
    load_error.clear();
    member = 0;
    if (slot >= 0 && slot < int(slots.size()) && edition >= 0) {
        save::SlotRef ref{EditionFolder(), slots[slot].folder_name, slots[slot].folder,
                          BackupFolder()};
        edit = SaveEdit::Open(ref, &load_error);
        if (!edit)
            Log(slots[slot].folder_name + " of " + editions[edition].id +
                " cannot be edited: " + load_error);
    }
    LoadBackups();
}

// Reads everything from disk again and tries to keep the selection. It remembers the edition's id
// and the slot's own index, because list positions can shift: with slots 0 and 4 listed, slot 4 is
// at position 1, and at position 2 once slot 2 appears.
void SaveEditorPage::Refresh() {
    std::string remembered;
    if (edition >= 0 && edition < int(editions.size()))
        remembered = editions[edition].id;
    else if (places.current_edition)
        remembered = places.current_edition();
    int remembered_slot = slot >= 0 && slot < int(slots.size()) ? slots[slot].index : -1;
    int remembered_member = member;

    LoadEditions();
    // If the remembered edition is no longer listed, the first one stays selected.
    edition = editions.empty() ? -1 : 0;
    for (int i = 0; i < int(editions.size()); ++i)
        if (editions[i].id == remembered) edition = i;
    LoadSlots();
    for (int i = 0; i < int(slots.size()); ++i)
        if (slots[i].index == remembered_slot) slot = i;
    LoadSelectedSave();
    // LoadSelectedSave has set member to 0, so the earlier choice is put back only if that place
    // is still filled.
    if (edit && remembered_member >= 0 && remembered_member < 4 &&
        edit->loaded.Present(remembered_member))
        member = remembered_member;
}

// Takes the slot's own index, not its position in the list. If it is not listed, the first slot
// stays selected.
void SaveEditorPage::ShowSlot(int number) {
    LoadSlots();
    for (int i = 0; i < int(slots.size()); ++i)
        if (slots[i].index == number) slot = i;
    LoadSelectedSave();
}

// With unapplied changes the switch is only noted, as kind 1 with its target, and the prompt takes
// over. Without them the slots are loaded before the save, which depends on the slot selection.
void SaveEditorPage::SelectEdition(int index) {
    if (index == edition || index < 0 || index >= int(editions.size())) return;
    if (Dirty()) {
        pending_switch = 1;
        pending_target = index;
        return;
    }
    edition = index;
    LoadSlots();
    LoadSelectedSave();
}

// Works like SelectEdition, with 2 as the kind of the pending switch. The index is a position in
// slots.
void SaveEditorPage::SelectSlot(int index) {
    if (index == slot || index < 0 || index >= int(slots.size())) return;
    if (Dirty()) {
        pending_switch = 2;
        pending_target = index;
        return;
    }
    slot = index;
    LoadSelectedSave();
}

// Changing the character needs no prompt, because all members share the same edited save. Empty
// party places are ignored.
void SaveEditorPage::SelectMember(int place) {
    if (edit && place >= 0 && place < 4 && edit->loaded.Present(place)) member = place;
}

// Drops the pending switch and opens the Apply dialog. The switch is not carried out afterwards;
// the player picks the target again.
void SaveEditorPage::SwitchApply() {
    if (pending_switch == 0 || !Editable()) return;
    pending_switch = 0;
    open_apply = true;
}

void SaveEditorPage::SwitchDiscard() {
    int kind = pending_switch, target = pending_target;
    if (kind == 0) return;
    // Kind and target were copied above, so the request can be cleared before the selection runs.
    // Discarding comes first because SelectEdition and SelectSlot would otherwise find changes and
    // raise the prompt again.
    pending_switch = 0;
    DiscardChanges();
    if (kind == 1)
        SelectEdition(target);
    else
        SelectSlot(target);
}

void SaveEditorPage::SwitchCancel() {
    pending_switch = 0;
}

// ---------------------------------------------------------------- editing and applying

void SaveEditorPage::PressApply() {
    // Only requests the dialog; the write waits for its confirmation in ApplyChanges.
    if (Dirty() && Editable()) open_apply = true;
}

void SaveEditorPage::ApplyChanges() {
    // Checked again because the game may have been started while the dialog was open.
    if (!Editable()) return;
    // Taken before Apply and the reload, since the log lines below need the old and new values.
    std::vector<save::Change> changes = edit->Changes();
    SaveEdit::Checks checks;
    // The callbacks themselves are handed over, so Apply can ask at the time of writing instead of
    // relying on an earlier answer.
    checks.game_running = places.game_running;
    checks.has_room = places.has_room;
    checks.hold_game_lock = places.hold_game_lock;
    SaveEdit::Result result = edit->Apply(checks);
    // Label and error are copied now because Refresh replaces edit.
    std::string label = edit->ref.edition + "/" + edit->ref.slot;
    std::string detail = edit->error;

    if (result == SaveEdit::Applied) {
        save::Location at = edit->loaded.Where();
        for (const auto& c : changes) {
            if (c.kind == int(save::ChangeKind::Floor)) {
                Log(label + " floor " + std::to_string(c.before) + " -> " +
                    std::to_string(c.after) + " at x " + std::to_string(at.x) + ", y " +
                    std::to_string(at.y) + ", facing " + std::to_string(at.facing));
            } else {
                Log(label + " " + MemberName(edit->loaded, c.member) + " field " +
                    std::to_string(c.kind) + ":" + std::to_string(c.which) + " " +
                    std::to_string(c.before) + " -> " + std::to_string(c.after));
            }
        }
        if (edit->backup) Log(label + " backed up to " + save::PathText(edit->backup->folder));
        // Has to follow the logging, which still reads names and the backup from edit.
        Refresh();
    } else if (result == SaveEdit::ChangedOnDisk || result == SaveEdit::Unreadable) {
        // The file is no longer the one these changes were based on, so they are dropped and the
        // slot is read again. After the other failures the edits are left in place, and the player
        // can try again.
        edit->edited = edit->loaded;
        Refresh();
    }
    if (result != SaveEdit::Applied && result != SaveEdit::NoChanges)
        Log(label + " not applied (" + std::to_string(int(result)) + "): " + detail);

    switch (result) {
        case SaveEdit::Applied:
            Status(Tr("Changes applied. The slot was backed up first."), 5);
            break;
        case SaveEdit::GameRunning:
            Status(Tr("Close the game before applying changes."), 6);
            break;
        case SaveEdit::BadHp:
            Status(Tr("The current HP cannot be higher than the maximum HP."), 6);
            break;
        case SaveEdit::BadFloor:
            Status(Tr("The chosen floor is not valid and was not saved."), 6);
            break;
        case SaveEdit::Invalid:
            Status(Tr("The changes are not valid and were not saved."), 6);
            break;
        case SaveEdit::Unreadable:
        case SaveEdit::ChangedOnDisk:
            Status(Tr("The save changed on disk since the Save Editor loaded it, so the changes "
                      "were not written. The Save Editor reloaded the save."),
                   10);
            break;
        case SaveEdit::NoRoom:
            Status(Tr("There is not enough free disk space for a backup; the save was not "
                      "changed."),
                   8);
            break;
        case SaveEdit::BackupFailed:
            Status(Tr("Could not create a backup; the save was not changed."), 8);
            break;
        case SaveEdit::WriteFailed:
            Status(Tr("Could not write the save. The slot was backed up first; use Restore "
                      "Backup if the game cannot load it."),
                   10);
            break;
        // A result without its own case, such as NoChanges, shows no message.
        default:
            break;
    }
}

void SaveEditorPage::DiscardChanges() {
    // Works in memory only: the edited copy becomes equal to the loaded one, and the disk is not
    // touched.
    if (edit) edit->edited = edit->loaded;
    Status(Tr("Changes discarded."), 4);
}

void SaveEditorPage::ReloadSave() {
    // A reload would lose unapplied changes, so it is refused while there are any.
    if (Dirty()) return;
    Refresh();
    Status(Tr("Save reloaded."), 3);
}

void SaveEditorPage::PressRestore() {
    if (Dirty() || !SlotWritable()) return;
    // Lists the backups afresh, so the dialog shows what is on disk now and starts with none
    // selected.
    LoadBackups();
    open_restore = true;
}

void SaveEditorPage::SetFloor(int floor) {
    // The control is disabled in these cases too; testing here keeps a stray call from changing a
    // locked floor.
    if (edit && edit->FloorEditable() && Editable()) edit->SetFloor(floor);
}

// Changes the selected member in the edited copy. Each row tests its index and its lock here as
// well, so a locked value holds whatever the control sends.
void SaveEditorPage::SetMemberValue(Row row, int which, int value) {
    if (!edit || !Editable()) return;
    int m = member;
    switch (row) {
        case Row::Attribute:
            if (which < 0 || which > 2) return;
            if (edit->AttributeLock(m, save::Attribute(which)) != Lock::Editable) return;
            edit->SetAttribute(m, save::Attribute(which), value);
            break;
        case Row::CurrentHp:
            if (edit->HpLock(m) != Lock::Editable) return;
            // SetHp takes current and maximum together, so the one that was not changed is passed
            // on from the edited copy, which may already differ from the file.
            edit->SetHp(m, value, edit->edited.MaxHp(m));
            break;
        case Row::MaxHp:
            if (edit->HpLock(m) != Lock::Editable) return;
            edit->SetHp(m, edit->edited.Hp(m), value);
            break;
        case Row::Skill:
            if (which < 0 || which > 9) return;
            if (edit->SkillLock(m, save::Skill(which)) != Lock::Editable) return;
            edit->SetSkill(m, save::Skill(which), value);
            break;
    }
}

// Returns a value only for a real change. With value 5 and range 1 to 10, a wanted 14 gives 10,
// while a wanted 5 gives nothing. A disabled control gives nothing at all.
std::optional<int> SaveEditorPage::NumberInput(int value, save::Range range, bool disabled,
                                               int wanted) {
    int lo = range.min, hi = range.max;
    if (disabled) {
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    int v = std::clamp(wanted, lo, hi);
    if (disabled || v == value) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- conversion, restore, import

void SaveEditorPage::ConvertSelectedSlot() {
    // Tests SlotWritable and not Editable, because a save that still needs converting is not
    // Editable.
    if (Dirty() || slot < 0 || slot >= int(slots.size()) || edition < 0 || !SlotWritable()) return;
    bool refused = false;
    auto lock = HoldLock(&refused);
    if (refused) return;
    auto error = save::ConvertSlot(slots[slot].folder, save::V1_05, BackupFolder(), EditionFolder(),
                                   slots[slot].folder_name);
    if (error) {
        Log(SlotLogLabel() + " conversion to 1.05 failed: " + *error);
        Status(Tr("Could not convert the save. The log has the reason."), 8);
    } else {
        Log(SlotLogLabel() + " converted to 1.05");
        Status(Tr("Save converted to version 1.05. The slot was backed up first."), 5);
    }
    // The lock covers the conversion alone and is let go before the slots are read again. The
    // reload also follows a failure, so the page shows what is on disk.
    lock.reset();
    Refresh();
}

void SaveEditorPage::ChooseBackup(int index) {
    // Damaged backups are refused here, so any index other than -1 stands for a readable one.
    if (index >= 0 && index < int(backups.size()) && backups[index].readable) backup = index;
}

void SaveEditorPage::RestoreSelectedBackup() {
    // Tests proven directly instead of calling SlotWritable, so that a running game gets its own
    // message below and not a silent return.
    if (Dirty() || slot < 0 || slot >= int(slots.size()) || backup < 0 ||
        backup >= int(backups.size()) || edition < 0 || !editions[edition].proven)
        return;
    bool refused = false;
    std::shared_ptr<void> lock;
    if (NotRunning()) lock = HoldLock(&refused);
    // The game is asked about a second time, after the lock was requested, which catches a start
    // in between. A refused lock is treated the same way.
    if (!NotRunning() || refused) {
        Status(Tr("Close the game before restoring a backup."), 6);
        return;
    }
    const save::SlotBackup chosen = backups[backup];
    auto error =
        save::RestoreSlotBackup(chosen, slots[slot].folder, BackupFolder(), EditionFolder(),
                                slots[slot].folder_name, save::ValidGameInfo);
    if (error) {
        Log(SlotLogLabel() + " restore of " + chosen.timestamp + " failed: " + *error);
        Status(Tr("Could not restore the backup. The log has the reason."), 8);
    } else {
        Log(SlotLogLabel() + " restored from " + save::PathText(chosen.folder));
        Status(Tr("Backup restored. The slot was backed up first."), 5);
    }
    lock.reset();
    Refresh();
}

void SaveEditorPage::PressImport() {
    // Only starts the folder choice; the chosen folder comes in through ImportFrom.
    if (Dirty() || !SlotWritable() || !places.browse) return;
    places.browse("Select a SAVEGAME folder or a save slot");
}

void SaveEditorPage::ImportFrom(const fs::path& folder) {
    // The folders above the picked one are the player's own choice of place and may be
    // reached through links; the picked folder and everything in it are not followed.
    fs::path picked = folder.has_filename() ? folder : folder.parent_path();
    // For /disc/SAVEGAME/ the closing slash leaves no file name, so picked becomes /disc/SAVEGAME.
    // The parent is then resolved and the last name put back unresolved, which leaves a link in
    // that place visible as a link.
    import_folder =
        picked.has_parent_path() ? Canonical(picked.parent_path()) / picked.filename() : picked;
    import_slots = save::SlotsInFolder(import_folder);
    import_choice = import_slots.empty() ? -1 : 0;
    // The proposed target is the slot with the same number as the first one found. A folder
    // without a slot number falls back to 0.
    import_target = !import_slots.empty() && import_slots[0].index >= 1 ? import_slots[0].index : 0;
    open_import = true;
}

void SaveEditorPage::ChooseImport(int index) {
    if (index < 0 || index >= int(import_slots.size())) return;
    import_choice = index;
    // A numbered source moves the target to the same number, replacing an earlier choice. An
    // unnumbered one leaves the target alone.
    if (import_slots[index].index >= 0) import_target = import_slots[index].index;
}

void SaveEditorPage::ChooseImportTarget(int number) {
    if (number >= 0 && number < 20) import_target = number;
}

void SaveEditorPage::ImportSelected() {
    if (Dirty() || edition < 0 || edition >= int(editions.size()) || import_choice < 0 ||
        import_choice >= int(import_slots.size()))
        return;
    bool refused = false;
    std::shared_ptr<void> lock;
    // The lock is requested only when the slot could be written, and SlotWritable is asked again
    // afterwards in case the game started meanwhile.
    if (SlotWritable()) lock = HoldLock(&refused);
    if (!SlotWritable() || refused) {
        Status(Tr("Close the game before importing a save."), 6);
        return;
    }
    const Edition& e = editions[edition];
    std::string name = save::SlotFolderName(import_target);
    fs::path target = save::SlotRoot(e.saves) / name;
    // If the slot is already listed, its own folder is used instead of the path built from the
    // number.
    for (const auto& s : slots)
        if (s.index == import_target) target = s.folder;
    std::string label = e.id + "/" + name;
    fs::path source = import_slots[import_choice].folder;
    std::error_code ec;
    // Stops a slot from being imported onto itself, even when the two paths are spelled
    // differently. An error, for instance from a target that does not exist yet, counts as a
    // different folder.
    if (fs::equivalent(source, target, ec) && !ec) {
        Status(Tr("That save is already this slot."), 6);
        return;
    }
    // Inspection comes first and reports a bad source; only an inspection that succeeded is handed
    // to CommitSlot, together with the target and its backup folder.
    save::SlotImport inspection = save::InspectSlot(source, save::V1_05);
    std::optional<std::string> error;
    if (!inspection.ok) {
        error = inspection.error;
    } else {
        std::string folder_name = save::EditionFolderName(e.id);
        error = save::CommitSlot(
            inspection, target,
            save::BackupFolderFor(Canonical(places.backup_root), folder_name, name), folder_name,
            name, "import");
    }
    lock.reset();
    if (error) {
        Log(label + " import from " + save::PathText(source) + " failed: " + *error);
        Status(Tr("Could not import the save. The log has the reason."), 8);
        // The selection is left as it was after a failure; only a successful import moves to the
        // target slot.
        return;
    }
    Log(label + " imported from " + save::PathText(source) + " (version " +
        save::RevisionName(inspection.revision) + ", " + std::to_string(inspection.converted) +
        " files converted)");
    Status(Tr("Save imported. The slot it replaced was backed up first."), 5);
    // Loads the slots again and selects the imported one by its number.
    ShowSlot(import_target);
}

// ---------------------------------------------------------------- views

std::string SaveEditorPage::LockHelp(Lock lock, bool current_hp_row) const {
    // Editable rows need no explanation except Current HP, whose limits depend on another row.
    if (lock == Lock::Editable) return current_hp_row ? kHpHelp : "";
    // The bounds test protects the table from a Lock value beyond its six entries.
    const char* text = lock >= 0 && lock < 6 ? kLockHelp[lock] : nullptr;
    return text ? text : "";
}

// Turns the reason stored in a backup into words; ImportSelected, for one, passes "import". An
// unknown reason still gets the general label.
std::string SaveEditorPage::BackupLabel(const std::string& reason) const {
    if (reason == "edit") return Tr("Before an edit");
    if (reason == "restore") return Tr("Before a restore");
    if (reason == "convert") return Tr("Before a conversion");
    if (reason == "import") return Tr("Before an import");
    return Tr("Backup");
}

// Index 4 gives the label of that slot if it is listed, and otherwise "Slot 5" marked as empty.
std::string SaveEditorPage::TargetLabel(int n) const {
    std::function<std::string(const std::string&)> tr = [this](const std::string& s) {
        return Tr(s);
    };
    for (const auto& s : slots)
        if (s.index == n) return SlotLabel(s, tr);
    return FormatNumber(Tr("Slot %d"), n + 1) + kDot + Tr("empty");
}

// Builds everything the page shows without changing any state. It returns early when a card or the
// prompt stands in for the rest, so fields set later keep their defaults and the drawing code must
// test them.
SaveEditorPage::View SaveEditorPage::BuildView() const {
    std::function<std::string(const std::string&)> tr = [this](const std::string& s) {
        return Tr(s);
    };
    View v;
    v.intro = kIntro;
    bool running = !NotRunning();
    if (running)
        v.running_card =
            Card{"The game is running", "Close Mirebrook to apply changes or restore a backup."};
    // Returning before any edition entry is added is what lets Draw tell this stop card from the
    // one for an edition without saves.
    if (editions.empty()) {
        v.stop_card = Card{"No game imported",
                           "Import the game on the Play page. Its saves appear here after you "
                           "save in the game."};
        return v;
    }
    // Only the prompt is filled in, so no other control can be used until the player has decided.
    if (pending_switch != 0) {
        v.switch_prompt = true;
        v.switch_text = Tr("You have unsaved changes. Apply them, discard them, or cancel.");
        v.switch_apply_enabled = Editable();
        return v;
    }
    bool dirty = Dirty();
    for (int i = 0; i < int(editions.size()); ++i)
        v.edition_entries.push_back({i, Tr(editions[i].label), i == edition, true});
    if (edition >= 0) v.edition_preview = Tr(editions[edition].label);
    for (int i = 0; i < int(slots.size()); ++i)
        v.slot_entries.push_back({i, SlotLabel(slots[i], tr), i == slot, true});
    if (slot >= 0) v.slot_preview = SlotLabel(slots[slot], tr);
    bool editable = Editable();
    if (edit) {
        const GameInfo& loaded = edit->loaded;
        const GameInfo& edited = edit->edited;
        for (int m = 0; m < 4; ++m)
            if (loaded.Present(m))
                v.member_entries.push_back({m, MemberName(loaded, m), m == member});
        v.member_preview = MemberName(loaded, member);
        v.member_help = std::string(save::CharacterName(7)) +
                        " and the companions in the saved party. The party itself is never "
                        "changed.";
        FloorRow floor;
        floor.enabled = edit->FloorEditable() && editable;
        floor.help = edit->FloorEditable() ? kFloorHelp : kFloorLocked;
        floor.preview = FloorLabel(edited.Where().floor, tr);
        // Compares with the file's floor, so choosing the original floor again removes the
        // highlight.
        floor.preview_changed = edited.Where().floor != loaded.Where().floor;
        for (int f : save::SelectableFloors()) {
            // "current" marks the floor stored in the file, while the selected entry is the one
            // chosen in the editor; the two differ until the change is applied.
            std::string mark = f == loaded.Where().floor ? "current"
                               : edit->FloorVisited(f)   ? "visited"
                                                         : "not visited";
            floor.entries.push_back(
                {f, FloorLabel(f, tr) + kDot + Tr(mark), f == edited.Where().floor, true});
        }
        v.floor = std::move(floor);
        v.floor_note = true;
    }
    // Set before the return for an empty slot list, because an edition without saves must still
    // allow an import.
    v.import_enabled = !dirty && SlotWritable() && bool(places.browse);
    if (slots.empty()) {
        v.stop_card = Card{"No saves yet",
                           "Save a game in Mirebrook, or import a save from an original "
                           "installation, then come back to edit it."};
        return v;
    }
    v.actions = true;
    v.unsaved_note = dirty;
    v.apply_enabled = dirty && editable;
    v.discard_enabled = dirty;
    v.reload_enabled = !dirty;
    // Does not ask for a loaded save, so a slot that cannot be opened can still be put back from a
    // backup.
    v.restore_enabled = !dirty && !running && edition >= 0 && editions[edition].proven;
    if (!edit) {
        v.cannot_edit_card = Card{"This save cannot be edited",
                                  "The file is not a save this editor recognizes, so nothing "
                                  "can be changed. Restore Backup is still available."};
        return v;
    }
    const GameInfo& loaded = edit->loaded;
    const GameInfo& edited = edit->edited;
    v.read_only_note = !editions[edition].proven;
    // Such a save also fails Editable, so its numbers are shown disabled while the card offers the
    // conversion.
    if (save::RevisionOf(loaded.bytes()) != save::V1_05) {
        v.revision_card = Card{"Saved by another version of the game", kOtherRevision};
        v.convert_enabled = !dirty && SlotWritable();
    }
    const save::SlotInfo& s = slots[slot];
    std::string party;
    for (int m = 0; m < 4; ++m) {
        if (!loaded.Present(m)) continue;
        if (!party.empty()) party += ", ";
        party += MemberName(loaded, m);
    }
    auto revision = save::RevisionOf(loaded.bytes());
    v.summary = {
        {"Save name", s.save_name.empty() ? "-" : s.save_name},
        {"Slot", FormatNumber(Tr("Slot %d"), s.index + 1) + " (" + s.folder_name + ")"},
        {"Saved", s.modified.empty() ? "-" : s.modified},
        {"Save version", save::RevisionName(revision.value_or(save::V1_3))},
        {"Party", party},
        {"Backups", backups.empty() ? Tr("None") : std::to_string(backups.size())},
    };

    int m = member;
    // Builds one row from the edited value and the loaded one. A row is disabled when the whole
    // save is read-only or when its own lock says so.
    auto number = [&](Row row, int which, std::string id, std::string label, Lock lock, bool hp_row,
                      int value, int loaded_value, save::Range range) {
        NumberRow r;
        r.row = row;
        r.which = which;
        r.id = std::move(id);
        r.label = std::move(label);
        r.help = LockHelp(lock, hp_row);
        r.value = value;
        r.disabled = !editable || lock != Lock::Editable;
        // A disabled row widens its range to hold the saved value: 12 in a range of 1 to 10 gives
        // 1 to 12, so the number is shown as it is.
        r.range = r.disabled ? save::Range{std::min(range.min, value), std::max(range.max, value)}
                             : range;
        r.changed = value != loaded_value;
        return r;
    };
    for (int a = 0; a < 3; ++a) {
        auto at = save::Attribute(a);
        v.attributes.push_back(number(Row::Attribute, a, save::AttributeName(at),
                                      save::AttributeName(at), edit->AttributeLock(m, at), false,
                                      edited.AttributeLevel(m, at), loaded.AttributeLevel(m, at),
                                      {1, 10}));
    }
    Lock hp_lock = edit->HpLock(m);
    // The upper limit is the edited maximum, not the saved one, so raising Max HP from 40 to 60
    // allows a current HP of 60 at once. The floor of 1 keeps the range valid when the maximum is
    // 0.
    v.hp.push_back(number(Row::CurrentHp, 0, "hp", "Current HP", hp_lock, true, edited.Hp(m),
                          loaded.Hp(m), {1, std::max(edited.MaxHp(m), 1)}));
    v.hp.push_back(number(Row::MaxHp, 0, "max_hp", "Max HP", hp_lock, false, edited.MaxHp(m),
                          loaded.MaxHp(m), {1, 999}));
    // The loop follows the display order, but which keeps the skill's own number, and that is what
    // SetMemberValue expects.
    for (int sk : save::kSkillDisplayOrder) {
        auto s_ = save::Skill(sk);
        v.skills.push_back(number(Row::Skill, sk, save::SkillName(s_), save::SkillName(s_),
                                  edit->SkillLock(m, s_), false, edited.SkillLevel(m, s_),
                                  loaded.SkillLevel(m, s_), {0, 5}));
    }
    return v;
}

// Lists the changes as lines of text for the confirmation. A floor change names both floors and
// also sets floor_notice, which brings up the story warning.
SaveEditorPage::ApplyView SaveEditorPage::BuildApplyView() const {
    ApplyView v;
    if (!edit) return v;
    std::function<std::string(const std::string&)> tr = [this](const std::string& s) {
        return Tr(s);
    };
    const std::string arrow = " \u2192 ";
    for (const auto& c : edit->Changes()) {
        if (c.kind == int(save::ChangeKind::Floor)) {
            v.floor_notice = true;
            v.changes.push_back(Tr("Floor") + ": " + FloorLabel(c.before, tr) + arrow +
                                FloorLabel(c.after, tr));
            continue;
        }
        std::string what;
        switch (save::ChangeKind(c.kind)) {
            case save::ChangeKind::Attribute:
                what = Tr(save::AttributeName(save::Attribute(c.which)));
                break;
            case save::ChangeKind::Skill:
                what = Tr(save::SkillName(save::Skill(c.which)));
                break;
            case save::ChangeKind::Hp:
                what = Tr("Current HP");
                break;
            default:
                what = Tr("Max HP");
                break;
        }
        v.changes.push_back(MemberName(edit->loaded, c.member) + kDot + what + ": " +
                            std::to_string(c.before) + arrow + std::to_string(c.after));
    }
    return v;
}

// Entry ids are positions in backups, as ChooseBackup expects. A damaged backup stays in the list
// but disabled, and is named by its folder, since its record cannot be relied on for a date.
SaveEditorPage::RestoreView SaveEditorPage::BuildRestoreView() const {
    RestoreView v;
    for (int i = 0; i < int(backups.size()); ++i) {
        const auto& b = backups[i];
        if (b.readable)
            v.entries.push_back({i, b.when() + kDot + BackupLabel(b.reason), i == backup, true});
        else
            v.entries.push_back({i,
                                 save::PathText(b.folder.filename()) + kDot + Tr("Damaged backup"),
                                 false, false});
    }
    v.restore_enabled = backup != -1;
    return v;
}

SaveEditorPage::ImportView SaveEditorPage::BuildImportView() const {
    std::function<std::string(const std::string&)> tr = [this](const std::string& s) {
        return Tr(s);
    };
    ImportView v;
    v.folder = save::PathText(import_folder);
    for (int i = 0; i < int(import_slots.size()); ++i) {
        const auto& s = import_slots[i];
        // A folder without a slot number is shown by its save name, or by a dash if it has none.
        std::string text = s.index >= 0          ? SlotLabel(s, tr)
                           : s.save_name.empty() ? "-"
                                                 : s.save_name;
        if (!s.modified.empty()) text += kDot + s.modified;
        v.found.push_back({i, text, i == import_choice, true});
    }
    v.target_preview = TargetLabel(import_target);
    // Offers all 20 slots, the empty ones included, so a save can be imported into a slot not used
    // before.
    for (int n = 0; n < 20; ++n) v.targets.push_back({n, TargetLabel(n), n == import_target, true});
    v.import_enabled = import_choice != -1;
    return v;
}

}  // namespace mb

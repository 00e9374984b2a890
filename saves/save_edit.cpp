/*
 * Holds two copies of a slot's game info: loaded, as read from disk, and edited, which the setters
 * change. Permissions are judged from loaded, so an edit cannot unlock or lock another field, and
 * the change list is the difference between the two. Apply checks edited again, backs the slot up,
 * writes the file, and then makes both copies equal to what was read back. The setters clamp or
 * ignore unsuitable values without reporting it, so callers ask the lock methods first.
 */
#include "saves/save_edit.h"

#include <sys/stat.h>

#include <algorithm>

#include "saves/floors.h"
#include "saves/platform_seam.h"
#include "saves/replace.h"
#include "saves/slot_files.h"
#include "saves/slots.h"
#include "saves/tokens.h"

namespace mb::save {
namespace fs = std::filesystem;

std::optional<SaveEdit> SaveEdit::Open(SlotRef ref, std::string* error) {
    Bytes bytes;
    if (!ReadFileBytes(GameInfoPath(ref.folder), bytes, kMaxSaveSize)) {
        if (error) *error = "the save could not be read";
        return std::nullopt;
    }
    auto info = GameInfo::Parse(std::move(bytes), error);
    if (!info) return std::nullopt;
    return SaveEdit(std::move(ref), std::move(*info));
}

// Indexes the slot's level files by lower-case stem, the key FloorVisited and Entrance look up. If
// two names differ only in case, emplace keeps the first one met. A folder that cannot be listed
// leaves the map empty.
SaveEdit::SaveEdit(SlotRef r, GameInfo info) : ref(std::move(r)), loaded(info), edited(info) {
    std::error_code ec;
    fs::directory_iterator it(ref.folder, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (LowerAscii(PathText(it->path().extension())) != ".sav") continue;
        // A level file reached through a link is not the slot's own and is not trusted.
        std::error_code e2;
        if (it->symlink_status(e2).type() != fs::file_type::regular || e2) continue;
        floor_files.emplace(LowerAscii(PathText(it->path().stem())), it->path());
    }
}

Lock SaveEdit::HpLock(int m) const {
    return loaded.HpLock(m);
}

// A member who is absent or has no HP is locked as a whole. Health also takes on the HP lock,
// because changing it changes HP as well.
Lock SaveEdit::AttributeLock(int m, Attribute a) const {
    Lock hp = HpLock(m);
    if (hp == NoHp || hp == Absent) return hp;
    Lock lock = loaded.AttributeLock(m, a);
    if (a == Health && lock == Editable) return hp;
    return lock;
}

Lock SaveEdit::SkillLock(int m, Skill s) const {
    Lock hp = HpLock(m);
    if (hp == NoHp || hp == Absent) return hp;
    return loaded.SkillLock(m, s);
}

void SaveEdit::SetAttribute(int m, Attribute a, int level) {
    Lock hp = HpLock(m);
    if (hp == NoHp || hp == Absent || loaded.AttributeLock(m, a) != Editable) return;
    if (a == Health && hp != Editable) return;
    level = std::clamp(level, 1, 10);
    // Measured from the edited level, so successive steps add up: going from 4 to 5 and then to 6
    // gives 1 twice, the same as going to 6 at once.
    int d = level - edited.AttributeLevel(m, a);
    if (d == 0) return;
    // Returning to the loaded level takes the attribute over from loaded instead of writing it
    // anew from the level number.
    if (level == loaded.AttributeLevel(m, a))
        edited.CopyAttribute(m, a, loaded);
    else
        edited.WriteAttribute(m, a, level);
    // Each Health level moves both current and maximum HP by 20. From level 4 to 6 with 150 of 200
    // HP, d is 2 and the result is 190 of 240. From 4 to 1 with 50 of 200, it is 140 maximum and 1
    // current, since 50 - 60 is raised to 1.
    if (a == Health) {
        int max_hp = std::clamp(edited.MaxHp(m) + 20 * d, 1, 999);
        int hp_now = std::min(std::max(edited.Hp(m) + 20 * d, 1), max_hp);
        edited.WriteHp(m, hp_now, max_hp);
    }
}

void SaveEdit::SetSkill(int m, Skill s, int level) {
    Lock hp = HpLock(m);
    if (hp == NoHp || hp == Absent || loaded.SkillLock(m, s) != Editable) return;
    level = std::clamp(level, 0, 5);
    if (level == edited.SkillLevel(m, s)) return;
    if (level == loaded.SkillLevel(m, s))
        edited.CopySkill(m, s, loaded);
    else
        edited.WriteSkill(m, s, level);
    // Runs after either branch, so the values that go with the skill are also updated when it
    // returns to its loaded level.
    edited.UpdateCompanionValues(m);
}

void SaveEdit::SetHp(int m, int hp, int max_hp) {
    if (HpLock(m) != Editable) return;
    // The maximum is settled first because it bounds the current value: 500 of 300 becomes 300 of
    // 300, and 0 of 300 becomes 1 of 300.
    int top = std::clamp(max_hp, 1, 999);
    int now = std::min(std::max(hp, 1), top);
    edited.WriteHp(m, now, top);
}

bool SaveEdit::FloorEditable() const {
    return FloorFile(loaded.Where().floor) != nullptr;
}

bool SaveEdit::FloorVisited(int floor) const {
    const char* file = FloorFile(floor);
    if (!file) return false;
    // The floor the party stands on counts as visited even when the slot has no level file for it.
    if (floor == loaded.Where().floor) return true;
    return floor_files.count(file) != 0;
}

std::optional<Location> SaveEdit::Entrance(int floor) const {
    const char* file = FloorFile(floor);
    if (!file) return std::nullopt;
    auto it = floor_files.find(file);
    // Without a readable level file, FloorEntrance is asked with no level data; otherwise it gets
    // the file's bytes.
    if (it == floor_files.end()) return FloorEntrance(floor, nullptr);
    Bytes bytes;
    if (!ReadFileBytes(it->second, bytes, kMaxSaveSize)) return FloorEntrance(floor, nullptr);
    return FloorEntrance(floor, &bytes);
}

bool SaveEdit::SetFloor(int floor) {
    if (!FloorEditable()) return false;
    // Choosing the loaded floor restores the exact loaded position, not the floor's entrance, and
    // so undoes an earlier move.
    if (floor == loaded.Where().floor) {
        edited.WriteLocation(loaded.Where());
        return true;
    }
    auto entrance = Entrance(floor);
    if (!entrance) return false;
    edited.WriteLocation(*entrance);
    return true;
}

std::vector<Change> SaveEdit::Changes() const {
    std::vector<Change> out;
    int lf = loaded.Where().floor, ef = edited.Where().floor;
    if (lf != ef) out.push_back({0, int(ChangeKind::Floor), 0, lf, ef});
    for (int m = 0; m < 4; ++m) {
        // Presence is taken from loaded, so a member missing there adds no changes.
        if (!loaded.Present(m)) continue;
        for (int a = 0; a < 3; ++a) {
            int b = loaded.AttributeLevel(m, Attribute(a)),
                e = edited.AttributeLevel(m, Attribute(a));
            if (b != e) out.push_back({m, int(ChangeKind::Attribute), a, b, e});
        }
        if (loaded.Hp(m) != edited.Hp(m))
            out.push_back({m, int(ChangeKind::Hp), 0, loaded.Hp(m), edited.Hp(m)});
        if (loaded.MaxHp(m) != edited.MaxHp(m))
            out.push_back({m, int(ChangeKind::MaxHp), 0, loaded.MaxHp(m), edited.MaxHp(m)});
        for (int s : kSkillDisplayOrder) {
            int b = loaded.SkillLevel(m, Skill(s)), e = edited.SkillLevel(m, Skill(s));
            if (b != e) out.push_back({m, int(ChangeKind::Skill), s, b, e});
        }
    }
    return out;
}

// The checks that need no writing come first, then the backup, then the write. Both copies stay
// untouched until the end, so after a failure the pending edits are still there to try again.
SaveEdit::Result SaveEdit::Apply(const Checks& checks) {
    error.clear();
    backup.reset();
    if (edited.bytes() == loaded.bytes()) return NoChanges;
    if (checks.game_running && checks.game_running()) return GameRunning;
    // Held until Apply returns: a game session cannot start while the slot is written.
    std::shared_ptr<void> game_lock;
    if (checks.hold_game_lock) {
        game_lock = checks.hold_game_lock();
        if (!game_lock) return GameRunning;
    }
    for (int m = 0; m < 4; ++m) {
        // HP values that were not edited are skipped, so unusual numbers already in the save do
        // not block other edits.
        if (loaded.Hp(m) == edited.Hp(m) && loaded.MaxHp(m) == edited.MaxHp(m)) continue;
        if (edited.Hp(m) < 1 || edited.Hp(m) > edited.MaxHp(m) || edited.MaxHp(m) > 999)
            return BadHp;
    }
    if (!(edited.Where() == loaded.Where())) {
        // The entrance is worked out again, and the edited position has to equal it exactly.
        auto entrance =
            FloorFile(loaded.Where().floor) ? Entrance(edited.Where().floor) : std::nullopt;
        if (!entrance || !(*entrance == edited.Where())) {
            error = "the floor is not one the game can be moved to";
            return BadFloor;
        }
    }
    if (!ValidGameInfo(edited.bytes(), &error)) return Invalid;
    const Bytes& a = loaded.bytes();
    const Bytes& b = edited.bytes();
    if (a.size() != b.size()) return Invalid;
    // Compares byte by byte, so a write that strayed outside the editable fields is caught before
    // it reaches the disk.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !GameInfo::EditableByte(i)) {
            error = "an edit reached outside the fields the editor writes";
            return Invalid;
        }
    }
    fs::path path = GameInfoPath(ref.folder);
    Bytes on_disk;
    if (!ReadFileBytes(path, on_disk, kMaxSaveSize)) return Unreadable;
    // If the file has changed since it was loaded, writing would throw away the newer save, so the
    // edit is refused.
    if (on_disk != a) return ChangedOnDisk;
    if (checks.has_room) {
        // The backup needs room for the whole slot, and the slot folder for twice the new file: a
        // file of 40,000 bytes asks for 80,000.
        if (!checks.has_room(ref.backup_folder, SlotBytes(ref.folder)) ||
            !checks.has_room(ref.folder, 2 * static_cast<std::uint64_t>(b.size())))
            return NoRoom;
    }
    backup = CreateSlotBackup(ref.backup_folder, ref.folder, ref.edition, ref.slot, "edit", &error);
    if (!backup) return BackupFailed;
    // Making the backup takes time, so the game and the file are checked again just before the
    // write.
    if (checks.game_running && checks.game_running()) return GameRunning;
    if (!ReadFileBytes(path, on_disk, kMaxSaveSize)) return Unreadable;
    if (on_disk != a) return ChangedOnDisk;
    if (auto why = WriteFileAtomically(path, b, ValidGameInfo)) {
        error = *why;
        return WriteFailed;
    }
    Bytes back;
    std::optional<GameInfo> parsed;
    if (ReadFileBytes(path, back, kMaxSaveSize)) parsed = GameInfo::Parse(back, nullptr);
    if (!parsed || back != b) {
        error = "the written save did not read back identically";
        return WriteFailed;
    }
    // Copied before parsed is moved from. With both sides equal, Dirty is false and later edits
    // are measured from the written save.
    loaded = *parsed;
    edited = std::move(*parsed);
    return Applied;
}

}  // namespace mb::save

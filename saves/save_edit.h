// One opened save slot with pending edits: what may be edited, the clamped edits with their
// dependent fields, the change list, and the checked apply that backs the slot up and then
// replaces gameinfo.sav atomically.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saves/backup.h"
#include "saves/game_info.h"

namespace mb::save {

struct SlotRef {
    std::string edition;
    std::string slot;
    std::filesystem::path folder;
    std::filesystem::path backup_folder;
};

struct Range {
    int min = 0;
    int max = 0;
};

enum class ChangeKind : int { Attribute = 0, Skill = 1, Hp = 2, MaxHp = 3, Floor = 4 };

struct Change {
    int member = 0;
    int kind = 0;
    int which = 0;
    int before = 0;
    int after = 0;
    bool operator==(const Change&) const = default;
};

class SaveEdit {
   public:
    enum Result : int {
        Applied = 0,
        NoChanges = 1,
        GameRunning = 2,
        BadHp = 3,
        BadFloor = 4,
        Invalid = 5,
        Unreadable = 6,
        ChangedOnDisk = 7,
        NoRoom = 8,
        BackupFailed = 9,
        WriteFailed = 10
    };

    struct Checks {
        std::function<bool()> game_running;
        std::function<bool(const std::filesystem::path&, std::uint64_t)> has_room;
        // Takes the single-session game lock and keeps it while the holder lives, so that no
        // game session can start while the slot is being written. A null holder means a game
        // holds the lock. When empty, only game_running is asked.
        std::function<std::shared_ptr<void>()> hold_game_lock;
    };

    static std::optional<SaveEdit> Open(SlotRef ref, std::string* error);
    SaveEdit(SlotRef ref, GameInfo info);

    Lock HpLock(int m) const;
    Lock AttributeLock(int m, Attribute a) const;
    Lock SkillLock(int m, Skill s) const;

    void SetAttribute(int m, Attribute a, int level);
    void SetSkill(int m, Skill s, int level);
    void SetHp(int m, int hp, int max_hp);

    bool FloorEditable() const;
    bool FloorVisited(int floor) const;
    std::optional<Location> Entrance(int floor) const;
    bool SetFloor(int floor);

    std::vector<Change> Changes() const;
    Result Apply(const Checks& checks);

    bool Dirty() const { return edited.bytes() != loaded.bytes(); }

    SlotRef ref;
    GameInfo loaded;
    GameInfo edited;
    std::string error;
    std::optional<SlotBackup> backup;
    std::map<std::string, std::filesystem::path> floor_files;
};

}  // namespace mb::save

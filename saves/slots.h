// Save slots on disk: the game's savegame folder with its slot folders game00..game19, names
// matched without regard to ASCII case, listing, inspection, conversion and commit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saves/game_info.h"
#include "saves/slot_files.h"

namespace mb::save {

inline constexpr std::uint64_t kSaveNameLimit = 1024 * 1024;

struct SlotInfo {
    int index = -1;
    std::string folder_name;
    std::filesystem::path folder;
    std::string save_name;
    std::string modified;
};

struct SlotImport {
    bool ok = false;
    std::string error;
    SaveRevision revision = V1_05;
    SaveRevision target = V1_05;
    int converted = 0;
    std::string save_name;
    std::vector<SlotFile> files;
};

// A file is a save file when its lower-cased name is at least 5 characters and ends in ".sav".
bool IsSaveFileName(std::string_view name);

std::filesystem::path SlotRoot(const std::filesystem::path& saves_root);
std::string SlotFolderName(int i);
std::filesystem::path GameInfoPath(const std::filesystem::path& folder);
std::filesystem::path FileNoCase(const std::filesystem::path& folder, std::string_view name);
std::string ReadSaveName(const std::filesystem::path& folder);
std::string FileTimeText(const std::filesystem::path& path);
std::vector<SlotInfo> ListSlots(const std::filesystem::path& saves_root);
std::vector<SlotInfo> ListSlotsIn(const std::filesystem::path& slot_root);
std::vector<SlotInfo> SlotsInFolder(const std::filesystem::path& folder);
SlotImport InspectSlot(const std::filesystem::path& folder, SaveRevision target);
std::optional<std::string> CommitSlot(const SlotImport& import,
                                      const std::filesystem::path& slot_folder,
                                      const std::filesystem::path& backups_folder,
                                      std::string_view edition, std::string_view slot,
                                      std::string_view reason);
std::optional<std::string> ConvertSlot(const std::filesystem::path& slot_folder,
                                       SaveRevision target,
                                       const std::filesystem::path& backups_folder,
                                       std::string_view edition, std::string_view slot);

}  // namespace mb::save

// Replacing save files: one file through a synced, verified temporary copy and a rename; a
// whole slot through a staging folder and folder renames after a backup; and restoring a
// backup through the same slot replacement.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saves/backup.h"
#include "saves/slot_files.h"

namespace mb::save {

// Answers whether the bytes of a gameinfo.sav are an acceptable save, with the reason when not.
using SaveValidator = std::function<bool(const Bytes&, std::string*)>;

inline constexpr const char* kStagingPrefix = ".restore-";
inline constexpr const char* kSetAsidePrefix = ".replaced-";

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path,
                                               const Bytes& bytes, const SaveValidator& validator);
std::optional<std::string> ReplaceSlotFiles(const std::vector<SlotFile>& files,
                                            const std::filesystem::path& slot_folder,
                                            const std::filesystem::path& backups_folder,
                                            std::string_view edition, std::string_view slot,
                                            std::string_view reason);
std::optional<std::string> RestoreSlotBackup(const SlotBackup& backup,
                                             const std::filesystem::path& slot_folder,
                                             const std::filesystem::path& backups_folder,
                                             std::string_view edition, std::string_view slot,
                                             const SaveValidator& validator);

// Puts back a slot folder that an interrupted replacement left missing: when the slot folder
// is absent and the per-slot backups folder holds a set-aside folder together with the staging
// folder of the same stamp (the replacement stopped between its two renames), the set-aside
// folder (the slot's complete old contents) is renamed back and the staging folder removed.
// True when a slot was put back.
bool RecoverInterruptedReplacement(const std::filesystem::path& slot_folder,
                                   const std::filesystem::path& backups_folder);

// Everything a stopped save operation can leave behind, put right for one slot: the slot
// folder put back as above, a temporary copy beside gameinfo.sav removed, and backups that
// were never finished (folders still named ".partial-") removed. Only names the save module
// writes are touched. True when the slot folder was put back.
bool RecoverSlot(const std::filesystem::path& slot_folder,
                 const std::filesystem::path& backups_folder);

}  // namespace mb::save

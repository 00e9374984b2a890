// Backups of save slots: a folder per backup, named by its stamp, holding copies of all the
// slot's files and backup.meta, which records when, why and of which slot it was made and the
// size and SHA-256 of every file. A backup is complete and verified or it does not exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::save {

inline constexpr const char* kBackupMetaFile = "backup.meta";
inline constexpr const char* kMetaHeader = "mirebrook-slot-backup=1";
inline constexpr std::uint64_t kMaxMetaBytes = 65536;
// Prefix of a backup folder while it is being written.
inline constexpr const char* kPartialBackupPrefix = ".partial-";

struct BackupFile {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
};

struct SlotBackup {
    std::filesystem::path folder;
    std::string timestamp;
    std::string edition;
    std::string slot;
    std::string reason;
    std::string original_path;
    std::vector<BackupFile> files;
    bool readable = false;

    // "YYYY-MM-DD HH:MM:SS" of the stamp; empty when the timestamp is not a stamp.
    std::string when() const;
};

std::filesystem::path BackupFolderFor(const std::filesystem::path& root, std::string_view edition,
                                      std::string_view slot);
std::optional<SlotBackup> CreateSlotBackup(const std::filesystem::path& backups_folder,
                                           const std::filesystem::path& slot_folder,
                                           std::string_view edition, std::string_view slot,
                                           std::string_view reason, std::string* error);
std::optional<std::string> VerifySlotBackup(const SlotBackup& backup);
std::vector<SlotBackup> ListSlotBackups(const std::filesystem::path& folder);
bool BackupBelongsTo(const SlotBackup& backup, std::string_view edition, std::string_view slot);

// The text of backup.meta for a backup, and the reading of one.
std::string MetaText(const SlotBackup& backup);
SlotBackup ReadBackup(const std::filesystem::path& folder);
// Parses the text of a backup.meta into a backup whose folder is already set.
void ParseMeta(std::string_view text, SlotBackup& backup);

// original_path is written escaped (backslash, line ends and other control bytes), so that a
// path can never add lines to the file; reading undoes it.
std::string EscapeMetaValue(std::string_view text);
std::string UnescapeMetaValue(std::string_view text);

}  // namespace mb::save

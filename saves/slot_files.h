// Whole-file reading and writing of save slots: every file is read completely or not at all,
// and every write is complete, synced and read back before it counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mb::save {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kMaxSlotFiles = 256;
inline constexpr std::uint64_t kMaxSlotFileBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kReserveBytes = 16ull * 1024 * 1024;

// One file of a slot in memory.
struct SlotFile {
    std::string name;
    Bytes bytes;
    bool operator==(const SlotFile&) const = default;
};

// True when the path itself is a symbolic link; false on any error.
bool IsLink(const std::filesystem::path& path);
// Reads a whole regular file of at most limit bytes; refuses links anywhere on the path.
bool ReadFileBytes(const std::filesystem::path& path, Bytes& bytes, std::uint64_t limit);
// The same for an entry of an open folder.
bool ReadFileBytesAt(int dir, const std::string& name, Bytes& bytes, std::uint64_t limit);

// Reads every file of a slot folder, sorted by name; fails on anything that is not a plain
// regular file.
std::optional<std::vector<SlotFile>> ReadSlotFiles(const std::filesystem::path& folder,
                                                   std::string* error);
std::optional<std::vector<SlotFile>> ReadSlot(const std::filesystem::path& folder,
                                              std::string* error);
std::vector<std::string> NamesOf(const std::vector<SlotFile>& files);

// Creates a new file (never an existing one), writes it completely and syncs it.
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
bool WriteBytesAt(int dir, const std::string& name, const Bytes& bytes);
bool WriteText(const std::filesystem::path& path, const std::string& text);
// Writes each file into the folder and reads it back; then syncs the folder.
bool CopyChecked(const std::vector<SlotFile>& files, const std::filesystem::path& folder);

// True when the file system holding path (or its nearest existing parent) has needed bytes
// available and keeps at least 16 MiB free after them.
bool HasRoomFor(const std::filesystem::path& path, std::uint64_t needed);
// Total size of the regular files directly inside the folder (links counted by target).
std::uint64_t SlotBytes(const std::filesystem::path& folder);

}  // namespace mb::save

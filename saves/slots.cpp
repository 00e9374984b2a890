#include "saves/slots.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "saves/platform_seam.h"
#include "saves/replace.h"
#include "saves/tokens.h"

namespace mb::save {
namespace fs = std::filesystem;

namespace {

bool IsFolderNoLink(const fs::path& p) {
    std::error_code ec;
    auto s = fs::symlink_status(p, ec);
    return !ec && s.type() == fs::file_type::directory;
}

bool IsRegularNoLink(const fs::path& p) {
    std::error_code ec;
    auto s = fs::symlink_status(p, ec);
    return !ec && s.type() == fs::file_type::regular;
}

}  // namespace

bool IsSaveFileName(std::string_view name) {
    std::string lower = LowerAscii(name);
    return lower.size() >= 5 && lower.compare(lower.size() - 4, 4, ".sav") == 0;
}

fs::path SlotRoot(const fs::path& saves_root) {
    return saves_root / "savegame";
}

std::string SlotFolderName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "game%02d", i);
    return buf;
}

fs::path FileNoCase(const fs::path& folder, std::string_view name) {
    std::string want = LowerAscii(name);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec) {
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            if (LowerAscii(PathText(it->path().filename())) == want) return it->path();
        }
    }
    return folder / fs::path(std::string(name));
}

fs::path GameInfoPath(const fs::path& folder) {
    return FileNoCase(folder, kGameInfoFile);
}

std::string ReadSaveName(const fs::path& folder) {
    Bytes bytes;
    if (!ReadFileBytes(FileNoCase(folder, kSaveNameFile), bytes, kSaveNameLimit)) return {};
    std::string name;
    for (std::size_t i = 0; i < bytes.size() && i < 256 && bytes[i] != 0; ++i) {
        std::uint8_t c = bytes[i];
        name.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string FileTimeText(const fs::path& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec) return {};
    auto sys_time = std::chrono::file_clock::to_sys(t);
    std::time_t tt = std::chrono::system_clock::to_time_t(sys_time);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return {};
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) == 0) return {};
    return buf;
}

std::vector<SlotInfo> ListSlotsIn(const fs::path& slot_root) {
    std::vector<SlotInfo> out;
    if (!IsFolderNoLink(slot_root)) return out;
    for (int i = 0; i < 20; ++i) {
        fs::path f = FileNoCase(slot_root, SlotFolderName(i));
        if (!IsFolderNoLink(f)) continue;
        fs::path g = FileNoCase(f, kGameInfoFile);
        if (!IsRegularNoLink(g)) continue;
        out.push_back({i, SlotFolderName(i), f, ReadSaveName(f), FileTimeText(g)});
    }
    return out;
}

std::vector<SlotInfo> ListSlots(const fs::path& saves_root) {
    return ListSlotsIn(SlotRoot(saves_root));
}

std::vector<SlotInfo> SlotsInFolder(const fs::path& folder) {
    fs::path g = FileNoCase(folder, kGameInfoFile);
    if (!IsLink(folder) && IsRegularNoLink(g)) {
        SlotInfo info{-1, "", folder, ReadSaveName(folder), FileTimeText(g)};
        fs::path named = folder.has_filename() ? folder : folder.parent_path();
        std::string own = LowerAscii(PathText(named.filename()));
        for (int i = 0; i < 20; ++i) {
            if (own == SlotFolderName(i)) {
                info.index = i;
                info.folder_name = own;
                break;
            }
        }
        return {info};
    }
    auto slots = ListSlotsIn(folder);
    if (slots.empty()) slots = ListSlotsIn(FileNoCase(folder, "savegame"));
    return slots;
}

SlotImport InspectSlot(const fs::path& folder, SaveRevision target) {
    SlotImport out;
    out.target = target;
    std::string error;
    auto files = ReadSlotFiles(folder, &error);
    if (!files) {
        out.error = error;
        return out;
    }
    if (files->empty()) {
        out.error = "the slot has no gameinfo.sav";
        return out;
    }
    for (auto& f : *files) f.name = LowerAscii(f.name);
    std::set<std::string> seen;
    for (const auto& f : *files) {
        if (!seen.insert(f.name).second) {
            out.error = "the slot holds two files named " + f.name;
            return out;
        }
    }
    std::optional<SaveRevision> found;
    const SlotFile* game_info = nullptr;
    int converted = 0;
    for (auto& f : *files) {
        if (IsSaveFileName(f.name)) {
            auto r = RevisionOf(f.bytes);
            if (!r) {
                out.error = f.name + " is not a save of a known version";
                return out;
            }
            if (found && *found != *r) {
                out.error = "the slot mixes saves of two versions";
                return out;
            }
            found = r;
            if (*r != target) {
                SetRevision(&f.bytes, target);
                ++converted;
            }
        }
        if (f.name == kGameInfoFile) game_info = &f;
    }
    if (!game_info) {
        out.error = "the slot has no gameinfo.sav";
        return out;
    }
    if (!GameInfo::Parse(game_info->bytes, &out.error)) return out;
    out.error.clear();
    out.revision = *found;
    out.converted = converted;
    out.save_name = ReadSaveName(folder);
    out.files = std::move(*files);
    out.ok = true;
    return out;
}

std::optional<std::string> CommitSlot(const SlotImport& import, const fs::path& slot_folder,
                                      const fs::path& backups_folder, std::string_view edition,
                                      std::string_view slot, std::string_view reason) {
    if (!import.ok) return std::string("the save was not read successfully");
    std::uint64_t total = 0;
    for (const auto& f : import.files) {
        total += f.bytes.size();
        if (LowerAscii(f.name) == kGameInfoFile && !GameInfo::Parse(f.bytes, nullptr))
            return std::string("the save is not valid");
        if (IsSaveFileName(f.name)) {
            auto r = RevisionOf(f.bytes);
            if (!r || *r != import.target)
                return std::string("the save is not of the version asked for");
        }
    }
    if (!HasRoomFor(backups_folder, SlotBytes(slot_folder) + total))
        return std::string("there is not enough free disk space");
    return ReplaceSlotFiles(import.files, slot_folder, backups_folder, edition, slot, reason);
}

std::optional<std::string> ConvertSlot(const fs::path& slot_folder, SaveRevision target,
                                       const fs::path& backups_folder, std::string_view edition,
                                       std::string_view slot) {
    SlotImport import = InspectSlot(slot_folder, target);
    if (!import.ok) return import.error;
    if (import.converted == 0) return std::nullopt;
    return CommitSlot(import, slot_folder, backups_folder, edition, slot, "convert");
}

}  // namespace mb::save

// Redirects the game's own writable files (CONFIG, save slots, session files, start-up scratch
// files, the translated voices index) from the prepared game folder into the user's folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace mb {

struct SaveRoots {
    std::filesystem::path game;
    std::filesystem::path config;
    std::filesystem::path saves;
    std::filesystem::path session;
    std::string voices_index;
};

enum class GameFileKind : int32_t { Other = 0, Config = 1, SaveSlot = 2, SessionFile = 3 };

enum class PathOp : int32_t {
    Read = 0,
    Modify = 1,
    Create = 2,
    MakeDirectory = 3,
    Delete = 4,
    Find = 5,
    RenameSource = 6,
};

// True: use `mapped` instead of `path`. False: leave the access in the game folder. `error`
// receives a message only when something went wrong or a path was refused.
bool MapGamePath(const SaveRoots& roots, const std::string& path, PathOp op, std::string& mapped,
                 std::string* error = nullptr);

// The part of `path` below the game folder with '\' separators; empty when not below it.
std::string RelativeToGame(const std::filesystem::path& game, const std::string& path);
GameFileKind ClassifyGameFile(const std::string& relative);
bool IsVoicesIndex(const SaveRoots& roots, const std::string& relative);
std::filesystem::path StorageFor(const SaveRoots& roots, const std::string& relative);
std::filesystem::path ToPath(const std::string& relative);

}  // namespace mb

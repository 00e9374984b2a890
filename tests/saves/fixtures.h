// Builders of save slots from the formats, and a temporary folder per test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "saves/game_info.h"
#include "saves/slot_files.h"

namespace mb::save::testing {

namespace fs = std::filesystem;

class TempDir {
   public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

   private:
    fs::path path_;
};

// One party member as the test wants it; the builder fills the rest of the record.
struct Member {
    int type = 7;
    int attr[3] = {5, 5, 5};
    int hp = 40;
    int max_hp = 40;
    int skill[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::int32_t effect[3] = {0, 0, 0};
    bool fix_combat = true;  // store combat values that match the skills (companions)
};

struct GameInfoShape {
    SaveRevision revision = V1_05;
    int floor = 1, x = 3, y = 2, facing = 0;
    Member members[4] = {Member{7}, Member{8}, Member{-1}, Member{-1}};
    std::size_t size = 6000;  // total file size, remainder filled with a pattern
};

Bytes MakeGameInfo(const GameInfoShape& shape = {});
// A level state file with a width × height grid of open cells.
Bytes MakeLevelFile(unsigned width, unsigned height, SaveRevision revision = V1_05);
// Cell (x, y) of a level file: byte 0 and byte 2 (solid bit 0x10, wall bits).
void SetCell(Bytes& level, unsigned width, unsigned x, unsigned y, std::uint8_t b0,
             std::uint8_t b2);
// gameinfo.dat with the given save name (NUL-ended) and some picture bytes.
Bytes MakeSaveName(const std::string& name);

void WriteFile(const fs::path& path, const Bytes& bytes);
void WriteFile(const fs::path& path, const std::string& text);
Bytes ReadFile(const fs::path& path);
// A complete slot: gameinfo.sav, gameinfo.dat and two level files.
std::vector<SlotFile> MakeSlot(const GameInfoShape& shape = {}, const std::string& name = "Keep");
void WriteSlot(const fs::path& folder, const std::vector<SlotFile>& files);
// Sorted names and contents of every regular file directly in the folder.
std::vector<SlotFile> Snapshot(const fs::path& folder);

}  // namespace mb::save::testing

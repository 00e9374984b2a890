// The save model's view of the floor table.
#pragma once

#include <optional>
#include <vector>

#include "saves/game_info.h"

namespace mb::save {

const char* FloorFile(int floor);
const char* FloorArea(int floor);
std::vector<int> SelectableFloors();
// The entrance of a floor, checked against a level state file's cell grid when one is given
// and its header and size are sound; a file that is not is treated as no file.
std::optional<Location> FloorEntrance(int floor, const Bytes* level_file);

}  // namespace mb::save

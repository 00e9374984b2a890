/*
 * Gives the save model floor names, files and entrances on top of the raw floor table. Negative
 * floors are refused here, before the conversion to unsigned, and the table refuses those that are
 * too high. For an entrance, a level file is first checked and then lent to the table as a grid
 * pointing into its bytes.
 */
#include "saves/floors.h"

#include "saves/floor_table.h"

namespace mb::save {

namespace {
// Indexed by floor number, in step with the rows of the floor table.
const char* const kFloorAreas[23] = {nullptr,
                                     "Ruins",
                                     "Lower Keep",
                                     "Sewers",
                                     "Mines",
                                     "Lower Mines",
                                     "Temple Entrance",
                                     "Vevarad Temple",
                                     "Feeding Grounds",
                                     "Upper Feeding Grounds",
                                     "Clan Hall",
                                     "Faerie Realm",
                                     "Ice Caves",
                                     "Gate of the Ancients",
                                     "Pits",
                                     "Entrance",
                                     "Palace",
                                     "Tower 1",
                                     "Tower 2",
                                     "Tower 3",
                                     "Tower 4",
                                     "Tower Nook",
                                     "End Game"};

// Low byte first. The caller makes sure that o + 1 is inside the file.
unsigned U16(const Bytes& b, std::size_t o) {
    return b[o] | (b[o + 1] << 8);
}
}  // namespace

const char* FloorFile(int floor) {
    return floor < 0 ? nullptr : fe_file(unsigned(floor));
}

const char* FloorArea(int floor) {
    // Asking for the entrance doubles as the range check: only floors 1 to 22 pass, which keeps
    // the index below inside the array.
    if (floor < 0 || !fe_entry(unsigned(floor), nullptr)) return nullptr;
    return kFloorAreas[floor];
}

std::vector<int> SelectableFloors() {
    std::vector<int> out;
    for (int i = 0; i < fe_progression_count(); ++i) out.push_back(fe_progression_at(i));
    return out;
}

std::optional<Location> FloorEntrance(int floor, const Bytes* level_file) {
    if (floor < 0) return std::nullopt;
    fe_grid grid{0, 0, nullptr};
    bool have_grid = false;
    // The size test comes first because the header fields read here and below end at byte 10.
    if (level_file && level_file->size() >= 11 && U16(*level_file, 0) == 2 &&
        RevisionOf(*level_file)) {
        unsigned width = U16(*level_file, 9);
        unsigned height = U16(*level_file, 7);
        // A grid of 32 by 32 needs 11 + 21 * 1024 = 21515 bytes. The 64-bit product matters, as
        // two 16-bit sizes times 21 can exceed 32 bits.
        unsigned long long need = 11ull + 21ull * width * height;
        if (width && height && need <= level_file->size()) {
            grid = {width, height, level_file->data() + 11};
            have_grid = true;
        }
    }
    fe_point p{};
    // Without a grid the table's entrance is returned unchecked; with one, the result is also
    // empty when both cells are blocked.
    if (!fe_entry_in(unsigned(floor), have_grid ? &grid : nullptr, &p)) return std::nullopt;
    return Location{floor, p.x, p.y, p.facing};
}

}  // namespace mb::save

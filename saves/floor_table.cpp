/*
 * Answers from fixed tables which file a floor has, where the party enters it and in what order
 * the story visits the floors. A floor number is a row index from 0 to 22, and other numbers give
 * null or 0. With a cell grid the entrance is tested against solid cells and walls, and a second
 * cell is tried when it fails.
 */
#include "saves/floor_table.h"

namespace {

struct FloorRow {
    // An x of -1 marks a floor without an entrance, as in row 0.
    const char* file;
    int x, y, facing;
    int x2, y2, facing2;
};

// The row position is the floor number, so level01a is floor 15 and level12 is floor 16.
// Reordering rows would break the progression list and the area names, which use the same numbers.
constexpr FloorRow k_floors[23] = {
    {"level00", -1, -1, 0, -1, -1, 0},  {"level01", 3, 2, 0, 3, 3, 0},
    {"level02", 2, 6, 0, 2, 7, 0},      {"level03", 23, 17, 3, 23, 17, 3},
    {"level04a", 32, 19, 0, 32, 19, 0}, {"level04b", 16, 19, 0, 16, 20, 0},
    {"level05a", 32, 5, 2, 32, 4, 2},   {"level05b", 2, 7, 2, 2, 6, 2},
    {"level06a", 27, 13, 1, 28, 13, 1}, {"level06b", 5, 17, 3, 4, 17, 3},
    {"level07", 8, 4, 0, 8, 4, 2},      {"level08", 39, 1, 2, 39, 1, 2},
    {"level09", 17, 11, 2, 17, 11, 2},  {"level10a", 13, 31, 0, 13, 32, 0},
    {"level10b", 9, 11, 2, 9, 11, 2},   {"level01a", 3, 16, 2, 3, 16, 2},
    {"level12", 17, 12, 0, 17, 12, 0},  {"level13a", 13, 19, 0, 13, 19, 0},
    {"level13b", 2, 13, 3, 1, 13, 3},   {"level13c", 5, 6, 3, 5, 7, 0},
    {"level13d", 5, 2, 0, 5, 3, 0},     {"level13e", 8, 2, 2, 8, 1, 2},
    {"end_game", 8, 9, 0, 8, 9, 0},
};

// Begins with floor 15 and leaves out floor 0, which has no entrance.
constexpr int k_progression[22] = {15, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                   11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22};

// Steps by facing: 0 lowers y, 1 lowers x, 2 raises y, 3 raises x. The wall bits below use the
// same index.
constexpr int k_dx[4] = {0, -1, 0, 1};
constexpr int k_dy[4] = {-1, 0, 1, 0};
constexpr unsigned char k_wall[4] = {0x08, 0x02, 0x04, 0x01};

constexpr unsigned kCellBytes = 21;

// Cells lie row by row: in a grid 32 wide, (3, 2) starts at byte (2 * 32 + 3) * 21 = 1407. Call
// Inside first, as nothing is checked here.
const unsigned char* Cell(const fe_grid& g, int x, int y) {
    return g.cells +
           (static_cast<unsigned long>(y) * g.width + static_cast<unsigned>(x)) * kCellBytes;
}

bool Inside(const fe_grid& g, int x, int y) {
    return x >= 0 && y >= 0 && static_cast<unsigned>(x) < g.width &&
           static_cast<unsigned>(y) < g.height;
}

bool Solid(const unsigned char* cell) {
    return (cell[0] & 0x10) != 0;
}

}  // namespace

const char* fe_file(unsigned floor) {
    return floor <= 22 ? k_floors[floor].file : nullptr;
}

int fe_entry(unsigned floor, fe_point* out) {
    if (floor > 22 || k_floors[floor].x == -1) return 0;
    if (out) *out = {k_floors[floor].x, k_floors[floor].y, k_floors[floor].facing};
    return 1;
}

int fe_entry_in(unsigned floor, const fe_grid* grid, fe_point* out) {
    if (floor > 22 || k_floors[floor].x == -1) return 0;
    const FloorRow& row = k_floors[floor];
    if (!grid || !grid->cells) return fe_entry(floor, out);
    const fe_grid& g = *grid;
    int x = row.x, y = row.y, f = row.facing;
    // The facing side must have no wall and the cell ahead must be open, so the party can step
    // forward.
    if (Inside(g, x, y) && f >= 0 && f < 4 && !Solid(Cell(g, x, y)) &&
        (Cell(g, x, y)[2] & k_wall[f]) == 0 && Inside(g, x + k_dx[f], y + k_dy[f]) &&
        !Solid(Cell(g, x + k_dx[f], y + k_dy[f]))) {
        if (out) *out = {x, y, f};
        return 1;
    }
    int x2 = row.x2, y2 = row.y2, f2 = row.facing2;
    // The second cell need only be inside and not solid; walls and the cell ahead are not looked
    // at.
    if (Inside(g, x2, y2) && f2 >= 0 && f2 < 4 && !Solid(Cell(g, x2, y2))) {
        if (out) *out = {x2, y2, f2};
        return 1;
    }
    return 0;
}

int fe_progression_count() {
    return 22;
}

int fe_progression_at(int i) {
    return i >= 0 && i < 22 ? k_progression[i] : -1;
}

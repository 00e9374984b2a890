// The game's floor table: each maze's file name, its main entrance and a second cell for when
// the entrance is blocked, and the order in which the story reaches the floors.
#pragma once

struct fe_point {
    int x;
    int y;
    int facing;
};

// A floor's saved cell grid: width cells along x, height along y, 21 bytes a cell.
struct fe_grid {
    unsigned width;
    unsigned height;
    const unsigned char* cells;
};

const char* fe_file(unsigned floor);
int fe_entry(unsigned floor, fe_point* out);
int fe_entry_in(unsigned floor, const fe_grid* grid, fe_point* out);
int fe_progression_count();
int fe_progression_at(int i);

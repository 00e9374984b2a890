/*
 * Turns keys and clicks into changes of the selected row or of one field in the caller's values
 * record. Both input paths end in sm_step, which finds the field by row and advances it within its
 * range, so the record needs no separate range check after a step. The Close row has no field and
 * is handled before stepping. The result tells the caller whether to apply the record or treat the
 * menu as closed.
 */
#include "assists/overlay/settings_menu.h"

sm_menu_t g_menu{0, 0};

namespace {
const char* (*g_translate)(const char*) = nullptr;

// The field a setting row steps, or null for Close and beyond.
int32_t* field(sm_values_t* v, int row) {
    // Listed by row, which differs from the record order near the end: row 20 is
    // show_enemy_health, although that field follows unlock_all_doors in the record. A new setting
    // needs its place here and in the row constants.
    int32_t* const fields[26] = {&v->borderless,
                                 &v->stretch,
                                 &v->vsync,
                                 &v->renderer,
                                 &v->render_resolution,
                                 &v->filter,
                                 &v->integer_scaling,
                                 &v->vivid,
                                 &v->video_enhance,
                                 &v->fps_in_title,
                                 &v->resolution_in_title,
                                 &v->frame_counter,
                                 &v->skip_dialogue,
                                 &v->video_subtitles,
                                 &v->compass,
                                 &v->minimap,
                                 &v->reveal_map,
                                 &v->waypoints,
                                 &v->waypoint_route,
                                 &v->objective_text,
                                 &v->show_enemy_health,
                                 &v->infinite_health,
                                 &v->unlock_all_doors,
                                 &v->unarmed_damage,
                                 &v->damage_multiplier,
                                 &v->no_clip};
    return row >= 0 && row < 26 ? fields[row] : nullptr;
}

int32_t wrap(int32_t value, int32_t count) {
    // The remainder takes the sign of the dividend: stepping back from 0 with a count of 3 gives
    // -1, which becomes 2.
    const int32_t r = value % count;
    return r < 0 ? r + count : r;
}
}  // namespace

void sm_set_translate(const char* (*translate)(const char*)) {
    g_translate = translate;
}
const char* sm_translate(const char* text) {
    return g_translate ? g_translate(text) : text;
}

void sm_open(sm_menu_t* menu) {
    menu->open = 1;
    // The selection survives closing and reopening; only a value past the last row is reset.
    if (menu->selected >= kMenuRows) menu->selected = 0;
}

void sm_close(sm_menu_t* menu) {
    menu->open = 0;
}

int sm_step(sm_values_t* values, int row, int step) {
    int32_t* f = field(values, row);
    if (!f) return 0;
    switch (row) {
        case 3:
            *f = (*f + step) & 1;
            break;
        // The mask wraps both ways because the count is a power of two: 7 + 1 gives 0, and 0 - 1
        // gives 7.
        case 4:
            *f = (*f + step) & 7;
            break;
        case 5:
            *f = wrap(*f + step, 3);
            break;
        // The field holds a position from 0 to 5, not the damage factor itself.
        case 24:
            *f = wrap(*f + step, 6);
            break;
        default:
            *f ^= 1;
            break;  // switches flip whatever the direction
    }
    return 1;
}

int sm_key(sm_menu_t* menu, sm_values_t* values, unsigned key, int down, int repeat) {
    if (!menu->open || !down) return 0;
    const int row = static_cast<int>(menu->selected);
    switch (key & 0xFF) {
        case 13:
            // Auto-repeat is ignored for Enter, Escape and F10, so holding one down can't flip a
            // switch back and forth or act twice; the arrow keys do accept it.
            if (repeat) return 0;
            if (menu->selected == kMenuCloseRow) {
                sm_close(menu);
                return SM_CLOSED;
            }
            return sm_step(values, row, +1) ? SM_CHANGED : 0;
        case 27:
        case 121:
            if (repeat) return 0;
            sm_close(menu);
            return SM_CLOSED;
        case 37:
            // On the Close row sm_step finds no field, so the left and right arrows report no
            // change.
            return sm_step(values, row, -1) ? SM_CHANGED : 0;
        case 39:
            return sm_step(values, row, +1) ? SM_CHANGED : 0;
        case 38:
            // The row count is added first because the selection is unsigned: from row 0, 0 + 27 -
            // 1 gives 26, the Close row.
            menu->selected = (menu->selected + kMenuRows - 1) % kMenuRows;
            return 0;
        case 40:
            menu->selected = (menu->selected + 1) % kMenuRows;
            return 0;
        default:
            return 0;
    }
}

int sm_click(sm_menu_t* menu, sm_values_t* values, int row) {
    // As an unsigned number a negative row becomes huge, so this one comparison rejects both ends.
    if (!menu->open || static_cast<uint32_t>(row) > kMenuCloseRow) return 0;
    menu->selected = static_cast<uint32_t>(row);
    if (menu->selected == kMenuCloseRow) {
        sm_close(menu);
        return SM_CLOSED;
    }
    return sm_step(values, row, +1) ? SM_CHANGED : 0;
}

// The game system initialisation: keyboard hook, save folders, start-up checks, tick rate,
// digital sound, caches, video mode and mouse, the party's start, the interface sprite groups,
// the start values, the hot zones, the items, the new-game state and the missing settings.
#include "game/loop/main_loop.h"
#include "game/graphics/screen_present.h"
#include "game/maze/maze.h"
#include "game/objects/objects.h"
#include "game/saves/saves.h"
#include "game/sound/sound.h"
#include "game/startup/exit.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/startup/storage.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "game/views/views.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
constexpr mb::guest::Global<i16> world_setup_active{0x69C43C};

struct GroupFile {
    const char* file;
    u32 handle;
};
// The interface sprite groups, in the order they are loaded.
constexpr GroupFile kInterfaceGroups[] = {
    {"bookglow.msp", 0x69C7E1}, {"et_home.msp", 0x69C7A5},  {"condtion.msp", 0x69C7BE},
    {"compass.msp", 0x69C7AF},  {"beams.msp", 0x69C7B9},    {"hand_ptr.msp", 0x69C796},
    {"rvm.msp", 0x69C7AA},      {"rvmrings.msp", 0x69C782}, {"scroll.msp", 0x69C7B4},
    {"automap.msp", 0x5CA504},
};
constexpr u32 kHandPtrGroup = 0x69C796;

// The handles of other modules that hold nothing until their owners load into them.
constexpr u32 kEmptiedHandles[] = {
    0x69C77D,  // water_group
    0x69C773,  // endgame_group
    0x69C78C,  // lantern_group
    0x69C7A0,  // door_transition_sprite
    0x69C7C3,  // bigscroll_group
    0x69C79B,  // proxmap_group
    0x69C787,  // proxwalls_sprite
    0x69C7D2,  // proxdoors_sprite
    0x69C7CD,  // proxmap_party_sprite
    0x69C778,  // cursor_item_group
    0x69C7D7,  // cursor_item_icon
    0x69C7C8,  // passwall_sprite
    0x69C791,  // orczap_group
    0x69C71D,  // rvm_dungeon_group
};

// Settings that CONFIG left out get their defaults.
void complete_settings() {
    const u32 mask = sys::cfg_present_mask;
    if (!(mask & 0x08)) sys::cfg_music_volume = 9;
    if (!(mask & 0x04)) sys::cfg_sfx_volume = 9;
    if (!(mask & 0x10)) sys::cfg_brightness = 0;
    if (!(mask & 0x20)) sys::cfg_mouse_sensitivity = 5;
    if (!(mask & 0x80)) sys::cfg_video_svga = 0;
    if (!(mask & 0x100)) sys::cfg_video_speed = 0;
}
}  // namespace

i32 game_system_init(i32, u32) {
    mb::guest::FuncScope f(0x49A23D);
    TextFrame t;
    system_init_stub();
    if (kbd_handler_installed == 0) gfx::kbd_hook_install();
    kbd_hook_installed = 1;
    save_folders_create();
    startup_checks();
    start_values_group_a();
    sys::tick_rate_set(12);
    if (sound::digital_audio_startup(cd_data_path.address(), t.text("CONFIG").addr(),
                                     voices_path.address()) != 0)
        sys::fatal_error(t.text("Error in soundcard initialization.  Aborting..."));
    maze::caches_create();
    // the frame's copy routine is chosen by timing on the channel-2 clock the sound start-up runs
    gfx::FrameServices frame;
    frame.timer_pit2_ticks = &sound::timer_pit2_ticks;
    gfx::frame_services_set(frame);
    if (gfx::video_mouse_init() == 0) sys::fatal_error(t.text("Mirebrook requires a mouse."));
    world_setup_active = 1;
    for (u32 i = 0; i < gfx::kScreenMarginBytes; ++i) wr8(gfx::kScreenMarginTop + i, 0);
    const u32 bottom = gfx::screen_margin_bottom;
    for (u32 i = 0; i < gfx::kScreenMarginBytes; ++i) wr8(bottom + i, 0);
    gfx::colour_distance_squares_init();
    saves::level_state_files_delete();
    game_tables_clear();
    views::gamma_table_load();
    gfx::font_cache_reset();
    maze::party_y = 3;
    maze::party_x = 16;
    maze::party_facing = 2;
    maze::current_maze = 15;
    maze::graphics_set_loaded = -1;
    for (const GroupFile& g : kInterfaceGroups) {
        TextFrame name;
        const StorageHandle h = load_spriter_group(name.text(g.file).addr(), 0, kKindMemory);
        storage_set(g.handle, h.kind, h.pointer);
    }
    backflash_regs = sys::mem_alloc(512, t.text("backflash regs"));
    storage_set(gfx::kCursorGroup, rd8(kHandPtrGroup), rd32(kHandPtrGroup + 1));
    for (const u32 handle : kEmptiedHandles) storage_set(handle, kKindEmpty, 0);
    start_values_group_b();
    row_offsets[0] = 0;
    for (u32 i = 1; i < row_offsets.size(); ++i)
        row_offsets[i] = mb::guest::add16(row_offsets[i - 1], 320);
    for (u32 i = 0; i < sys::kHotzoneDefaultCount * sys::kHotzoneSize; ++i)
        wr8(sys::kHotzoneTable + i, rd8(sys::kHotzoneDefaults + i));
    objects::items_init();
    objects::item_screen_positions_init();
    loop::screen_mode = 0;
    new_game_reset();
    world_setup_active = 0;
    sound::background_sound_schedule();
    views::companion_gvars_copies_clear();
    complete_settings();
    const i16 level = static_cast<i16>(3276 * (sys::cfg_sfx_volume + 1) + 7);
    sound::speech_set_levels(level, level);
    return 1;
}

MB_GUEST_ROUTINE(0x49A23D, game_system_init, mb::guest::Watcom);

}  // namespace startup

/*
 * Copies three option values from guest memory into the CONFIG file through UpdateGameConfigFile.
 * WriteGameOptions only raises an atomic flag, which the hook set by InstallGameOptionsWriter
 * picks up at a runtime poll; WriteGameOptionsNow writes on the calling thread.
 */
#include "host/session/game_options.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "host/platform/logger.h"
#include "host/session/session_state.h"
#include "install/versions/game_config_file.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_time.h"

namespace mb::session {

double g_options_due = 0;

namespace {
constexpr u32 kMusicVol = 0x69C6C6, kSfxVol = 0x69C6C2, kMouseSen = 0x69C6A6;
std::atomic<int> write_requested{0};

// Values outside 0 to 9 are pulled to the nearest bound, so a stored 12 is written as 9.
int option(u32 address) { return std::clamp<int>(rd16(address), 0, 9); }

void write_now() {
    GameOptions o;
    o.music_vol = option(kMusicVol);
    o.sfx_vol = option(kSfxVol);
    o.mouse_sen = option(kMouseSen);
    std::string error;
    if (UpdateGameConfigFile(g_save_roots.config / "CONFIG", g_save_roots.game / "CONFIG", o, &error))
        Log().Write("info", "config: music_vol=" + std::to_string(o.music_vol) + " sfx_vol=" +
                                std::to_string(o.sfx_vol) + " mouse_sen=" + std::to_string(o.mouse_sen));
    else
        Log().Write("warn", "config: " + error);
}

void on_poll() {
    // The exchange reads and clears the flag in one step, so one request leads to at most one
    // write.
    if (write_requested.exchange(0) && g_mem_base) write_now();
}
}  // namespace

void WriteGameOptions() {
    g_options_due = 0;
    write_requested = 1;
}

void WriteGameOptionsNow() {
    g_options_due = 0;
    // Drops an earlier request so that a later poll does not repeat this write.
    write_requested = 0;
    if (g_mem_base) write_now();
}

bool GameOptionsWritePending() { return write_requested.load() != 0; }

void InstallGameOptionsWriter() { dos32_on_poll = on_poll; }

}  // namespace mb::session

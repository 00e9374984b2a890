// The program entry's calls into the launcher: undoing an interrupted self-update, and the
// launcher window's whole run, which ends with whether and from which folder to start the game.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>

#include "launcher/mb/launcher_app.h"

namespace mb {

struct LauncherResult {
    bool play = false;
    bool failed = false;
    bool detailed_logging = true;
    std::filesystem::path game_dir;
};

// Test seams of the frame loop: synthetic input before a frame and a look at every rendered
// frame before it is presented.
struct LauncherHooks {
    // Before the frame's events are drained (push SDL events here).
    std::function<void(LauncherApp&, int frame)> before_events;
    // After the platform back end's new frame, before Dear ImGui's (set the mouse here).
    std::function<void(ImGuiIO&, int frame)> before_new_frame;
    // After the frame was rendered, before it is presented.
    std::function<void(SDL_Renderer*, LauncherApp&, int frame)> after_render;
    bool vsync = true;
};

// Asks the self-update's recovery (`start_recovery`: the executable's folder and a message to
// fill; true when a recovery was started) whether the program must end now.
bool UndoingInterruptedUpdate(
    const std::function<bool(const std::filesystem::path&, std::string&)>& start_recovery);

LauncherResult RunLauncher(LauncherServices services, const LauncherHooks* hooks = nullptr);

// The translator the launcher installs: native language names stay as they are.
const char* TranslateForLauncher(const char* text);

}  // namespace mb

// What the start-up sequence calls in the parts of the system around it. The program entry fills
// the record from the modules it links; a service left empty is skipped as the start-up says.
#pragma once
#include <filesystem>
#include <string>

namespace mb::session {

struct LauncherResult {
    bool play = false;
    bool failed = false;
    bool detailed_logging = true;
    std::filesystem::path game_folder;
};

struct SessionServices {
    // The launcher window; null: no launcher in this build (it cannot start).
    LauncherResult (*run_launcher)() = nullptr;
    // True while an interrupted self-update is being undone.
    bool (*undoing_interrupted_update)() = nullptr;
    // Registers the sound side's host calls.
    void (*register_sound_host_calls)() = nullptr;
    // Audio: start (headless, wav file or null) → non-zero with an output device; its rate;
    // shutdown.
    int (*audio_start)(bool headless, const char* wav) = nullptr;
    int (*audio_rate)() = nullptr;
    void (*audio_shutdown)() = nullptr;
    // Once per presenter tick (audio option sync), and after each key handed to the game.
    void (*audio_tick)() = nullptr;
    void (*speech_wake)() = nullptr;
    unsigned (*audio_underruns)() = nullptr;
    int (*mouse_percent)(int option) = nullptr;
    // Whether the game changed one of its Options-screen values since the last call.
    bool (*options_take_changed)() = nullptr;
    // The windowed presentation loop and its close request.
    void (*present_run)() = nullptr;
    void (*present_close)() = nullptr;
};

// Runs one session from the command line; returns the process exit code.
int RunMain(int argc, char** argv, const SessionServices& services);

}  // namespace mb::session

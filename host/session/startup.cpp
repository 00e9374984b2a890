// The program's start-up sequence on the main thread, from the command line to the running game,
// and its shutdown.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/hook_table.h"
#include "assists/overlay/settings_menu.h"
#include "assists/sprite/sprite_code.h"
#include "assists/hooks/host_calls.h"
#include "host/platform/crash_guard.h"
#include "host/platform/layout.h"
#include "host/platform/locks.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "host/platform/settings.h"
#include "host/session/command_line.h"
#include "host/session/crash_context.h"
#include "host/session/game_options.h"
#include "host/session/presenter_callbacks.h"
#include "host/session/game_thread.h"
#include "host/session/map_save_path.h"
#include "host/session/present_settings.h"
#include "host/session/session_marker.h"
#include "host/session/session_records.h"
#include "host/session/session_services.h"
#include "host/session/session_state.h"
#include "host/session/text_files.h"
#include "install/versions/resolve_no_case.h"
#include "install/versions/validation.h"
#include "runtime/file_hooks.h"
#include "runtime/guest/image.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/mouse.h"
#include "runtime/run.h"
#include "text/embedded_text.h"
#include "text/interface_lookup.h"
#include "text/l10n_codepage.h"
#include "text/language_choice.h"

// Declared by hand because its definition has no header; the signature must match the one in
// runtime_log.cpp.
void mb_runtime_log(const char* text);

namespace mb::session {
namespace fs = std::filesystem;

namespace {

void info(const std::string& line) { Log().Write("info", line); }

// Repacks the runtime's fault record into the crash guard's own type, so that guest faults and
// process crashes end in the same handler.
void forward_fault(const dos32_fault_t* fault) {
    mb_crash_fault_t f{fault->signal, fault->reserved, fault->info, fault->context};
    mb_crash_guard_on_fault(&f);
}

// Falls back to the code itself when the language is unknown or has no English name, so log lines
// are not left blank.
std::string language_name(const std::string& code) {
    const mb_l10n_language_info* info_rec = mb_l10n_language(code.c_str());
    return info_rec && info_rec->english_name ? info_rec->english_name : code;
}

// Reads g_save_roots as well as the layout, so the roots must be filled in before this is called.
std::string layout_summary(const Layout& layout) {
    const char* mode = layout.mode == LayoutMode::Development ? "development"
                       : layout.mode == LayoutMode::Portable  ? "portable"
                                                              : "user data";
    return std::string("Paths: ") + mode + " layout, root " + PathToUtf8(layout.root) +
           "\n  game " + PathToUtf8(g_save_roots.game) + "\n  game config " +
           PathToUtf8(g_save_roots.config) + "\n  saves " + PathToUtf8(g_save_roots.saves) +
           "\n  session files " + PathToUtf8(g_save_roots.session) + "\n  user " +
           PathToUtf8(layout.user) + "\n  logs " + PathToUtf8(layout.logs);
}

// Texts g_config points to; they live until the process ends.
std::string g_game_root_text, g_cd_root_text, g_program_text;
// The patched guest image. g_config.image points into this vector, so it must not be resized or
// reassigned while a run uses it.
std::vector<u8> g_image_copy;

// Feeds the script's events due by now straight into the runtime. They bypass GameKey and
// GameMouse, so a replayed Space does not go through the skip logic and mouse positions are full
// framebuffer coordinates.
void bind_input_replay(InputReplay& replay, double now) {
    struct RuntimeInput : InputSink {
        void Key(int code, bool pressed) override { dos32_key(static_cast<unsigned>(code), pressed); }
        void Mouse(int x, int y, int buttons) override { dos32_mouse(x, y, buttons); }
    } sink;
    replay.Step(now, sink);
}

// The end of a run whose game thread did not stop in time: the session log is flushed and kept,
// and the process ends at once, so that no static object is destroyed under the live thread.
[[noreturn]] void forced_end(const std::string& line, int code) {
    Log().Write("warn", line);
    // _exit does not flush stdio buffers, so the log and both standard streams are flushed by
    // hand.
    if (Log().file) std::fflush(Log().file);
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(code);
}

// Waits for the game, shuts audio down and returns the game's exit code. A negative result means
// the thread is still alive, and the process then ends through forced_end with code 0.
int headless_shutdown(const SessionServices& services) {
    const int game = WaitForGame(100);
    if (services.audio_shutdown) services.audio_shutdown();
    info("headless: exit " + std::to_string(game));
    if (game < 0) forced_end("runtime: the game did not stop in time; the session ends here", 0);
    return game >= 0 ? game : 0;
}

// Closes the windowed session in a fixed order: subtitle and options records first, then the
// totals, then the game thread, and audio after it. The marker and the log's final state come last
// because they depend on the game's exit code.
int windowed_shutdown(const SessionServices& services) {
    EndSubtitleSession("the game closed");
    info("present: window closed");
    // Asks once more for a change made since the last tick. g_options_due covers one already
    // noticed whose half-second delay has not run out, so closing the window does not lose it.
    const bool options_changed = g_options_take_changed && g_options_take_changed();
    if (options_changed || g_options_due > 0) WriteGameOptions();
    if (g_movies_skipped > 0)
        info("movie: " + std::to_string(g_movies_skipped) + " skipped with A or Space");
    if (mb_infinite_health_blocked() > 0)
        info("gameplay: Infinite Health absorbed " + std::to_string(mb_infinite_health_blocked()) +
             " hit(s)");
    door_stats_t doors{};
    door_stats(&doors);
    // Printed only if at least one refusal was examined. The two kinds of script protection are
    // added up into one number.
    if (doors.total != 0)
        info("gameplay: Unlock All Doors looked at " + std::to_string(doors.total) +
             " refusal(s): " + std::to_string(doors.unlocked) + " unlocked, " +
             std::to_string(doors.protected_by_script + doors.protected_lock_open) +
             " protected by the level's script, " + std::to_string(doors.not_own_door) +
             " outside a door of the party's own cell");
    if (nc_enabled()) info("gameplay: No Clip " + NoClipTotals());
    const int game = StopAndWait(250);
    // A write the game thread did not get to before it stopped happens now; guest memory stays
    // in place after the run.
    if (game >= 0 && GameOptionsWritePending()) WriteGameOptionsNow();
    if (services.audio_shutdown) services.audio_shutdown();
    // Audio is already down here. The forced end skips the marker step below, so session.last_exit
    // stays at -1 and the next start sees an unexpected end.
    if (game < 0) {
        info("runtime: exit 0");
        forced_end("runtime: the game did not stop in time; the session log is kept", 0);
    }
    const int code = game > 0 ? game : 0;
    info("runtime: exit " + std::to_string(code));
    // The marker is removed only after a clean exit; with a nonzero code it stays for the next
    // start to find.
    if (code == 0) MarkSessionOpen(false);
    Log().Finish(code == 0);
    return code;
}

}  // namespace

// Runs the numbered steps in order, as later ones use what earlier ones stored in the globals.
// Returns 0 for a normal early end, 1 for a failed launcher, 2 for an unusable game folder, 3 for
// an image or thread failure and 4 when another session holds the lock. Otherwise the result comes
// from the shutdown function.
int RunMain(int argc, char** argv, const SessionServices& services) {
    // 1. Options and settings.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine cl = ParseCommandLine(args);
    if (!cl.scene_dir.empty()) {
        std::error_code ec;
        fs::create_directories(PathFromUtf8(cl.scene_dir), ec);
    }
    // Comes before the crash guard is installed, so the handler's text copy of the path is ready
    // by then.
    SetSettingsPath(cl.has_settings ? PathFromUtf8(cl.settings) : SettingsPath());
    std::string settings_error;
    settings::LoadSettings(g_settings, g_settings_path, &settings_error);

    // 2. The session log; standard error goes into it from here on.
    Log().Open("mirebrook", LogsDir());
    Log().detailed = SettingBool("logging.detailed", true);
    PruneSessions(LogsDir(), "mirebrook", 50, Log().session_name);
    if (Log().file) {
        // Crash and library messages written to standard error are appended to the session log.
        // Unbuffered output gets each one into the file even if the process dies right after.
        if (std::freopen(Log().log_path.c_str(), "a", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    }

    // 3. Crash guard, then the runtime's faults through it.
    static const std::string build = BuildStamp();
    static const mb_crash_hooks_t hooks = {kVersion, build.c_str(), CrashOriginal, CrashContextHook};
    mb_crash_guard_install(&hooks);
    dos32_on_fault = forward_fault;

    // 4-8. Banner, session, settings, migration, image.
    info(std::string("Mirebrook Ravudiduze ") + kVersion + ", " + build);
    info("session: " + Log().session_name + (cl.headless ? ", headless" : ""));
    settings::LogSettingsSource(g_settings_path, settings_error);
    const std::vector<std::string> notes = settings::Migrate(g_settings);
    for (const std::string& note : notes) info("settings: migrated " + note);
    // Migrated settings are written back only in a windowed run; a headless run uses them in
    // memory and leaves the file as it was.
    if (!notes.empty() && !cl.headless) SaveSettings();
    char line[96];
    std::snprintf(line, sizeof line, "dos32 image base 0x%08X, entry 0x%08X", guest::kImageBase,
                  guest::kEntryVa);
    info(line);

    // 9. The launcher.
    fs::path game_folder;
    bool have_folder = false;
    if (cl.has_game) {
        game_folder = PathFromUtf8(cl.game);
        have_folder = true;
    }
    if (!cl.headless) {
        // Tested before the launcher and the lock: while an update is being undone, the session
        // ends normally with code 0 and no game starts.
        if (services.undoing_interrupted_update && services.undoing_interrupted_update()) {
            MarkSessionOpen(false);
            Log().Finish(true);
            return 0;
        }
        if (!cl.has_game && !cl.skip_launcher) {
            LauncherResult r;
            // Assumes failure until a launcher has run, so a build without one logs "launcher
            // failed" and returns 1. A launcher closed without playing is a clean end with code 0.
            r.failed = true;
            if (services.run_launcher) r = services.run_launcher();
            if (r.failed || !r.play) {
                info(r.failed ? "launcher failed" : "launcher closed");
                if (!r.failed) MarkSessionOpen(false);
                Log().Finish(!r.failed);
                return r.failed ? 1 : 0;
            }
            info("launcher: starting the game");
            game_folder = r.game_folder;
            have_folder = true;
            // The file is read again now that the launcher has finished. The logging detail comes
            // from the launcher's result instead, replacing the value taken in step 2.
            settings::LoadSettings(g_settings, g_settings_path, nullptr);
            Log().detailed = r.detailed_logging;
        }
    }

    // 10. The single-session lock.
    std::string lock_message;
    // An unavailable lock (2) only warns and the session goes on; a lock held by another session
    // (1) ends this one before any save folder is used.
    switch (AcquireGameLock(&lock_message)) {
        case 2: Log().Write("warn", "session lock unavailable: " + lock_message); break;
        case 1:
            Log().Write("error",
                        "another Mirebrook session is already running; the saves and session "
                        "files are not shared between two");
            Log().Finish(false);
            return 4;
        default: break;
    }

    // 11-14. The game folder and its validation.
    if (!have_folder) {
        const std::string setting = Setting("game.path", "");
        const char* env = std::getenv("MIREBROOK_GAME");
        if (!setting.empty())
            game_folder = PathFromUtf8(setting);
        else if (env && *env)
            game_folder = PathFromUtf8(env);
        else
            game_folder = InstallDir();
    }
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable path instead of throwing,
    // so both end in the same message.
    if (!fs::is_directory(game_folder, ec)) {
        Log().Write("error", "game folder not found: " + PathToUtf8(game_folder));
        std::fprintf(stderr, "mirebrook: game folder not found: %s\n", PathToUtf8(game_folder).c_str());
        return 2;
    }
    g_game_dir = PathToUtf8(game_folder);
    const InstallCheck check = ValidateInstalled(game_folder);
    if (!check.ok) {
        Log().Write("error", "installation validation failed: " + check.message);
        for (const std::string& name : check.missing) Log().Write("error", "missing: " + name);
        std::fprintf(stderr, "mirebrook: unsupported or incomplete game folder: %s\n%s\n",
                     g_game_dir.c_str(), check.message.c_str());
        return 2;
    }

    // 15-19. Identification, folders, path mapping.
    info("game: " + check.label + " (" + check.id + "), edition " + check.edition + ", text " +
         check.text_language + ", voices " + check.voice_language + ", executable " + check.exe);
    info("game: MB.EXE SHA-256 " + check.exe_sha256 + ", code SHA-256 " + check.code_sha256);
    g_edition = EditionFolder(check.id);
    g_original_build = check.label + " (" + check.id + "), MB.EXE SHA-256 " + check.exe_sha256;
    // Config, saves and session files are chosen by the identified release, so different releases
    // get the folders their own id leads to. All roots must be set before the summary and the path
    // mapping below.
    g_save_roots.game = game_folder;
    g_save_roots.config = GameConfigDirFor(check.id);
    g_save_roots.saves = SavesDirFor(check.id);
    g_save_roots.session = SessionDirFor(check.id);
    g_save_roots.voices_index.clear();
    g_layout_summary = layout_summary(CurrentLayout());
    info(g_layout_summary);
    dos32_map_path = MapSavePath;

    // 20-25. Text language.
    g_edition_language = EditionLanguage(check.id);
    const std::string requested = Setting("gameplay.language", "");
    // The result can still fall back: if the text files for another language cannot be composed,
    // the edition's language is used, and the next test then logs the release's own text. The
    // interface language is set last because it follows the final choice.
    g_text_language = ResolveLanguage(requested, g_edition_language);
    if (!requested.empty() && requested != "original" && !HasEmbeddedText(requested))
        Log().Write("warn", "text: " + requested + " is not available; the release's own text is shown");
    if (g_text_language != g_edition_language && !ComposeTextFiles(game_folder))
        g_text_language = g_edition_language;
    if (g_text_language == g_edition_language)
        info("text: " + language_name(g_text_language) + ", the release's own");
    sm_set_translate([](const char* text) { return mb::Tr(text); });
    SetUiLanguage(InterfaceLanguageFor(g_text_language));

    // 26-27. The session marker, the run description and the guest image.
    if (!cl.headless) MarkSessionOpen(true);
    const std::vector<u8>& image = guest::recomp_image();
    // The patch below writes into the image, so it works on a copy and the built-in image stays
    // unchanged.
    g_image_copy.assign(image.begin(), image.end());
    // Must succeed before any host call or hook is installed; templates that do not match mean the
    // patch cannot be applied to this image.
    if (mb_sprite_patch_image(g_image_copy.data(), guest::kImageBase, guest::kImageSize) != 0) {
        Log().Write("error", "runtime: sprite templates do not match the expected MB.EXE image");
        return 3;
    }
    // The first argument is the address just past the image.
    mb_host_calls_install(guest::kImageBase + guest::kImageSize, 0x10000000);
    if (services.register_sound_host_calls) services.register_sound_host_calls();
    mb_hooks_install();
    mb_sprite_set_log(mb_runtime_log);
    // g_config stores bare char pointers, so the texts are kept in globals; pointers into locals
    // would dangle once this function returns while the game thread lives on.
    g_game_root_text = g_game_dir;
    const fs::path cd = ResolveNoCase(game_folder, "CD");
    // Without a CD folder the text stays empty and g_config.cd_root becomes null further down.
    g_cd_root_text = !cd.empty() && fs::is_directory(cd, ec) ? PathToUtf8(cd) : std::string();
    // A separate run_as program takes precedence over the identified executable. Slashes become
    // backslashes to form a DOS path: "BIN/GAME.EXE" turns into "C:\BIN\GAME.EXE".
    std::string program = check.run_as.empty() ? check.exe : check.run_as;
    for (char& c : program)
        if (c == '/') c = '\\';
    g_program_text = "C:\\" + program;
    // Clears the record first, so fields not assigned below hold their defaults.
    g_config = Dos32Config{};
    g_config.game_root = g_game_root_text.c_str();
    g_config.cd_root = g_cd_root_text.empty() ? nullptr : g_cd_root_text.c_str();
    g_config.start_dir = "\\";
    g_config.program = g_program_text.c_str();
    g_config.tail = "";
    g_config.image = g_image_copy.data();
    g_config.image_base = guest::kImageBase;
    g_config.image_size = guest::kImageSize;
    g_config.entry = guest::kEntryVa;
    g_config.stack_top = guest::kImageEnd;
    g_config.trace = cl.log ? 1 : 0;

    // 29-33. Presentation settings and the summary lines.
    PresentOverrides overrides;
    overrides.gdi = cl.gdi;
    overrides.scene_dir = !cl.scene_dir.empty();
    // Comes before the summary lines, which print the live switches and not the stored text.
    LoadPresentSettings(overrides);
    info(std::string("input: controller ") + (g_pad_config.enabled ? "on" : "off"));
    info(std::string("gameplay: Infinite Health ") + (mb_infinite_health_enabled() ? "on" : "off") +
         ", Unarmed Damage " + (mb_unarmed_damage_enabled() ? "on" : "off") +
         ", Damage Multiplier " + std::to_string(mb_damage_multiplier()) + "x, Show Enemy Health " +
         (mb_enemy_health_enabled() ? "on" : "off"));
    info(std::string("gameplay: No Clip ") + (nc_enabled() ? "on" : "off"));
    info(std::string("gameplay: Skip Dialogue ") + (mb_skip_enabled() ? "on" : "off") +
         ", Video Subtitles " + (g_video_subtitles.load() ? "on" : "off"));

    // 34. Audio.
    int device = 0;
    // An empty wav name is passed as null, which tells the audio side that no file is wanted.
    // Without an audio service, device stays 0 and the log reports no output.
    if (services.audio_start) device = services.audio_start(cl.headless, cl.audio_wav.empty() ? nullptr : cl.audio_wav.c_str());
    const int rate = services.audio_rate ? services.audio_rate() : 48000;
    info("audio: float mixer at " + std::to_string(rate) + " Hz, " +
         (device ? "SDL3 output" : cl.headless ? "headless (SDL3 dummy output)" : "no output device"));

    // 30-31. Frame timing and the presenter's record.
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // The counter is told that its clock runs at 1000000000 ticks per second. GamePresented
        // and GameTick feed it nanoseconds from the same monotonic clock, so the unit and the
        // clock must stay alike in all three places.
        fps_counter_init(&g_fps, 1000000000, static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    }
    // The presenter's record and the hooks are set before the game thread and the window loop
    // start, so neither can meet a half-filled set.
    FillPresenterHost();
    g_options_take_changed = services.options_take_changed;
    g_audio_tick = services.audio_tick;
    g_speech_wake = services.speech_wake;
    g_audio_underruns = services.audio_underruns;
    g_mouse_percent = services.mouse_percent;
    InstallGameOptionsWriter();

    // 35. The game thread.
    g_on_game_ended = services.present_close;
    // Reset before the thread starts; doing it afterwards could overwrite the exit code of a game
    // that ended at once and leave the headless loop waiting.
    g_game_exit = -1;
    if (!StartGameThread()) {
        Log().Write("error", "cannot start the game thread");
        return 3;
    }

    if (cl.headless) {
        // 36. Replay the input script until the game ends or the time is up.
        const double start = dos32_monotonic_default();
        InputReplay replay(ParseInputScript(cl.input_script));
        // At least 1 ms, so an interval of zero or less does not turn the loop into a busy wait.
        const int step_ms = std::max(cl.capture_interval_ms, 1);
        while (g_game_exit.load() < 0) {
            const double now = dos32_monotonic_default() - start;
            bind_input_replay(replay, now);
            // A limit of 0 means none, and the loop then runs until the game ends. Otherwise the
            // game is asked to quit, and headless_shutdown waits for it.
            if (cl.seconds > 0 && dos32_monotonic_default() - start >= cl.seconds) {
                dos32_quit = 1;
                break;
            }
            // Splits the step into seconds and nanoseconds, as tv_nsec must stay below one second:
            // 1500 ms becomes 1 s and 500000000 ns.
            timespec left{step_ms / 1000, static_cast<long>(step_ms % 1000) * 1000000L};
            while (nanosleep(&left, &left) != 0) {
            }
        }
        return headless_shutdown(services);
    }

    // 37. The window.
    std::string present_line = std::string("present: ") +
                               (g_present.borderless ? "Borderless Fullscreen" : "Windowed") +
                               ", window " +
                               (g_present.window_width < 1
                                    ? std::string("auto")
                                    : FormatResolution(g_present.window_width, g_present.window_height)) +
                               ", monitor " + std::to_string(g_present.monitor);
    info(present_line);
    // Returns when the window loop has ended, either by the user or through g_on_game_ended when
    // the game stops by itself. Without this service the session goes straight to its shutdown.
    if (services.present_run) services.present_run();
    return windowed_shutdown(services);
}

}  // namespace mb::session

/*
 * Runs the launcher window from SDL start-up to teardown and reports whether the game is to be
 * started. RunLauncher sizes the window from the first display, sets up the renderer, Dear ImGui
 * and the LauncherApp, then loops over events, shell, dialogs and rendering until an exit code is
 * set. The app object holds the state that the shell, the import dialogs and the update service
 * share. A play request does not end the loop at once: an overlay is shown for a short delay
 * first. UndoingInterruptedUpdate stands apart from the window and only tells its caller whether a
 * recovery has begun.
 */
#include "launcher/mb/run_launcher.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>

#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "launcher/mb/launcher_theme.h"
#include "launcher/mb/settings_pages.h"
#include "launcher/qrv/desktop.h"
#include "launcher/qrv/keys.h"
#include "text/interface_lookup.h"
#include "text/language_choice.h"

namespace mb {

namespace {

// Seconds between launch_started_at and the end of the loop, which give the overlay time to be
// seen.
constexpr double kLaunchDelay = 0.4;

struct WindowPlan {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int w = 1280, h = 720;
    float scale = 1;
};

// Scales 1280 x 720 by the first display's content scale, then caps it at 90% of the usable area.
// At scale 1.5 on 1920 x 1040 usable, 1920 x 1080 becomes 1728 x 936. Without displays the
// unscaled, centred defaults stand.
WindowPlan PlanWindow(const std::vector<Display>& displays) {
    WindowPlan plan;
    if (displays.empty()) return plan;
    const Display& d = displays.front();
    plan.scale = d.content_scale;
    plan.w = static_cast<int>(1280 * plan.scale);
    plan.h = static_cast<int>(720 * plan.scale);
    // An unknown usable area is zero; applying the cap then would shrink the window to nothing.
    if (d.usable.w > 0 && d.usable.h > 0) {
        plan.w = std::min(plan.w, static_cast<int>(0.9 * d.usable.w));
        plan.h = std::min(plan.h, static_cast<int>(0.9 * d.usable.h));
    }
    // The value is SDL's marker for centring, not a pixel position, so it serves for both axes.
    plan.x = plan.y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(d.id));
    return plan;
}

void DrawStartingOverlay(const LauncherApp& app) {
    const char* text = Tr("Settings saved. Starting game...");
    // Falls back from the bold face to the regular one and then to Dear ImGui's current font, so
    // the overlay has a font even if neither was loaded.
    ImFont* font = app.fonts.bold ? app.fonts.bold : app.fonts.regular;
    if (!font) font = ImGui::GetFont();
    const float size = 1.5f * app.fonts.size;
    ImFont* sized = qrv::SizedFont(app.fonts, font, size);
    const ImVec2 ts = sized->CalcTextSizeA(size, FLT_MAX, 0, text);
    // The foreground list is drawn over the windows, and the text is centred in the viewport: 300
    // wide in 1280 starts at 490.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::GetForegroundDrawList()->AddText(
        sized, size,
        ImVec2(vp->Pos.x + (vp->Size.x - ts.x) * 0.5f, vp->Pos.y + (vp->Size.y - ts.y) * 0.5f),
        qrv::Col(LauncherAccent()), text);
}

}  // namespace

const char* TranslateForLauncher(const char* text) {
    if (IsNativeLanguageName(text)) return text;
    return Tr(text);
}

bool UndoingInterruptedUpdate(
    const std::function<bool(const std::filesystem::path&, std::string&)>& start_recovery) {
    if (!start_recovery) return false;
    std::string message;
    if (start_recovery(ExecutableDir(), message)) {
        Log().Write(
            "info",
            "updater: an interrupted update is being undone; the program restarts after it");
        return true;
    }
    // A message without a started recovery is only a warning, and the launcher carries on.
    if (!message.empty()) Log().Write("warn", "updater: " + message);
    return false;
}

LauncherResult RunLauncher(LauncherServices services, const LauncherHooks* hooks) {
    LauncherResult result;
    SDL_SetHint(SDL_HINT_APP_NAME, "Mirebrook Ravudiduze");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        Log().Write("error", std::string("SDL_Init: ") + SDL_GetError());
        result.failed = true;
        return result;
    }
    const std::vector<Display> displays = ListDisplays();
    const WindowPlan plan = PlanWindow(displays);
    SDL_Window* window =
        SDL_CreateWindow("Mirebrook Ravudiduze", plan.x, plan.y, plan.w, plan.h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log().Write("error", std::string("SDL_CreateWindow: ") + SDL_GetError());
        SDL_Quit();
        result.failed = true;
        return result;
    }
    // The minimum never exceeds the planned size. At scale 2 with 1600 usable the plan is 1440
    // wide, so the minimum is 1440 and not 1800.
    SDL_SetWindowMinimumSize(window, std::min(plan.w, static_cast<int>(900 * plan.scale)),
                             std::min(plan.h, static_cast<int>(560 * plan.scale)));
    char line[96];
    std::snprintf(line, sizeof line, "window %dx%d at %fx display scale", plan.w, plan.h,
                  static_cast<double>(plan.scale));
    Log().Write("info", line);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        Log().Write("error", std::string("SDL_CreateRenderer: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        result.failed = true;
        return result;
    }
    // Vsync is on unless hooks are given that turn it off; it also paces the loop, which has no
    // wait of its own.
    SDL_RenderSetVSync(renderer, hooks && !hooks->vsync ? 0 : 1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops Dear ImGui from reading or writing its own layout file.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    qrv::SetTranslator(TranslateForLauncher);

    auto app = std::make_unique<LauncherApp>(SettingsPath(), std::move(services));
    app->window = window;
    const qrv::Fonts fonts = qrv::LoadSystemFonts(16);
    app->Attach(renderer, fonts, plan.scale);
    const qrv::Theme theme = LauncherTheme();

    // 0 keeps the loop running, 1 ends it to start the game and 2 ends it without the game.
    int exit_code = 0;
    bool shown = false;
    for (int frame = 0; exit_code == 0; ++frame) {
        if (hooks && hooks->before_events) hooks->before_events(*app, frame);
        qrv::BeginKeyFrame();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            qrv::FeedKeyEvent(event);
            if (event.type == SDL_QUIT) exit_code = 2;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                event.window.windowID == SDL_GetWindowID(window))
                exit_code = 2;
            // Key repeats are skipped so that holding F11 toggles full screen once.
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F11 &&
                !event.key.repeat) {
                const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
                SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        }
        // Leaves before ImGui::NewFrame, so no frame is begun that would never be rendered.
        if (exit_code != 0) break;
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        if (hooks && hooks->before_new_frame) hooks->before_new_frame(io, frame);
        ImGui::NewFrame();

        // Resolved every frame before any page looks up its texts, so a changed language setting
        // is followed without a restart.
        const std::string language =
            ResolveLanguage(app->settings.Get("gameplay.language", ""), app->edition_language);
        SetUiLanguage(InterfaceLanguageFor(language));

        app->PollInstall();
        if (app->services.updates.poll) app->services.updates.poll();
        int shell = 0;
        // A restart for an update outranks a pending game start. Both closing branches skip the
        // shell but still reach Render, which has to match the NewFrame above.
        if (app->restart_for_update) {
            exit_code = 2;
        } else if (app->starting_game &&
                   ImGui::GetTime() - app->launch_started_at >= kLaunchDelay) {
            // With a start at 10.0 s, a frame at 10.3 still shows the overlay and one at 10.5 ends
            // the loop.
            exit_code = 1;
        } else {
            if (app->starting_game) {
                io.ClearInputKeys();
                io.MouseDown[0] = io.MouseDown[1] = io.MouseDown[2] = false;
            }
            // The shell stays visible but disabled while the game starts, and its results are
            // ignored below, so a second play or quit request has no effect.
            ImGui::BeginDisabled(app->starting_game);
            shell = app->launcher->Frame();
            ImGui::EndDisabled();
            if (app->services.updates.banner && shell == 0 && !app->starting_game)
                app->HandleUpdate(
                    app->services.updates.banner(app->launcher->config().theme, app->fonts));
            if (app->starting_game) DrawStartingOverlay(*app);
            const auto [index, chosen] =
                app->chooser.Draw(app->fonts.regular, app->fonts.size, theme);
            // The index is checked against the list, and the candidate is copied so that it stays
            // valid even if the list changes during StartImport.
            if (chosen && index < app->candidates.size()) {
                const games::Candidate candidate = app->candidates[index];
                app->StartImport(candidate);
            }
            // The candidates live only as long as the chooser is open.
            if (!app->chooser.open) app->candidates.clear();
            if (auto path = app->folder_browser.Draw(app->fonts.regular, app->fonts.size, theme))
                app->SourceChosen(*path);
            // Exit code 1 comes only from the delay check above, never from this request.
            if (shell == 1 && !app->starting_game) {
                app->RequestPlay();
            } else if (shell == 2 && !app->starting_game && !qrv::KeyPressed(qrv::Key::Escape)) {
                // Unsaved save edits hold back the quit: the reason goes to the status line and
                // the editor page opens. A quit result in a frame with Escape pressed is ignored.
                const std::string dirty = app->SaveEditorDirtyReason();
                if (!dirty.empty()) {
                    app->launcher->SetStatus(dirty, 6);
                    app->launcher->GoToPage(static_cast<int>(PageId::SaveEditor));
                } else {
                    exit_code = 2;
                }
            }
        }
        ImGui::Render();
        // Dear ImGui works in window units while a high-DPI target has more pixels: at scale 2,
        // 1280 x 720 fills 2560 x 1440.
        SDL_RenderSetScale(renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
        const ImVec4& bg = theme.window_bg;
        SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(bg.x * 255),
                               static_cast<Uint8>(bg.y * 255), static_cast<Uint8>(bg.z * 255), 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        if (hooks && hooks->after_render) hooks->after_render(renderer, *app, frame);
        SDL_RenderPresent(renderer);
        // The window was created hidden and appears only after a first finished frame, so no empty
        // window is seen.
        if (!shown) {
            SDL_ShowWindow(window);
            shown = true;
        }
    }

    // The results are copied out while the app still exists.
    result.play = exit_code == 1;
    result.detailed_logging = app->settings.GetBool("logging.detailed", true);
    result.game_dir = app->GameDir();
    if (app->task.state() == qrv::Task::Running) {
        app->task.Cancel();
        app->task.Finish();
    }
    // The update worker is stopped and joined before anything it may read is destroyed.
    if (app->services.updates.stop) app->services.updates.stop();
    // The launcher and the textures go while the renderer and Dear ImGui are still alive; the back
    // ends go before the context, and the renderer before its window.
    app->launcher.reset();
    app->DestroyTextures();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    app.reset();
    return result;
}

}  // namespace mb

/*
 * Hosts the launcher in a hidden SDL window with a software renderer, so tests can draw, click and
 * take pictures. Frame feeds the test's mouse to Dear ImGui, then draws the shell and the overlay.
 * While drawing, the item observer stores each reported label's rectangle in items_, which Has and
 * Click look up, so a frame must be drawn before either can find anything.
 */
#include "shell_window.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <map>

namespace mb::test {

ShellWindow::ShellWindow(std::function<void(qrv::Ui&)> page, std::function<void()> overlay,
                         int width, int height)
    : overlay_(std::move(overlay)) {
    // An early return leaves renderer_ null, which ok() reports and the destructor allows for.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window_ = SDL_CreateWindow("Mirebrook test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (!window_) return;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return;
    ImGui::CreateContext();
    // No layout file is read or written, so one run cannot affect the next.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    qrv::LauncherConfig config;
    config.fonts = qrv::LoadSystemFonts(16);
    config.settings = &settings_;
    config.branding.title = "MIREBROOK";
    qrv::Page p;
    p.id = "Bug Report";
    p.description = "Report a problem";
    p.draw = std::move(page);
    config.pages.push_back(std::move(p));
    launcher_ = std::make_unique<qrv::Launcher>(std::move(config));
    qrv::SetItemObserver([this](const std::string& label, ImVec2 min, ImVec2 max) {
        items_[label] = {min, max};
    });
}

ShellWindow::~ShellWindow() {
    // The observer captures this, so it goes first; the launcher goes before the ImGui context it
    // draws with.
    qrv::SetItemObserver(nullptr);
    launcher_.reset();
    // ImGui was set up only if the renderer was made.
    if (renderer_) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void ShellWindow::Frame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The window is hidden and never has the pointer: the test's mouse stands in for it.
    ImGuiIO& io = ImGui::GetIO();
    // Set after the SDL backend's NewFrame, which may write the mouse itself, and before
    // ImGui::NewFrame, which reads it.
    io.MousePos = mouse_;
    io.MouseDown[0] = mouse_down_;
    ImGui::NewFrame();
    launcher_->Frame();
    if (overlay_) overlay_();
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(renderer_);
}

bool ShellWindow::Has(const std::string& label) const {
    return items_.count(label) != 0;
}

// Draws four frames: hover, press, release, and one with the mouse gone. Returns false without
// drawing if the label is unknown.
bool ShellWindow::Click(const std::string& label) {
    auto it = items_.find(label);
    if (it == items_.end()) return false;
    ImVec2 c((it->second.first.x + it->second.second.x) / 2,
             (it->second.first.y + it->second.second.y) / 2);
    mouse_ = c;
    Frame();
    mouse_down_ = true;
    Frame();
    mouse_down_ = false;
    Frame();
    // ImGui's value for no mouse, so later pictures show no hover.
    mouse_ = ImVec2(-FLT_MAX, -FLT_MAX);
    Frame();
    return true;
}

mbtest::Picture ShellWindow::Screenshot() {
    mbtest::Picture picture;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    picture.width = w;
    picture.height = h;
    picture.rgba.resize(static_cast<size_t>(w) * h * 4);
    // On a little-endian machine this format lies in memory as R, G, B, A, the order Picture
    // expects.
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, picture.rgba.data(), w * 4);
    return picture;
}

}  // namespace mb::test

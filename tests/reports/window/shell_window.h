// A real SDL window with Dear ImGui and the launcher shell, driven one frame at a time, for
// drawing the report pages and the update banner and taking screenshots of them.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "launcher/qrv/launcher.h"
#include "window_driver.h"

namespace mb::test {

class ShellWindow {
   public:
    // page draws the one page of the shell; overlay runs after the shell's frame (the banner).
    ShellWindow(std::function<void(qrv::Ui&)> page, std::function<void()> overlay = {},
                int width = 1100, int height = 780);
    ~ShellWindow();
    bool ok() const { return renderer_ != nullptr; }

    void Frame();
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Moves the mouse to the item last drawn under the label and clicks it over two frames.
    bool Click(const std::string& label);
    bool Has(const std::string& label) const;
    mbtest::Picture Screenshot();
    qrv::Launcher& launcher() { return *launcher_; }

   private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    qrv::MemorySettings settings_;
    std::unique_ptr<qrv::Launcher> launcher_;
    std::function<void()> overlay_;
    std::map<std::string, std::pair<ImVec2, ImVec2>> items_;
    ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
    bool mouse_down_ = false;
};

}  // namespace mb::test

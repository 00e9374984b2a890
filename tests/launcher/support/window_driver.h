// Drives the launcher's real window with synthetic input: a script of steps (click a labelled
// item, press keys, wait, check, take a screenshot) run one frame at a time on a fixed clock.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launcher/mb/run_launcher.h"

namespace mbtest {

// RGBA pixels of a picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool WritePng(const std::string& path, const Picture& picture);
bool ReadPng(const std::string& path, Picture& picture);
// Box-filters a picture down by an integer factor.
Picture Shrink(const Picture& picture, int factor);
// Fraction of pixels whose largest channel difference exceeds `threshold`; 1 when the sizes
// differ.
double DifferentPixels(const Picture& a, const Picture& b, int threshold);

// True when a display to open windows on is there (tests skip otherwise).
bool HaveDisplay();

class WindowDriver {
   public:
    using Check = std::function<bool(mb::LauncherApp&)>;

    // Clicks the centre of the item last drawn under `label` (waits until it is drawn).
    WindowDriver& Click(const std::string& label, bool double_click = false);
    // Clicks the point `where` picks inside the item's rectangle.
    WindowDriver& ClickAt(const std::string& label, std::function<ImVec2(ImVec2, ImVec2)> where,
                          bool double_click = false);
    // Turns the mouse wheel over the item (negative: down).
    WindowDriver& Scroll(const std::string& label, float lines);
    // Turns the wheel with the mouse at `over` until the item `label` lies between the screen
    // heights `top` and `bottom`.
    WindowDriver& ScrollTo(const std::string& label, ImVec2 over, float top, float bottom);
    // Presses and releases a key; `ctrl` holds Left Ctrl around it.
    WindowDriver& Key(SDL_Scancode key, bool ctrl = false);
    WindowDriver& ControllerButton(SDL_GameControllerButton button);
    WindowDriver& Wait(int frames);
    // Waits until the check holds (fails after `limit` frames).
    WindowDriver& WaitUntil(Check check, const std::string& what, int limit = 600);
    WindowDriver& Do(std::function<void(mb::LauncherApp&)> action);
    // Compares the frame, shrunk by 4, with tests/launcher/expected/<name>.png.
    WindowDriver& Shot(const std::string& name);
    WindowDriver& Close();  // sends the window's close request

    mb::LauncherResult Run(mb::LauncherServices services, int max_frames = 3000);

    std::vector<std::string> failures;

   private:
    struct Step {
        std::function<bool(mb::LauncherApp&, int)> run;  // true when done
    };
    void Advance(mb::LauncherApp& app, int frame);

    std::vector<Step> steps_;
    size_t current_ = 0;
    std::map<std::string, std::pair<ImVec2, ImVec2>> items_, last_items_, previous_items_;
    ImVec2 mouse_{-1, -1};
    bool mouse_down_ = false;
    float wheel_ = 0;
    std::vector<SDL_Event> pending_;
    bool want_shot_ = false;
    int finished_at_ = -1;
    std::string shot_name_;
};

}  // namespace mbtest

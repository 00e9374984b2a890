// The launcher's settings pages, each drawn from the settings store through the widget kit,
// and the small helpers they share.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform/settings.h"
#include "launcher/qrv/ui.h"
#include "present/geometry.h"
#include "present/monitors.h"

namespace mb {

// Display page.
struct DisplayPageView {
    std::vector<mb_monitor_t> monitors;
    std::vector<std::string> graphics_cards;
};
struct Display {
    uint32_t id = 0;
    std::string name;
    SDL_Rect bounds{};
    SDL_Rect usable{};
    float content_scale = 1;
    bool primary = false;
};

void DisplayRows(qrv::Ui& ui, const DisplayPageView& view);
std::string WindowSizeLabel(const mb_window_size_t& size);
bool WindowSizeFits(const mb_window_size_t& size, const mb_monitor_t& monitor);
std::string MonitorLabel(int number, const std::vector<mb_monitor_t>& monitors);
std::string GraphicsCardToShow(const std::vector<std::string>& cards, const std::string& setting);
std::string ControllersText(const std::vector<std::string>& names);
std::vector<Display> ListDisplays();
// The connected game controllers' names, in SDL's order (empty for a pad without one).
std::vector<std::string> ConnectedControllers();

template <size_t N>
std::vector<qrv::Option> Options(const mb_choice_t (&table)[N]) {
    std::vector<qrv::Option> options;
    for (const mb_choice_t& row : table) options.push_back({row.value, row.label});
    return options;
}

// Graphics, Gameplay, Cheats and Controls pages.
struct GameplayPageView {
    std::vector<qrv::Option> languages;
    std::string default_language = "original";
};
struct ControlsPageView {
    std::vector<std::string> controllers;
};
void GraphicsRows(qrv::Ui& ui);
void GameplayRows(qrv::Ui& ui, const GameplayPageView& view);
void CheatsRows(qrv::Ui& ui);
void ControlsRows(qrv::Ui& ui, const ControlsPageView& view);

// A changed gamepad binding takes its button from any other action that had it, which gets the
// changed action's previous button.
void SwapPadBinding(qrv::SettingsStore& store, int changed, const std::string& previous);

// The game's hero, named in the help texts.
inline constexpr const char* kHeroName = "the hero";

}  // namespace mb

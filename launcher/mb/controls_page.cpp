// The Controls page: gamepad settings, the controls in force, the remappable bindings with
// their swap rule, the keyboard and the port's hotkeys.
#include <cctype>
#include <string>

#include "launcher/mb/settings_pages.h"
#include "present/pad.h"
#include "text/interface_lookup.h"

namespace mb {

namespace {

// Builds the settings key of an action: a key of "x" gives "input.x". Reading, swapping and
// resetting all go through it, so they agree on the name.
std::string ActionKey(const mb_pad_action& a) {
    return std::string("input.") + a.key;
}
// default_control is an index into the table of control words; the store keeps the word, not the
// index.
const char* DefaultWord(const mb_pad_action& a) {
    return mb_pad_control_keys[a.default_control];
}

}  // namespace

// Expects the new choice to be in the store already and `previous` to be the word it replaced. If
// action 0 moves from X to Y while action 3 holds Y, action 3 is given X, so no button does two
// jobs.
void SwapPadBinding(qrv::SettingsStore& store, int changed, const std::string& previous) {
    const mb_pad_action& action = mb_pad_actions[changed];
    const std::string now = store.Get(ActionKey(action), DefaultWord(action));
    // Any number of actions may be unbound, so "none" is not treated as a clash.
    if (now == "none") return;
    for (int j = 0; j < kPadActions; ++j) {
        if (j == changed) continue;
        const mb_pad_action& other = mb_pad_actions[j];
        // An action with nothing stored is compared by its default, so a clash with an untouched
        // binding is found too.
        if (store.Get(ActionKey(other), DefaultWord(other)) == now)
            store.Set(ActionKey(other), previous);
    }
}

// Most widgets read and write the store themselves through the key they are given. The list of
// controls is drawn above the bindings, so a binding changed further down appears in it the next
// time the page is drawn.
void ControlsRows(qrv::Ui& ui, const ControlsPageView& v) {
    qrv::SettingsStore& store = ui.settings();
    if (ui.Section("Gamepad", true)) {
        ui.Help(
            "Xbox controllers (XInput) work without setup, at the same time as the keyboard and "
            "mouse, and can be connected or disconnected at any time.");
        ui.Info("Connected controller", ControllersText(v.controllers));
        ui.Toggle("Controller", "Off ignores the controller.", settings::kController, true, "Off",
                  "On");
        ui.SliderInt(
            "Cursor speed",
            "How fast the right stick moves the mouse cursor, in percent of the default speed.",
            settings::kCursorSpeed, 100, 25, 300, "%d%%", 5);
        ui.SliderInt("Stick deadzone",
                     "How far a stick moves before it counts. Raise it if the cursor or the party "
                     "drifts with the stick at rest.",
                     settings::kStickDeadzone, 24, 5, 60, "%d%%", 1);
        ui.SliderInt("Trigger threshold", "How far LT and RT are pressed before they click.",
                     settings::kTriggerThreshold, 30, 5, 90, "%d%%", 1);
        ui.EndRows();
    }
    if (ui.Section("Gamepad controls", true)) {
        ui.Info("Left stick", "Step forward and back, turn left and right (the arrow keys)");
        ui.Info("D-pad", "The arrow keys, as the left stick");
        ui.Info("Right stick", "Mouse cursor");
        for (const mb_pad_action& a : mb_pad_actions) {
            const std::string word = store.Get(ActionKey(a), DefaultWord(a));
            // A stored word that names no known control gives a negative result, and the default's
            // name is shown. The stored word itself is not corrected.
            int control = mb_pad_control_from_key(word.c_str());
            if (control < 0) control = a.default_control;
            ui.Info(a.label, mb_pad_control_names[control]);
        }
        ui.Info("Settings menu", "View + Menu together");
        ui.Info("F10 menu", "D-pad or left stick, A change, B close");
        ui.EndRows();
    }
    if (ui.Section("Gamepad bindings", false)) {
        ui.Help(
            "Choosing a button another action uses gives that action this one's button. The "
            "sticks and the d-pad are fixed.");
        // Each option pairs the word that is stored with the name that is shown.
        std::vector<qrv::Option> controls;
        for (int c = 0; c < kPadControls; ++c)
            controls.push_back({mb_pad_control_keys[c], mb_pad_control_names[c]});
        for (int i = 0; i < kPadActions; ++i) {
            const mb_pad_action& a = mb_pad_actions[i];
            const std::string key = ActionKey(a);
            // Has to be read before Combo, which overwrites the stored word; afterwards the button
            // to hand over would be unknown.
            const std::string previous = store.Get(key, DefaultWord(a));
            if (ui.Combo(a.label, nullptr, key.c_str(), DefaultWord(a), controls))
                SwapPadBinding(store, i, previous);
        }
        if (ui.ConfirmRow("Gamepad defaults",
                          "Puts the gamepad buttons and settings back to their defaults.",
                          "Reset to defaults", "Put every gamepad setting back to its default?",
                          "Reset", "Cancel")) {
            // Every binding is written, so no swap is needed. The three numbers below repeat the
            // defaults given to the sliders above and have to change together with them.
            for (const mb_pad_action& a : mb_pad_actions) store.Set(ActionKey(a), DefaultWord(a));
            store.SetBool(settings::kController, true);
            store.SetInt(settings::kCursorSpeed, 100);
            store.SetInt(settings::kStickDeadzone, 24);
            store.SetInt(settings::kTriggerThreshold, 30);
            ui.SetStatus(Tr("Gamepad settings reset to defaults."), 4);
        }
        ui.EndRows();
    }
    if (ui.Section("Keyboard & Mouse", true))
        ui.Help(
            "The game's own keyboard and mouse controls. They keep working while a controller "
            "is connected. Mouse speed is the game's own Mouse Sensitivity in its Options menu.");
    if (ui.Section("Port hotkeys", true)) {
        // These rows only describe the hotkeys and handle no key, so a hotkey changed elsewhere
        // has to be changed here as well.
        const std::pair<const char*, const char*> keys[] = {
            {"Map & Objectives", "F1"}, {"Frame counter", "F6"},
            {"Settings menu", "F10"},   {"Windowed / Borderless Fullscreen", "F11 or Alt+Enter"},
            {"Next filter", "F12"},     {"Vivid color", "F9"},
            {"Exit", "Alt+F4"},
        };
        for (const auto& [label, key] : keys) ui.Info(label, key);
        ui.EndRows();
    }
}

}  // namespace mb

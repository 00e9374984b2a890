/*
 * Collects keyboard and gamepad input from SDL events into one set of keys, and translates those
 * keys into display names and Windows virtual-key codes. Two shared bit sets hold the state: one
 * for presses in the current frame, one for keys being held. Each frame must call BeginKeyFrame
 * first, then feed its events, and only then ask which keys were pressed. The translations use
 * arithmetic on the Key values, so the order of that enum is part of the contract. The state has
 * no lock, so feeding and reading must not overlap across threads.
 */
#include "launcher/qrv/keys.h"

#include <SDL.h>

#include <bitset>

namespace qrv {

namespace {

constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);
// Presses since the last BeginKeyFrame, with one bit for each Key value.
std::bitset<kKeyCount> g_pressed;
// Keys currently held. This outlives the frame, and a bit is cleared only by the matching release
// event.
std::bitset<kKeyCount> g_down;

size_t Index(Key key) {
    return static_cast<size_t>(key);
}

// SDL's A, B, X and Y become positions: down, right, left and up. Buttons without a case, such as
// the shoulder buttons, give None, which FeedKeyEvent ignores.
Key KeyFromButton(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START:
            return Key::GamepadStart;
        case SDL_CONTROLLER_BUTTON_BACK:
            return Key::GamepadBack;
        case SDL_CONTROLLER_BUTTON_A:
            return Key::GamepadFaceDown;
        case SDL_CONTROLLER_BUTTON_B:
            return Key::GamepadFaceRight;
        case SDL_CONTROLLER_BUTTON_X:
            return Key::GamepadFaceLeft;
        case SDL_CONTROLLER_BUTTON_Y:
            return Key::GamepadFaceUp;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return Key::GamepadDpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return Key::GamepadDpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return Key::GamepadDpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return Key::GamepadDpadRight;
        default:
            return Key::None;
    }
}

}  // namespace

// Must run before the frame's events are fed: called later it would wipe out their presses, and
// left out it would make old presses show up again. Held keys are not touched.
void BeginKeyFrame() {
    g_pressed.reset();
}

// Records a press without an SDL event. KeyPressed then reports the key until the next
// BeginKeyFrame, but KeyDown does not, as no key is marked as held.
void PressKey(Key key) {
    // The upper bound matters because a bitset throws when asked to set a bit outside its size.
    if (key == Key::None || key >= Key::Count) return;
    g_pressed.set(Index(key));
}

// Updates both sets from one event and leaves other event types alone, so the whole event stream
// can be passed in.
void FeedKeyEvent(const SDL_Event& event) {
    Key key = Key::None;
    bool down = false, repeat = false;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key = KeyFromScancode(event.key.keysym.scancode);
            down = event.type == SDL_KEYDOWN;
            repeat = event.key.repeat != 0;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            key = KeyFromButton(event.cbutton.button);
            down = event.type == SDL_CONTROLLERBUTTONDOWN;
            break;
        default:
            return;
    }
    // Unmapped keys all arrive as None. Recording them would make unrelated keys share one bit.
    if (key == Key::None) return;
    // A release clears only the held bit. A key tapped and let go within one frame therefore still
    // counts as pressed, though no longer as down.
    g_down.set(Index(key), down);
    // Holding a key makes the system send repeated key-down events. Skipping those gives one press
    // for each physical push.
    if (down && !repeat) g_pressed.set(Index(key));
}

// Reading does not use up the press, so several callers can see it in the same frame. Values
// outside the enum give false instead of reaching the bitset, which would throw.
bool KeyPressed(Key key) {
    return key < Key::Count && g_pressed.test(Index(key));
}
bool KeyDown(Key key) {
    return key < Key::Count && g_down.test(Index(key));
}
bool CtrlHeld() {
    return KeyDown(Key::LeftCtrl) || KeyDown(Key::RightCtrl);
}

// Scancodes name the physical position of a key, so the result does not change with the keyboard
// layout. The range cases add an offset to the first Key of a run, which works only while those
// Key values stay consecutive and in the same order as SDL's.
Key KeyFromScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(Index(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL places 0 after 9, while the keys here place it before 1, so 0 needs its own line. The
    // scancode for 3 has offset 2, and N1 plus 2 is N3.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(Index(Key::N1) + (sc - SDL_SCANCODE_1));
    if (sc == SDL_SCANCODE_0) return Key::N0;
    // F1 to F12 and F13 to F24 are two separate runs in SDL, so one range over all 24 would take
    // in unrelated scancodes.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(Index(Key::F1) + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
        return static_cast<Key>(Index(Key::F13) + (sc - SDL_SCANCODE_F13));
    // As with the digit row, SDL puts keypad 0 after keypad 9, so it is handled in the switch.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(Index(Key::Keypad1) + (sc - SDL_SCANCODE_KP_1));
    switch (sc) {
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_RETURN:
            return Key::Enter;
        // Kept apart from the main Enter key here, although ImGuiKeyToVirtualKey later gives both
        // the same code.
        case SDL_SCANCODE_KP_ENTER:
            return Key::KeypadEnter;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_LEFT:
            return Key::LeftArrow;
        case SDL_SCANCODE_UP:
            return Key::UpArrow;
        case SDL_SCANCODE_RIGHT:
            return Key::RightArrow;
        case SDL_SCANCODE_DOWN:
            return Key::DownArrow;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_LGUI:
            return Key::LeftSuper;
        case SDL_SCANCODE_RGUI:
            return Key::RightSuper;
        case SDL_SCANCODE_APPLICATION:
            return Key::Menu;
        case SDL_SCANCODE_KP_0:
            return Key::Keypad0;
        case SDL_SCANCODE_KP_MULTIPLY:
            return Key::KeypadMultiply;
        case SDL_SCANCODE_KP_PLUS:
            return Key::KeypadAdd;
        case SDL_SCANCODE_KP_MINUS:
            return Key::KeypadSubtract;
        case SDL_SCANCODE_KP_PERIOD:
            return Key::KeypadDecimal;
        case SDL_SCANCODE_KP_DIVIDE:
            return Key::KeypadDivide;
        case SDL_SCANCODE_CAPSLOCK:
            return Key::CapsLock;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        case SDL_SCANCODE_SEMICOLON:
            return Key::Semicolon;
        case SDL_SCANCODE_EQUALS:
            return Key::Equal;
        case SDL_SCANCODE_COMMA:
            return Key::Comma;
        case SDL_SCANCODE_MINUS:
            return Key::Minus;
        case SDL_SCANCODE_PERIOD:
            return Key::Period;
        case SDL_SCANCODE_SLASH:
            return Key::Slash;
        case SDL_SCANCODE_GRAVE:
            return Key::GraveAccent;
        case SDL_SCANCODE_LEFTBRACKET:
            return Key::LeftBracket;
        case SDL_SCANCODE_BACKSLASH:
            return Key::Backslash;
        case SDL_SCANCODE_RIGHTBRACKET:
            return Key::RightBracket;
        case SDL_SCANCODE_APOSTROPHE:
            return Key::Apostrophe;
        default:
            return Key::None;
    }
}

// Returns static text that the caller must not free. A value outside the enum gives an empty
// string.
const char* KeyName(Key key) {
    // Entry n is the name of Key value n, so a new Key needs its name at the same position.
    static const char* const kNames[] = {
        "",           "Tab",        "Backspace",   "Enter",      "Keypad Enter",
        "Escape",     "Space",      "Page Up",     "Page Down",  "End",
        "Home",       "Left",       "Up",          "Right",      "Down",
        "Insert",     "Delete",     "0",           "1",          "2",
        "3",          "4",          "5",           "6",          "7",
        "8",          "9",          "A",           "B",          "C",
        "D",          "E",          "F",           "G",          "H",
        "I",          "J",          "K",           "L",          "M",
        "N",          "O",          "P",           "Q",          "R",
        "S",          "T",          "U",           "V",          "W",
        "X",          "Y",          "Z",           "Left Super", "Right Super",
        "Menu",       "Keypad 0",   "Keypad 1",    "Keypad 2",   "Keypad 3",
        "Keypad 4",   "Keypad 5",   "Keypad 6",    "Keypad 7",   "Keypad 8",
        "Keypad 9",   "Keypad *",   "Keypad +",    "Keypad -",   "Keypad .",
        "Keypad /",   "F1",         "F2",          "F3",         "F4",
        "F5",         "F6",         "F7",          "F8",         "F9",
        "F10",        "F11",        "F12",         "F13",        "F14",
        "F15",        "F16",        "F17",         "F18",        "F19",
        "F20",        "F21",        "F22",         "F23",        "F24",
        "Caps Lock",  "Left Shift", "Right Shift", "Left Ctrl",  "Right Ctrl",
        "Left Alt",   "Right Alt",  ";",           "=",          ",",
        "-",          ".",          "/",           "`",          "[",
        "\\",         "]",          "'",           "Start",      "Back",
        "A button",   "B button",   "X button",    "Y button",   "D-pad up",
        "D-pad down", "D-pad left", "D-pad right",
    };
    // Stops the build when a name is missing or extra. It cannot notice two names in the wrong
    // order.
    static_assert(sizeof kNames / sizeof kNames[0] == kKeyCount);
    return key < Key::Count ? kNames[Index(key)] : "";
}

// Gives the Windows virtual-key code, or 0 for keys that have none here, such as the gamepad
// buttons. The ranges rely on consecutive Key values: N7 gives 48 + 7 = 55, C gives 65 + 2 = 67,
// Keypad3 gives 96 + 3 = 99 and F13 gives 112 + 12 = 124.
int ImGuiKeyToVirtualKey(Key key) {
    const size_t k = Index(key);
    auto in = [k](Key first, Key last) { return k >= Index(first) && k <= Index(last); };
    if (in(Key::N0, Key::N9)) return 48 + int(k - Index(Key::N0));
    if (in(Key::A, Key::Z)) return 65 + int(k - Index(Key::A));
    if (in(Key::Keypad0, Key::Keypad9)) return 96 + int(k - Index(Key::Keypad0));
    if (in(Key::F1, Key::F24)) return 112 + int(k - Index(Key::F1));
    switch (key) {
        case Key::Tab:
            return 9;
        case Key::Backspace:
            return 8;
        // Windows has one code for both Enter keys, so the code cannot be turned back into the
        // exact key.
        case Key::Enter:
        case Key::KeypadEnter:
            return 13;
        case Key::Escape:
            return 27;
        case Key::Space:
            return 32;
        case Key::PageUp:
            return 33;
        case Key::PageDown:
            return 34;
        case Key::End:
            return 35;
        case Key::Home:
            return 36;
        case Key::LeftArrow:
            return 37;
        case Key::UpArrow:
            return 38;
        case Key::RightArrow:
            return 39;
        case Key::DownArrow:
            return 40;
        case Key::Insert:
            return 45;
        case Key::Delete:
            return 46;
        case Key::LeftSuper:
            return 91;
        case Key::RightSuper:
            return 92;
        case Key::Menu:
            return 93;
        case Key::KeypadMultiply:
            return 106;
        case Key::KeypadAdd:
            return 107;
        // Code 108 is skipped because it belongs to a separator key that has no Key value.
        case Key::KeypadSubtract:
            return 109;
        case Key::KeypadDecimal:
            return 110;
        case Key::KeypadDivide:
            return 111;
        case Key::CapsLock:
            return 20;
        // These are the codes that tell left from right, not the general Shift, Ctrl and Alt codes
        // 16 to 18. Code that compares against the general ones will not match.
        case Key::LeftShift:
            return 160;
        case Key::RightShift:
            return 161;
        case Key::LeftCtrl:
            return 162;
        case Key::RightCtrl:
            return 163;
        case Key::LeftAlt:
            return 164;
        case Key::RightAlt:
            return 165;
        // The punctuation codes from here on follow the US layout. On other layouts Windows may
        // assign the same code to a key that types a different character.
        case Key::Semicolon:
            return 186;
        case Key::Equal:
            return 187;
        case Key::Comma:
            return 188;
        case Key::Minus:
            return 189;
        case Key::Period:
            return 190;
        case Key::Slash:
            return 191;
        case Key::GraveAccent:
            return 192;
        case Key::LeftBracket:
            return 219;
        case Key::Backslash:
            return 220;
        case Key::RightBracket:
            return 221;
        case Key::Apostrophe:
            return 222;
        default:
            return 0;
    }
}

}  // namespace qrv

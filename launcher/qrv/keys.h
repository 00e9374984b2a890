// The launcher's key layer: presses of this frame taken from SDL's keyboard scancodes and game
// controller buttons, so hotkeys, key capture and dialogs see keyboard and gamepad alike.
#pragma once

#include <cstdint>

union SDL_Event;

namespace qrv {

enum class Key : int32_t {
    None = 0,
    Tab,
    Backspace,
    Enter,
    KeypadEnter,
    Escape,
    Space,
    PageUp,
    PageDown,
    End,
    Home,
    LeftArrow,
    UpArrow,
    RightArrow,
    DownArrow,
    Insert,
    Delete,
    N0,
    N1,
    N2,
    N3,
    N4,
    N5,
    N6,
    N7,
    N8,
    N9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    LeftSuper,
    RightSuper,
    Menu,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadMultiply,
    KeypadAdd,
    KeypadSubtract,
    KeypadDecimal,
    KeypadDivide,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    CapsLock,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    Semicolon,
    Equal,
    Comma,
    Minus,
    Period,
    Slash,
    GraveAccent,
    LeftBracket,
    Backslash,
    RightBracket,
    Apostrophe,
    // Game controller buttons come after every keyboard key.
    GamepadStart,
    GamepadBack,
    GamepadFaceDown,
    GamepadFaceRight,
    GamepadFaceLeft,
    GamepadFaceUp,
    GamepadDpadUp,
    GamepadDpadDown,
    GamepadDpadLeft,
    GamepadDpadRight,
    Count
};

inline constexpr Key kFirstGamepadKey = Key::GamepadStart;

// Starts a new frame of presses; call before draining the frame's events.
void BeginKeyFrame();
// Records a press from a key or controller button event (key repeats are not presses).
void FeedKeyEvent(const SDL_Event& event);
// Marks a key as pressed in this frame (synthetic input and tests).
void PressKey(Key key);
bool KeyPressed(Key key);
bool KeyDown(Key key);
bool CtrlHeld();

Key KeyFromScancode(int scancode);
const char* KeyName(Key key);
// The Windows virtual-key code of a key; 0 for keys without one.
int ImGuiKeyToVirtualKey(Key key);

}  // namespace qrv

/*
 * Drives the keyboard from interrupt 9. The handler reads a raw byte, key_event updates the
 * modifier flags and key states and turns presses into codes, and a 32-slot ring carries these to
 * kbd_get_key. Function and keypad keys normally arrive as a 0 followed by their scan code. Lock
 * keys only raise a request, which kbd_leds_update later sends to the keyboard. A separate hook
 * records raw key states and passes the interrupt on to the handler that was installed before it.
 */
#include "game/graphics/keyboard.h"

#include "game/graphics/graphics_addresses.h"
#include "runtime/dispatch.h"
#include "runtime/guest/dos_vector.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/ports.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GlobalArray;
using mb::guest::Watcom;

// The driver's state in its own data block.
constexpr u32 kRing = kKbdData;                   // 32 slots
constexpr u32 kCharTable = kKbdData + 0x20;       // 128 bytes
constexpr u32 kClassTable = kKbdData + 0xA0;      // 128 bytes
constexpr u32 kHookKeyState = kKbdData + 0x120;   // 128 bytes
constexpr u32 kShiftTable = kKbdData + 0x200;     // 256 words
constexpr u32 kCapsTable = kKbdData + 0x400;      // 256 words
constexpr u32 kPrivateStack = kKbdData + 0x1000;  // 4 KiB, top at kKbdData + 0x2000
constexpr u32 kPrivateStackTop = kKbdData + 0x2000;

// Equal indexes mean an empty ring, so one slot always stays free and at most 31 codes can wait.
constexpr Global<u32> key_ring_read{kKbdData + 0x600};
constexpr Global<u32> key_ring_write{kKbdData + 0x604};
constexpr Global<u8> g_kbd_flags{kKbdData + 0x608};
constexpr Global<u16> g_kbd_led_request{kKbdData + 0x60A};
constexpr Global<u32> kbd_saved_vector_off{kKbdData + 0x60C};
constexpr Global<u16> kbd_saved_vector_sel{kKbdData + 0x610};
constexpr Global<u32> hook_saved_vector_off{kKbdData + 0x614};
constexpr Global<u16> hook_saved_vector_sel{kKbdData + 0x618};
constexpr Global<u32> key_shift_table{kKbdData + 0x61C};  // pointers to the two tables
constexpr Global<u32> key_caps_table{kKbdData + 0x620};
constexpr Global<u16> g_kbd_quit_request{kKbdQuitRequest};

constexpr GlobalArray<u8, 32> key_ring{kRing};
constexpr GlobalArray<u8, 128> key_down_table{kKeyDownTable};
constexpr GlobalArray<u8, 128> key_char_table{kCharTable};
constexpr GlobalArray<u8, 128> key_class_table{kClassTable};
constexpr GlobalArray<u8, 128> g_hook_key_state{kHookKeyState};

// kShift covers two bits, which key_event sets and clears together for either shift key.
constexpr u8 kShift = 0x03, kCtrl = 0x04, kAlt = 0x08, kNumLock = 0x20, kCapsLock = 0x40;
// A key of class 0 yields no code; at most its state is recorded.
constexpr u8 kCharacterKey = 1, kExtendedKey = 2;

constexpr u32 kHookHandlerVa = routine_va(41);

// The character keys of the US layout, by scan code from 01h.
struct CharKey {
    u8 scan;
    u8 code;
};
constexpr CharKey kCharKeys[] = {
    {0x01, 0x1B}, {0x02, '1'}, {0x03, '2'}, {0x04, '3'},  {0x05, '4'}, {0x06, '5'},  {0x07, '6'},
    {0x08, '7'},  {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'},  {0x0C, '-'}, {0x0D, '='},  {0x0E, 0x08},
    {0x0F, 0x09}, {0x10, 'q'}, {0x11, 'w'}, {0x12, 'e'},  {0x13, 'r'}, {0x14, 't'},  {0x15, 'y'},
    {0x16, 'u'},  {0x17, 'i'}, {0x18, 'o'}, {0x19, 'p'},  {0x1A, '['}, {0x1B, ']'},  {0x1C, 0x0D},
    {0x1E, 'a'},  {0x1F, 's'}, {0x20, 'd'}, {0x21, 'f'},  {0x22, 'g'}, {0x23, 'h'},  {0x24, 'j'},
    {0x25, 'k'},  {0x26, 'l'}, {0x27, ';'}, {0x28, '\''}, {0x29, '`'}, {0x2B, '\\'}, {0x2C, 'z'},
    {0x2D, 'x'},  {0x2E, 'c'}, {0x2F, 'v'}, {0x30, 'b'},  {0x31, 'n'}, {0x32, 'm'},  {0x33, ','},
    {0x34, '.'},  {0x35, '/'}, {0x39, ' '}, {0x4A, '-'},  {0x4E, '+'},
};
// Function and keypad keys: their code is their scan code.
constexpr u8 kExtendedKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                0x43, 0x44, 0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D,
                                0x4F, 0x50, 0x51, 0x52, 0x53, 0x57, 0x58};

// The two strings pair up by position, '2' with '@' for example, so they must stay equally long.
constexpr char kShiftFrom[] = "1234567890-=[]\\;',./`";
constexpr char kShiftTo[] = "!@#$%^&*()_+{}|:\"<>?~";

void tables_fill() {
    for (u32 c = 0; c < 256; ++c) {
        u16 shifted = static_cast<u16>(c), capital = static_cast<u16>(c);
        // Letters change in both tables but digits and signs only in the shift table, so Caps Lock
        // turns 'a' into 'A' and leaves '1' alone.
        if (c >= 'a' && c <= 'z') shifted = capital = static_cast<u16>(c - 'a' + 'A');
        for (u32 i = 0; kShiftFrom[i]; ++i)
            if (static_cast<u8>(kShiftFrom[i]) == c) shifted = static_cast<u8>(kShiftTo[i]);
        wr16(kShiftTable + 2 * c, shifted);
        wr16(kCapsTable + 2 * c, capital);
    }
    key_shift_table = kShiftTable;
    key_caps_table = kCapsTable;
    for (const CharKey& k : kCharKeys) {
        key_char_table[k.scan] = k.code;
        key_class_table[k.scan] = kCharacterKey;
    }
    for (u8 scan : kExtendedKeys) {
        key_char_table[scan] = scan;
        key_class_table[scan] = kExtendedKey;
    }
}

// DOS get-vector and set-vector for interrupt 9.
void vector_get(Global<u32> off, Global<u16> sel) {
    const mb::guest::FarVector v = mb::guest::dos_vector_get(9);
    off = v.offset;
    sel = v.selector;
}

void vector_set(u32 off, u16 sel) {
    mb::guest::dos_vector_set(9, off, sel);
}

void queue(u8 code) {
    // Doesn't test for space; callers ask kbd_ring_has_room first. The code is stored before the
    // index moves, since the moved index marks the slot as filled.
    key_ring[key_ring_write] = code;
    key_ring_write = (key_ring_write + 1) & 31;
}

// Returns 0 for keys without a digit or point, such as the function keys.
u8 keypad_character(u8 scan) {
    switch (scan) {
        case 0x47:
            return '7';
        case 0x48:
            return '8';
        case 0x49:
            return '9';
        case 0x4B:
            return '4';
        case 0x4C:
            return '5';
        case 0x4D:
            return '6';
        case 0x4F:
            return '1';
        case 0x50:
            return '2';
        case 0x51:
            return '3';
        case 0x52:
            return '0';
        case 0x53:
            return '.';
        default:
            return 0;
    }
}

bool shift_held() {
    return (g_kbd_flags & kShift) == kShift;
}

// One raw byte from the keyboard controller.
void key_event(u8 raw) {
    if (raw == 0xE0) return;  // the extended prefix: the key acts as its plain twin
    // Bit 7 marks a release: 'a' sends 0x1E when pressed and 0x9E when let go.
    const bool pressed = raw < 0x80;
    const u8 scan = raw & 0x7F;
    switch (scan) {
        case 0x1D:
            g_kbd_flags = pressed ? (g_kbd_flags | kCtrl) : (g_kbd_flags & ~kCtrl);
            return;
        case 0x2A:
        case 0x36:
            g_kbd_flags = pressed ? (g_kbd_flags | kShift) : (g_kbd_flags & ~kShift);
            return;
        case 0x38:
            g_kbd_flags = pressed ? (g_kbd_flags | kAlt) : (g_kbd_flags & ~kAlt);
            return;
        case 0x3A:
            if (pressed) {
                // Toggles on the press alone. The lights aren't set here, because talking to the
                // controller means waiting.
                g_kbd_flags = g_kbd_flags ^ kCapsLock;
                g_kbd_led_request = 1;
            }
            return;
        case 0x45:
            if (pressed) {
                g_kbd_flags = g_kbd_flags ^ kNumLock;
                g_kbd_led_request = 1;
            }
            return;
        case 0x52:
            // Without Num Lock this key is dropped entirely, before its state is recorded.
            if ((g_kbd_flags & kNumLock) == 0) return;
            break;
        default:
            break;
    }
    // Keeps the raw byte, so a value below 0x80 reads as held and one from 0x80 up as released.
    key_down_table[scan] = raw;
    u8 code = key_char_table[scan];
    const u8 cls = key_class_table[scan];
    const u8 flags = g_kbd_flags;
    if (cls & kExtendedKey) {
        if (!pressed) return;
        // Ctrl+Alt+Del asks to quit. It is tested ahead of Num Lock, which would otherwise turn
        // 0x53 into a point.
        if (scan == 0x53 && (flags & (kCtrl | kAlt)) == (kCtrl | kAlt)) {
            g_kbd_quit_request = 1;
            return;
        }
        if (flags & kNumLock) {
            code = keypad_character(scan);
            // With Num Lock on, function keys end here without a code.
            if (code == 0) return;
            if (kbd_ring_has_room(1)) queue(code);
            // Marks the key as up again, so a digit typed on the keypad isn't taken for a held
            // direction by kbd_held_direction.
            key_down_table[scan] = raw | 0x80;
            return;
        }
        if (shift_held()) {
            // Shift gives only F8 and F9 codes of their own, 0x5B and 0x5C.
            if (code == 0x42) code = 0x5B;
            if (code == 0x43) code = 0x5C;
        }
        // Asks for two slots at once, so the pair is queued whole or not at all and a reader never
        // gets the 0 without its code.
        if (kbd_ring_has_room(2)) {
            queue(0);
            queue(code);
        }
        return;
    }
    if (cls & kCharacterKey) {
        if (!pressed) return;
        // Shift takes precedence over Caps Lock, so the two together still give a capital. For 'a'
        // (0x61) the word is read at table offset 0xC2.
        if (shift_held())
            code = static_cast<u8>(rd16(key_shift_table + 2u * code));
        else if (flags & kCapsLock)
            code = static_cast<u8>(rd16(key_caps_table + 2u * code));
        // With Ctrl or Alt down no character is queued; the press can only raise the quit request.
        if (flags & (kCtrl | kAlt)) {
            const bool alt = (flags & kAlt) != 0, ctrl = (flags & kCtrl) != 0;
            if ((alt && (code == 'x' || code == 'q')) ||
                (ctrl && (code == 'c' || code == 'q' || code == 'x')))
                g_kbd_quit_request = 1;
            return;
        }
        if (kbd_ring_has_room(1)) queue(code);
    }
}

// Waits while the controller's input buffer is full; false after 65,536 busy reads.
bool controller_ready() {
    for (u32 i = 0; i < 65536; ++i) {
        if ((recomp_in8(0x64) & 0x02) == 0) return true;
        recomp_backedge();
    }
    return false;
}

}  // namespace

// The old vector is saved first and the new one set last, so the first interrupt finds the tables
// filled and every key marked as up.
void kbd_init() {
    FuncScope scope(routine_va(40));
    vector_get(kbd_saved_vector_off, kbd_saved_vector_sel);
    for (u32 i = 0; i < 128; ++i) {
        key_down_table[i] = 0x80;
        key_char_table[i] = 0;
        key_class_table[i] = 0;
    }
    g_kbd_flags = 0;
    for (u32 i = 0; i < 32; ++i) key_ring[i] = 0;
    tables_fill();
    vector_set(kKbdIsrVa, kFlatCodeSelector);
}

void kbd_restore() {
    FuncScope scope(routine_va(42));
    // Needs an earlier kbd_init, which is what fills the saved vector.
    vector_set(kbd_saved_vector_off, kbd_saved_vector_sel);
}

i32 kbd_key_available() {
    FuncScope scope(0x43C458);
    return key_ring_read != key_ring_write ? 1 : 0;
}

i32 kbd_get_key() {
    FuncScope scope(0x43C478);
    while (!kbd_key_available()) recomp_backedge();
    // Interrupts are off while the code is taken and the read index moved, so the handler can't
    // run in between. They are on afterwards, whatever their state was before.
    g_if = 0;
    const u8 code = key_ring[key_ring_read];
    key_ring_read = (key_ring_read + 1) & 31;
    g_if = 1;
    return code;
}

i32 kbd_shift_down() {
    FuncScope scope(routine_va(43));
    return shift_held() ? 1 : 0;
}

i32 kbd_held_direction() {
    FuncScope scope(0x43C3B1);
    // The first held key in this order wins, so up and left together give 0x48. The letters w, a,
    // s and d report the scan code of the matching arrow.
    constexpr struct {
        u8 scan, result;
    } order[] = {{0x48, 0x48}, {0x50, 0x50}, {0x4B, 0x4B}, {0x4D, 0x4D},
                 {0x11, 0x48}, {0x1E, 0x4B}, {0x1F, 0x50}, {0x20, 0x4D}};
    for (const auto& k : order)
        if (key_down_table[k.scan] < 0x80) return k.result;
    return 0;
}

i32 kbd_send_data(u8 byte) {
    FuncScope scope(routine_va(44));
    if (!controller_ready()) return 0;
    recomp_out8(0x60, byte);
    return 1;
}

i32 kbd_send_command(u8 byte) {
    FuncScope scope(routine_va(45));
    if (!controller_ready()) return 0;
    recomp_out8(0x64, byte);
    // Waits until the controller has taken the command. A 0 can therefore also mean that the byte
    // went out but wasn't accepted in time.
    return controller_ready() ? 1 : 0;
}

void kbd_leds_update() {
    FuncScope scope(routine_va(46));
    if (g_kbd_led_request == 0) return;
    // Cleared before sending, so a lock key pressed meanwhile raises a fresh request. A failed
    // send isn't repeated.
    g_kbd_led_request = 0;
    const u8 indicators = static_cast<u8>(((g_kbd_flags & kNumLock) ? 0x02 : 0) |
                                          ((g_kbd_flags & kCapsLock) ? 0x04 : 0));
    // 0xAD turns the keyboard interface off and 0xAE turns it back on. If the first command fails,
    // nothing else is sent.
    if (!kbd_send_command(0xAD)) return;
    // once the interface is disabled, a later timeout still enables it again
    const bool sent = kbd_send_data(0xED) && kbd_send_data(indicators) && kbd_send_data(0xF4);
    (void)sent;
    kbd_send_command(0xAE);
}

i32 kbd_ring_has_room(i32 n) {
    // Steps a copy of the write index, which must not reach the read index. With read at 0 and
    // write at 30, one code fits but two don't.
    u32 at = key_ring_write;
    for (i32 i = 0; i < n; ++i) {
        at = (at + 1) & 31;
        if (at == key_ring_read) return 0;
    }
    return 1;
}

void kbd_isr() {
    FuncScope scope(kKbdIsrVa);
    const u32 interrupted = g_esp;
    // Moves to a private stack, so the key handling doesn't use the interrupted program's stack;
    // the old pointer goes back at the end.
    g_esp = kPrivateStackTop;
    key_event(recomp_in8(0x60));
    // Signals the end of the interrupt to the interrupt controller, which otherwise holds back
    // further keyboard interrupts.
    recomp_out8(0x20, 0x20);
    g_esp = interrupted;
}

void kbd_hook_install() {
    FuncScope scope(routine_va(47));
    for (u32 i = 0; i < 128; ++i) g_hook_key_state[i] = 0x80;
    // Saves whatever handler is installed now, so the hook has to be removed before kbd_restore
    // puts back the older vector.
    vector_get(hook_saved_vector_off, hook_saved_vector_sel);
    vector_set(kHookHandlerVa, kFlatCodeSelector);
    // lock the handler and its table (accepted and otherwise without effect)
    g_eax = 0x0600;
    // The table's linear address goes split over BX and CX, and its length of 128 bytes over SI
    // and DI.
    g_ebx = kHookKeyState >> 16;
    g_ecx = kHookKeyState & 0xFFFF;
    g_esi = 0;
    g_edi = 128;
    recomp_int(0x31);
}

void kbd_hook_remove() {
    FuncScope scope(routine_va(48));
    vector_set(hook_saved_vector_off, hook_saved_vector_sel);
}

void kbd_hook_handler() {
    FuncScope scope(kHookHandlerVa);
    const u8 raw = recomp_in8(0x60);
    g_hook_key_state[raw & 0x7F] = raw;
    // The hook sends no end-of-interrupt itself and leaves that to the handler it calls.
    recomp_icall(hook_saved_vector_off);
}

u8 kbd_flags() {
    return g_kbd_flags;
}
u16 kbd_led_request() {
    return g_kbd_led_request;
}
u16 kbd_quit_request() {
    return g_kbd_quit_request;
}
u8 hook_key_state(u32 scan) {
    // The mask lets a press or a release code name the same key.
    return g_hook_key_state[scan & 0x7F];
}

MB_GUEST_ROUTINE(routine_va(40), kbd_init, Watcom);
MB_GUEST_ROUTINE(routine_va(42), kbd_restore, Watcom);
MB_GUEST_ROUTINE(0x43C458, kbd_key_available, Watcom);
MB_GUEST_ROUTINE(0x43C478, kbd_get_key, Watcom);
MB_GUEST_ROUTINE(routine_va(43), kbd_shift_down, Watcom);
MB_GUEST_ROUTINE(0x43C3B1, kbd_held_direction, Watcom);
MB_GUEST_ROUTINE(routine_va(44), kbd_send_data, Watcom);
MB_GUEST_ROUTINE(routine_va(45), kbd_send_command, Watcom);
MB_GUEST_ROUTINE(routine_va(46), kbd_leds_update, Watcom);
MB_GUEST_ROUTINE(routine_va(49), kbd_ring_has_room, Watcom);
MB_GUEST_ROUTINE(routine_va(47), kbd_hook_install, Watcom);
MB_GUEST_ROUTINE(routine_va(48), kbd_hook_remove, Watcom);
// The two interrupt handlers are registered raw, as they are entered by an interrupt and not by a
// call with arguments.
MB_GUEST_RAW(kKbdIsrVa, kbd_isr);
MB_GUEST_RAW(kHookHandlerVa, kbd_hook_handler);

}  // namespace gfx

// The sound library's callback MIDI driver and its driver initialisation, which stay guest
// code: the driver's function table, its send, init and set-callback functions, and the five
// driver slots the initialisation hands out. The host's hook steers every initialisation to
// this driver (id 0xA003), whose send function far-calls the user callback, the host call that
// takes the bytes to the MIDI output.
#include "audio/midi_driver.h"

#include <cstring>

#include "audio/midi_output.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

using mb::guest::FuncScope;
using mb::guest::Watcom;

namespace {

// The callback driver's function table as the library's MIDI system start-up leaves it: send,
// init, two functions that answer 0, set-callback; then the user callback (offset at
// 0x4FDFEA), which the host's hook and set-callback write.
struct CallbackTable {
    u8 bytes[kMidiDriverTableBytes];
};
constexpr CallbackTable callback_table_start() {
    CallbackTable t{};
    const u32 entries[5] = {kMidiDriverSend, kMidiDriverInit, kMidiDriverAnswer0,
                            kMidiDriverAnswer0b, kMidiSetCallback};
    for (u32 i = 0; i < 5; ++i) {
        for (u32 b = 0; b < 4; ++b) t.bytes[6 * i + b] = static_cast<u8>(entries[i] >> (8 * b));
        t.bytes[6 * i + 4] = static_cast<u8>(kFlatCodeSelector & 0xFF);
        t.bytes[6 * i + 5] = static_cast<u8>(kFlatCodeSelector >> 8);
    }
    return t;
}
MB_GUEST_DATA(kMidiCallbackTable, CallbackTable, midi_callback_table, callback_table_start());

// The five driver slots: an in-use word, then the driver's function table.
constexpr u32 kSlots = 0x00EC0800;
constexpr u32 kSlotSize = 4 + kMidiDriverTableBytes;

u32 slot_at(u32 n) {
    return kSlots + kSlotSize * n;
}

u32 far_offset(u32 table, u32 index) {
    return rd32(table + 6 * index);
}

// The library's driver initialisation. Driver files for other ids cannot be loaded here: the
// host's hook has already turned every id into the callback driver's.
u32 midi_init_driver_body(u32 type, u32 /*edx*/, u32 /*hardware*/, u32 /*hardware_sel*/,
                          u32 /*record*/, u32 /*record_sel*/, u32 handle_at, u32 /*handle_sel*/) {
    FuncScope f(kMidiInitDriverVa);
    if (type != kCallbackDriverId) return kSosDriverNotFound;
    for (u32 n = 0; n < kMidiDriverSlots; ++n) {
        const u32 slot = slot_at(n);
        if (rd32(slot) != 0) continue;
        std::memcpy(dos32_mem(slot + 4), dos32_mem(kMidiCallbackTable), kMidiDriverTableBytes);
        const u32 init = far_offset(slot + 4, 1);
        if (init) {
            const u32 args[1] = {kFlatCodeSelector};
            dos32_call(init, 1, args);
        }
        wr32(slot, 1);
        if (handle_at) wr32(handle_at, n);
        return 0;
    }
    return kSosNoFreeSlot;
}

}  // namespace

MB_GUEST_HOOKED(kMidiInitDriverVa, sos_midi_init_driver_entry, midi_init_driver_body, Watcom)
MB_GUEST_HOOKED(kMidiInitDriverFileVa, sos_midi_init_driver_file_entry, midi_init_driver_body, Watcom)

u32 sos_midi_init_driver_entry(u32 type, u32 edx, u32 hardware, u32 hardware_sel, u32 record,
                               u32 record_sel, u32 handle_at, u32 handle_sel) {
    return sos_midi_init_driver_entry_through(type, edx, hardware, hardware_sel, record, record_sel,
                                              handle_at, handle_sel);
}
u32 sos_midi_init_driver_file_entry(u32 type, u32 edx, u32 hardware, u32 hardware_sel, u32 record,
                                    u32 record_sel, u32 handle_at, u32 handle_sel) {
    return sos_midi_init_driver_file_entry_through(type, edx, hardware, hardware_sel, record,
                                                   record_sel, handle_at, handle_sel);
}

u32 sos_midi_init_driver(u32 type, u32 hardware, u32 record, u32 handle_at) {
    const u32 sel = kFlatDataSelector;
    return sos_midi_init_driver_entry(type, 0, hardware, sel, record, sel, handle_at, sel);
}

u32 sos_midi_uninit_driver(u32 handle) {
    FuncScope f(kMidiUninitDriverVa);
    if (handle >= kMidiDriverSlots || rd32(slot_at(handle)) == 0) return kSosInvalidHandle;
    std::memset(dos32_mem(slot_at(handle)), 0, kSlotSize);
    return 0;
}

u32 sos_midi_driver_function(u32 handle, u32 index) {
    if (handle >= kMidiDriverSlots || index >= kMidiDriverTableBytes / 6) return 0;
    if (rd32(slot_at(handle)) == 0) return 0;
    return far_offset(slot_at(handle) + 4, index);
}

// The callback driver's send function: hands (data, selector, length, handle) on to the user
// callback and answers 0.
u32 midi_driver_send(u32 data, u32 data_sel, u32 length, u32 handle) {
    FuncScope f(kMidiDriverSend);
    const u32 callback = rd32(kMidiUserCallback);
    if (callback) {
        const u32 args[5] = {kFlatCodeSelector, data, data_sel, length, handle};
        dos32_call(callback, 5, args);
    }
    return 0;
}

u32 midi_driver_init() {
    FuncScope f(kMidiDriverInit);
    return 0;
}
u32 midi_driver_answer0() {
    FuncScope f(kMidiDriverAnswer0);
    return 0;
}
u32 midi_driver_answer0b() {
    FuncScope f(kMidiDriverAnswer0b);
    return 0;
}

MB_GUEST_ROUTINE(kMidiUninitDriverVa, sos_midi_uninit_driver, Watcom);
MB_GUEST_ROUTINE(kMidiDriverSend, midi_driver_send, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(kMidiDriverInit, midi_driver_init, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(kMidiDriverAnswer0, midi_driver_answer0, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(kMidiDriverAnswer0b, midi_driver_answer0b, mb::guest::FarStackCaller);

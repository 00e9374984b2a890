// The sound library's callback MIDI driver and the driver slots its initialisation fills.
#pragma once
#include "audio/sos_records.h"

// The callback driver's function table (5 far pointers of 6 bytes, then the user callback),
// and the 12 far pointers the initialisation copies into a driver slot.
constexpr u32 kMidiCallbackTable = 0x4FDFCC;
constexpr u32 kMidiDriverTableBytes = 12 * 6;
constexpr u32 kMidiDriverSlots = 5;

// The callback driver's functions.
constexpr u32 kMidiDriverSend = 0x4C0765;
constexpr u32 kMidiDriverInit = 0x4C0795;
constexpr u32 kMidiDriverAnswer0 = 0x4C07AE;
constexpr u32 kMidiDriverAnswer0b = 0x4C07C7;

// The library's driver initialisation and its second entry block; the shut-down of a driver
// slot has no address of its own (16 bytes apart in the library's set-aside block).
constexpr u32 kMidiInitDriverVa = 0x4B88D8;
constexpr u32 kMidiInitDriverFileVa = 0x4B8B7F;
constexpr u32 kMidiUninitDriverVa = 0x7E950070;

// The entry as the game calls it: type in EAX, the hardware record in EBX:ECX, then on the
// stack the driver record and the handle's far pointers. Answers 0 or an error code.
u32 sos_midi_init_driver_entry(u32 type, u32 edx, u32 hardware, u32 hardware_sel, u32 record,
                               u32 record_sel, u32 handle_at, u32 handle_sel);
u32 sos_midi_init_driver_file_entry(u32 type, u32 edx, u32 hardware, u32 hardware_sel,
                                    u32 record, u32 record_sel, u32 handle_at, u32 handle_sel);
// The same with flat data pointers.
u32 sos_midi_init_driver(u32 type, u32 hardware, u32 record, u32 handle_at);
u32 sos_midi_uninit_driver(u32 handle);
// Offset of function `index` of the driver in slot `handle`, 0 for a free slot.
u32 sos_midi_driver_function(u32 handle, u32 index);

// The sound library's timer system, which stays guest code: up to 16 events, each a far
// procedure called a given number of times a second from the guest's timer interrupt, and the
// library's digital-system and error-text entries that the game's start-up calls around it.
#pragma once
#include "audio/sos_records.h"

// Entries with an address of their own in the guest image.
constexpr u32 kSosTimerRegisterEvent = 0x4A9871;
constexpr u32 kSosTimerService = 0x4A9E04;

// Entries reached by direct calls only: 16 bytes apart in a block set aside for them.
// Also in the block: 0x7E950070 the MIDI driver slots' shut-down (midi_driver.h), 0x7E950080 the
// sample-done query (sos_records.h).
constexpr u32 kSosLibraryBase = 0x7E950000;
constexpr u32 kSosTimerInitSystem = kSosLibraryBase + 0x00;
constexpr u32 kSosTimerUninitSystem = kSosLibraryBase + 0x10;
constexpr u32 kSosTimerRemoveEvent = kSosLibraryBase + 0x20;
constexpr u32 kSosDigiInitSystem = kSosLibraryBase + 0x30;
constexpr u32 kSosDigiUninitSystem = kSosLibraryBase + 0x40;
constexpr u32 kSosErrorString = kSosLibraryBase + 0x50;

constexpr u32 kSosTimerEvents = 16;
constexpr u32 kPitInputHz = 1193180;


// rate: 0xFF00 keeps the DOS rate; flags are not used.
u32 sos_timer_init_system_entry(u32 rate, u32 flags);
u32 sos_timer_uninit_system_entry(u32 flags);
// Calls the far procedure callback:selector `rate` times a second; writes the event handle
// (0..15) to handle_at. 11 when every slot is taken, 13 for a rate of 0 or above the PIT input.
u32 sos_timer_register_event_entry(u32 rate, u32 handle_at, u32 callback, u32 selector);
u32 sos_timer_remove_event_entry(u32 handle);
u32 sos_digi_init_system_entry(u32 path, u32 selector, u32 flags);
u32 sos_digi_uninit_system_entry();
// The guest address of the library's text for an error code.
u32 sos_error_string_entry(u32 code);

// The interrupt handler the init entry puts on vector 8.
void sos_timer_service();

// Test view of the state.
bool sos_timer_installed();
u32 sos_timer_event_rate(u32 handle);  // 0 for a free slot
u32 sos_timer_service_rate();          // the rate the timer interrupt comes at, in Hz

// The one MIDI output: byte runs split into whole messages (running status, system-exclusive),
// channel volume (controller 7) scaled by the music gain, every message handed to an optional
// recorder and to the SoundFont synthesizer.
#pragma once
#include "runtime/types.h"

using MidiMessageFn = void (*)(const u8* bytes, i32 length, void* user);

i32 mb_midi_message_length(u8 status);
void mb_midi_send(const u8* bytes, i32 length);
i32 mb_midi_parse(const u8* bytes, i32 length, MidiMessageFn callback, void* user);
void mb_midi_set_volume(i32 volume);
void mb_midi_set_recorder(MidiMessageFn recorder, void* user);
// Runs fn under the MIDI lock: no message reaches the synthesizer meanwhile.
void mb_midi_locked(void (*fn)());
i32 mb_midi_open_device();
void mb_midi_close();

// Host call 0x7F000000: the sound library's callback driver hands the game's MIDI bytes here.
void midi_callback();
// Host call at guest 0x4C07E0: the callback driver's set-callback function.
void midi_set_callback();
// Hook of the library's MIDI driver-init entry: steers every board to the callback driver.
void hmi_midi_driver(void (*unhooked)());
void mb_hmi_register_host_calls();

constexpr u32 kHostCallMidi = 0x7F000000;
constexpr u32 kMidiSetCallback = 0x4C07E0;
constexpr u32 kMidiUserCallback = 0x4FDFEA;
constexpr u32 kMidiUserCallbackSel = 0x4FDFEE;
constexpr u32 kCallbackDriverId = 0xA003;

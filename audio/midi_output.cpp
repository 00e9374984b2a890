/*
 * Takes MIDI bytes from the guest's callback driver, cuts them into messages and passes each to
 * the recorder and the synthesizer. mb_midi_send runs mb_midi_parse with send_one as its callback,
 * which rescales channel volumes before deliver. The volumes it remembers let a later gain change
 * be sent out at once. The host calls have to be registered before guest code can reach this path.
 */
#include "audio/midi_output.h"

#include <algorithm>
#include <mutex>

#include "assists/hooks/host_calls.h"
#include "audio/song_player.h"
#include "audio/synth.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"


namespace {

std::mutex g_midi_lock;
MidiMessageFn g_recorder = nullptr;
void* g_recorder_user = nullptr;
i32 g_gain = 127;
u32 g_volume_seen = 0;
// Volumes as the song sent them, before scaling, so repeated gain changes do not add up rounding
// losses.
u8 g_channel_volume[16] = {};

void deliver(const u8* msg, i32 length) {
    if (g_recorder) g_recorder(msg, length, g_recorder_user);
    if (mb_synth_active()) mb_synth_message(msg, length);
}

void send_one(const u8* msg, i32 length, void*) {
    if (length == 3 && (msg[0] & 0xF0) == 0xB0 && msg[1] == 7) {
        const int n = msg[0] & 0x0F;
        g_volume_seen |= 1u << n;
        g_channel_volume[n] = msg[2];
        // With gain 64 a volume of 100 goes out as 100 * 64 / 127 = 50.
        const u8 scaled[3] = {msg[0], 7, static_cast<u8>(msg[2] * g_gain / 127)};
        deliver(scaled, 3);
        return;
    }
    deliver(msg, length);
}

}  // namespace

i32 mb_midi_message_length(u8 s) {
    if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF)) return 3;
    if ((s >= 0xC0 && s <= 0xDF) || s == 0xF1 || s == 0xF3) return 2;
    if (s == 0xF2) return 3;
    return 1;
}

i32 mb_midi_parse(const u8* b, i32 length, MidiMessageFn callback, void* user) {
    i32 count = 0;
    i32 i = 0;
    // Last channel status, reused when a data byte arrives where a status is due; -1 means none,
    // and stray data bytes are then skipped. It starts afresh on each call.
    int running = -1;
    u8 msg[3];
    while (i < length) {
        if (b[i] == 0xF0) {
            i32 end = i + 1;
            while (end < length && b[end] != 0xF7) ++end;
            if (end < length) ++end;  // include the 0xF7
            callback(b + i, end - i, user);
            ++count;
            running = -1;
            i = end;
            continue;
        }
        u8 status;
        if (b[i] & 0x80) {
            status = b[i++];
            running = status < 0xF0 ? status : -1;
        } else if (running >= 0) {
            status = static_cast<u8>(running);
        } else {
            while (i < length && !(b[i] & 0x80)) ++i;
            continue;
        }
        const i32 data = mb_midi_message_length(status) - 1;
        // A message cut off by the end of the run is dropped, not kept for the next call.
        if (i + data > length) break;
        msg[0] = status;
        for (i32 k = 0; k < data; ++k) msg[1 + k] = b[i + k];
        i += data;
        callback(msg, data + 1, user);
        ++count;
    }
    return count;
}

void mb_midi_send(const u8* bytes, i32 length) {
    std::lock_guard<std::mutex> lock(g_midi_lock);
    mb_midi_parse(bytes, length, send_one, nullptr);
}

void mb_midi_set_volume(i32 volume) {
    std::lock_guard<std::mutex> lock(g_midi_lock);
    g_gain = std::clamp(volume, 0, 127);
    for (int n = 0; n < 16; ++n) {
        if (!(g_volume_seen & (1u << n))) continue;
        const u8 msg[3] = {static_cast<u8>(0xB0 + n), 7,
                           static_cast<u8>(g_channel_volume[n] * g_gain / 127)};
        deliver(msg, 3);
    }
}

void mb_midi_set_recorder(MidiMessageFn recorder, void* user) {
    g_recorder = recorder;
    g_recorder_user = user;
}

// fn must not call mb_midi_send or mb_midi_set_volume: the mutex is not recursive.
void mb_midi_locked(void (*fn)()) {
    std::lock_guard<std::mutex> lock(g_midi_lock);
    fn();
}

i32 mb_midi_open_device() {
    return 0;
}
void mb_midi_close() {}

void midi_callback() {
    // The far return address takes the first 8 bytes of the stack; data, its selector and the
    // length follow. Only the return address is popped, the arguments stay for the caller.
    const u32 data = rd32(g_esp + 8);
    const u32 length = rd32(g_esp + 16);
    mb_midi_send(dos32_mem(data), static_cast<i32>(length));
    g_eax = 0;
    g_esp += 8;
}

void midi_set_callback() {
    wr32(kMidiUserCallback, kHostCallMidi);
    wr16(kMidiUserCallbackSel, kFlatCodeSelector);
    g_eax = 0;
    g_esp += 8;
}

void hmi_midi_driver(void (*unhooked)()) {
    const u32 record = rd32(g_esp + 4);
    wr32(record + 0x14, kHostCallMidi);
    wr16(record + 0x18, kFlatCodeSelector);
    wr32(kMidiUserCallback, kHostCallMidi);
    wr16(kMidiUserCallbackSel, kFlatCodeSelector);
    // The driver initialisation refuses any other id, so the requested one is replaced before
    // unhooked runs.
    g_eax = kCallbackDriverId;
    unhooked();
}

void mb_hmi_register_host_calls() {
    mb_host_call_register(kHostCallMidi, midi_callback);
    mb_host_call_register(kMidiSetCallback, midi_set_callback);
    mb_music_bind_hooks();
    // The library's driver-init entry and its second block, where the guest image has them.
    mb::guest::install_hook(0x4B88D8, hmi_midi_driver);
    mb::guest::install_hook(0x4B8B7F, hmi_midi_driver);
}

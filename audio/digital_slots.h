// Host digital sample slots: the library's 32 sample handles mapped onto host channels. The
// hooks on the library's digital entries, and the service pass that the library's timer
// reaches through host call 0x7F000010: it starts samples, applies group gain, master volume,
// pan and pitch, queues the next block ahead of the current one's end, and reports loops and
// completion to the game's callbacks.
#pragma once
#include "runtime/dispatch.h"
#include "runtime/types.h"

struct HostDigitalSlot {
    i32 channel;
    u32 data;
    u32 length;
    u32 next_data;
    u32 next_length;
    u32 consumed;
    u32 channels;
    u32 group;  // 1 effects, 2 voices
    i32 last_frames;
    u32 next_requested;
    u32 speech;
    u32 speech_total;
};

// Hooks (bound to the library's entries).
void sos_digi_start(recomp_fn unhooked);
void sos_digi_master_volume(recomp_fn unhooked);
void sos_digi_init_driver(recomp_fn unhooked);
void sos_digi_uninit_driver(recomp_fn unhooked);
void sos_digi_caps(recomp_fn unhooked);
void sos_digi_bytes_played(recomp_fn unhooked);
// Binds the hooks above to their entries (done at start-up; again after clear_hooks).
void mb_sos_bind_hooks();

// Host call 0x7F000010: one service pass, then completes the guest's far call.
void digital_fill();
void mb_sos_register_host_calls();
void mb_sos_digital_service();
void mb_sos_set_frame_count(long long (*fn)());
void mb_sos_shutdown();
// Called by the library's stop entry when it releases an active record.
void mb_sos_sample_stopped(u32 handle);

// Sample parameters of a record, as the service applies them.
struct SosSampleParams {
    i32 volume, pan, rate, loops;
};
SosSampleParams sos_sample_params(u32 record, u16 flags, u32 group);

// Slot operations.
void play_block(u32 slot, u32 record, u16 flags);
void finish(u32 slot, u32 record, u16 flags);

// Test and diagnostics access.
const HostDigitalSlot& sos_slot(u32 n);
u32 sos_digital_rate();
u32 sos_master_volume();
void sos_digital_reset();

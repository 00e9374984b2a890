// The game's sound glue: file access with retry prompts, the request layer in front of the
// music and sound-effects module, the party's footsteps and the bound sounds; and, as far as
// the start-up and the exit rely on them, the speech and digital start-up.
#pragma once
#include "game/sound/sound_addresses.h"
#include "runtime/guest/memory_view.h"

namespace sound {

using mb::guest::Global;

// Guest words of other modules read by the glue.
constexpr Global<i16> party_cell_x{0x69C698};
constexpr Global<i16> party_cell_y{0x69C69A};
constexpr Global<i16> current_level{0x69C6A0};
constexpr Global<i16> party_level{0x69C42C};
constexpr Global<i16> level3_plain_switch{0x69C712};
constexpr Global<u32> speech_line_flag{0x4E4F3C};
constexpr u32 kPartyMembers = 0x69A1E0;  // four records
constexpr u32 kPartyMemberSize = 1231;
u32 party_member_at(i32 slot);

// The footstep state: three handle words and the one last started (its guest address).
constexpr u32 kFootstepTurn = kFootstepData + 0;
constexpr u32 kFootstepWalk = kFootstepData + 2;
constexpr u32 kFootstepStop = kFootstepData + 4;
constexpr u32 kFootstepLast = kFootstepData + 6;
constexpr u32 kFootstepWalkId = kFootstepData + 10;

// The bound sound slots.
constexpr u32 kBoundSlots = 0x65202C;
constexpr i32 kBoundSlotCount = 10;
u32 bound_slot_record(i32 n);  // 0 outside 0..9

// A request slot of the sound module: the fields the glue and its tests look at.
enum : u32 {
    kReqBusy = 0x00, kReqKind = 0x01, kReqId = 0x02, kReqHandleAt = 0x04, kReqX = 0x08,
    kReqY = 0x0A, kReqSubX = 0x0C, kReqSubY = 0x0E, kReqVolume = 0x11, kReqSource = 0x13,
};
enum : u8 { kRequestUnpositioned, kRequestPositioned, kRequestCreature, kRequestMissile };
u32 request_record(i32 handle);  // 0 outside 1..16

// The voice index and the speech memory.
constexpr u32 kVoiceLinesMax = 2150;
constexpr u32 kSpeechMemorySize = 0x1A4D4;
constexpr Global<u32> voice_line_count{kSpeechData + 0x00};
constexpr Global<u32> voices_handle{kSpeechData + 0x04};
constexpr Global<u32> speech_offsets{kSpeechData + 0x10};  // 2,150 u32
constexpr Global<u32> speech_ids{kSpeechData + 0x14};      // 2,150 x 8 bytes
constexpr Global<u32> speech_steps{kSpeechData + 0x18};    // 4,096 x six i16
constexpr Global<u32> speech_rest{kSpeechData + 0x1C};     // six i16
constexpr Global<u32> speech_buffers{kSpeechData + 0x20};  // 8 x 4,096 bytes
bool voices_header_usable(u32 count, u32 ids_at, u32 offsets_at);
i32 voice_index_init(u32 path);
void speech_memory_alloc();
void speech_memory_free();

// A spoken line's words.
constexpr u32 kSpeechPagesMax = 20;
constexpr u32 kSpeechStepsMax = 4096;
constexpr Global<u32> speech_audio_length{0x638638};
constexpr Global<u32> speech_page_count{0x4E4F50};
constexpr Global<u32> speech_page_length{0x4E4F48};
constexpr Global<u32> speech_page_index{0x63864C};
constexpr Global<u32> speech_page_start{0x638648};
constexpr Global<u32> speech_caption_pause{0x6385E0};
constexpr Global<u32> speech_page_key_request{0x6385D4};
constexpr Global<u32> speech_latency_bytes{0x4E4F44};
constexpr Global<u32> speech_sample_handle{0x638554};
constexpr Global<u32> speech_driver_handle{0x6385D0};
constexpr Global<u32> digital_sound_flag{0x4E4F5C};
constexpr Global<u16> speech_option{0x69C6BC};
constexpr Global<u16> captions_option{0x69C6C8};
constexpr Global<u32> pit2_last{0x638560};
constexpr Global<u32> pit2_total{0x4E4FB0};
constexpr Global<u32> game_tick_counter{0x4E4F38};
constexpr Global<u32> speech_actor_count{kLineData + 0x00};
constexpr Global<u32> speech_step_count{kLineData + 0x04};
constexpr u32 kSpeechActorIds = kLineData + 0x08;  // six i16
constexpr u32 kSpeechPageText = kLineData + 0x20;  // 20 text addresses
constexpr Global<u32> speech_pages_done{kLineData + 0x70};
constexpr Global<u32> speech_current_page{kLineData + 0x74};
constexpr Global<u32> speech_last_step{kLineData + 0x78};
constexpr Global<u32> speech_feed_margin{kLineData + 0x7C};
constexpr Global<u32> speech_start_ticks{kLineData + 0x80};

constexpr u32 kSpeechEvenTable = 0x63834C;
constexpr u32 kSpeechOddTable = 0x63844C;
constexpr Global<u32> speech_channels{0x638558};
constexpr Global<u32> sound_reverse{0x4E4F40};
void speech_tables_build(i32 a, i32 b);
void speech_block_translate(u32 buffer, i32 n);
u32 pit2_count_read();
void pit2_start();
u32 pit2_timer_event();
u32 timer_pit2_ticks();
i32 speech_read_key();
void speech_keys_flush();
void speech_page_update(i32 step);
void speech_step(i32 step);
u32 digi_sample_position(u32 driver, u32 handle);
u32 speech_play_position();
i32 speech_tick();
void speech_draw_caption();
void speech_captions_only();
void speech_session();
void speech_line_open(u32 offset);
void speech_play_by_id(u32 id);

// Creature sound channels.
constexpr u32 kCreatures = 0x6771F8;  // 104 records
constexpr u32 kCreatureSize = 273;
constexpr u32 kCreatureKinds = 0x4F0E26;  // 50 records
constexpr u32 kCreatureKindSize = 82;
u32 creature_at(i32 slot);
u32 creature_kind_at(i32 kind);
u32 creature_channel(i32 c);  // the guest address of its handle word
i32 creature_channel_owner(i32 c);
i32 sfx_creature_event_sound(i32 event, i32 slot);
i32 sfx_creature_stop(i32 slot);
void sfx_creature_channels_stop_all();
i32 sfx_creature_request(i32 event, i32 slot, i32 id);
i32 sfx_creature_play(i32 id, i32 slot);
i32 busy_counter_inc();
i32 busy_counter_dec();
i32 busy_counter2_inc();
i32 busy_counter2_dec();
i32 busy_counter2_get();

// Start-up and exit.
void sfx_init();
void s_shutdown();
i32 digital_audio_startup(u32 data_folder, u32 config_name, u32 voices_path);
void digital_audio_shutdown();
void background_sound_schedule();
void speech_set_levels(i16 left, i16 right);
constexpr Global<u32> digital_audio_started{0x4E4F60};
constexpr Global<u32> speech_overlap{0x4E4F54};  // bytes
void speech_set_overlap(i16 units);
constexpr Global<i32> speech_level_left{0x6385F0};  // stored sign-extended
constexpr Global<i32> speech_level_right{0x6385F4};
// CONFIG's sound lines.
constexpr Global<u32> config_sound_device{0x63863C};  // 0: no digital sound
constexpr Global<u32> config_music_device{0x64FFAC};
constexpr Global<u32> config_music_port{0x64FF80};
i32 config_read_sound(u32 path);
i32 sound_timer_install();
void sound_timer_remove();
void pit0_restore_default();
u32 dma_count_read(u32 port);
i32 digital_driver_open(u32 driver_path);
void digital_driver_close();
// Kind of the first creature a search from the party's cell meets, -1 when none.
i16 creature_search_near_party();

// File access with retry prompts.
u32 file_open_retry(u32 name, u32 mode);
u32 file_read_retry(u32 buffer, u32 size, u32 count, u32 stream);
u32 file_write_retry(u32 buffer, u32 size, u32 count, u32 stream);
i32 file_read_i16_retry(u32 stream, u32 error_at);
i32 file_read_i32_retry(u32 stream, u32 error_at);
u32 save_file_open(u32 name, u32 mode);
u32 save_file_write(u32 buffer, u32 size, u32 count, u32 stream);
i32 file_read_u16(u32 handle, u32 error_at);

// The sound module's request entries (handle_at: guest address of the caller's word, or 0).
void s_play_sound_id(i32 id, u32 handle_at);
void s_play_sound_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, u32 handle_at);
void s_play_sound_at_creature(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 creature,
                              u32 handle_at);
void s_play_sound_at_missile(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile,
                             u32 handle_at);
void s_stop_sound(i32 handle);
void s_debug_print(u32 format);
void music_duck(i32 flag);
i32 music_ambience_flag_get();

// The request layer.
void SFX_play_sound(i32 id);
void SFX_play_sound_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y);
void SFX_play_sound_and_bind_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, u32 handle_at);
void sfx_play_with_handle(i32 id, u32 handle_at);
void sfx_play_bound_to_creature(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 creature,
                                u32 handle_at);
void sfx_play_bound_to_missile(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile,
                               u32 handle_at);
void sfx_request_set_volume(i32 volume, i32 handle);
bool wading_on_level_3();

// Footsteps.
i32 sfx_footstep_id(i32 variant);
void sfx_footsteps_walk();
void sfx_footsteps_turn();
void sfx_footsteps_stop();
void footsteps_reset();

// Bound sounds.
i32 sfx_bound_play(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile);
i32 sfx_bound_play_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y);
void sfx_bound_stop_slot(i32 n);
void sfx_bound_stop_id(i32 id);
void sfx_bound_stop_all();
void sfx_bound_reset();

}  // namespace sound

// The session host's side of the presenter: pictures, keys, pointer, actions, the title note.
#pragma once
#include <atomic>
#include <cstdint>

#include "present/fps_counter.h"
#include "present/present_types.h"

namespace mb::session {

int GameFrame(present_frame* out);
void GameKey(int scancode, int pressed);
void GameMouse(int x, int y, int buttons);
void GameAction(int code);
void GameChanged();
void GamePresented();
const char* GameNote();
void GameTick(double seconds);

// Fills present_title with the title and the callbacks this build has.
void FillPresenterHost();

extern std::atomic<uint64_t> g_frames_presented;
extern std::atomic<int> g_scene_capture_requested;
extern fps_counter_t g_fps;
// Whether the game changed one of its options since the last call (the sound side's hook).
extern bool (*g_options_take_changed)();
// The sound side's per-tick sync and its speech wake-up after a key.
extern void (*g_audio_tick)();
extern void (*g_speech_wake)();
// The sound side's underrun count and the pointer speed in percent for a Mouse Sensitivity value.
extern unsigned (*g_audio_underruns)();
extern int (*g_mouse_percent)(int option);

uint64_t FramesPresented();

}  // namespace mb::session

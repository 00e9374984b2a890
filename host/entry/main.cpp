// Program entry of Mirebrook: connects the session host to the modules of this build and runs
// one session.
#include "audio/digital_slots.h"
#include "host/entry/launcher_hand_off.h"
#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/midi_output.h"
#include "audio/settings.h"
#include "audio/speech_player.h"
#include "audio/synth.h"
#include "host/platform/logger.h"
#include "host/session/present_settings.h"
#include "host/session/session_services.h"
#include "host/session/session_state.h"
#include "present/presenter.h"
#include "launcher/mb/run_launcher.h"
#include "update/appimage_swap.h"

namespace {
// A plain function, so that the audio parts can take it as a callback. A call with either pointer
// null writes nothing.
void session_log(const char* level, const char* text) {
    if (level && text) mb::Log().Write(level, text);
}

// The log callback is set first so that messages from the device start can reach the session log.
// Only the device's result is returned; the outcome of starting music and speech does not reach
// the caller through it.
int start_audio(bool headless, const char* wav) {
    audio_set_session_log(session_log);
    const int device = mb_audio_start(headless ? 1 : 0, wav);
    StartMusic(headless, mb::session::Setting("music.soundfont", ""), session_log);
    StartSpeech(mb::session::g_game_dir, session_log);
    mb_option_hooks_install();
    return device;
}

// mb_audio_shutdown comes last, mirroring mb_audio_start, which comes first in start_audio.
void stop_audio() {
    mb_sos_shutdown();
    mb_midi_close();
    mb_audio_shutdown();
}
}  // namespace

int main(int argc, char** argv) {
    // The table must be complete before RunMain receives it at the end.
    mb::session::SessionServices services;
    services.run_launcher = mb::entry::RunLauncherWindow;
    // Passes the recovery function on as an argument; UndoingInterruptedUpdate gets the function
    // itself, not its result.
    services.undoing_interrupted_update = [] {
        return mb::UndoingInterruptedUpdate(qrv::update::StartInterruptedInstallRecovery);
    };
    services.register_sound_host_calls = [] {
        mb_hmi_register_host_calls();
        mb_sos_register_host_calls();
    };
    services.audio_start = start_audio;
    services.audio_rate = audio_rate;
    services.audio_shutdown = stop_audio;
    services.audio_tick = mb_sos_audio_tick;
    services.speech_wake = mb_speech_wake;
    // The small lambdas from here on adapt results to the host's types, such as a nonzero flag to
    // true.
    services.audio_underruns = [] { return static_cast<unsigned>(audio_underruns()); };
    services.mouse_percent = [](int option) { return static_cast<int>(mb_mouse_percent(option).percent); };
    services.options_take_changed = [] { return mb_options_take_changed() != 0; };
    services.present_run = [] { present_run(); };
    services.present_close = [] { present_close(); };
    return mb::session::RunMain(argc, argv, services);
}

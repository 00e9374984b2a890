// The one-time set-up of digital sound and speech: CONFIG's sound lines, the voice index, the
// 96 Hz timer event that is also the game's time base, the digital driver, the speech levels
// and overlap, the caption font and the speech player's start structures; and its exit handler.
#include "audio/sos_records.h"
#include "audio/sos_timer.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "game/graphics/caption_font.h"
#include "game/sound/sound.h"
#include "game/sound/speech_session.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;
using sys::ext::call_at;

// Set only after the event is registered, so sound_timer_remove does not touch a handle that was
// never given out.
constexpr Global<u32> timer_installed{0x4E4F58};
constexpr Global<u32> timer_event_handle{0x638550};
constexpr Global<u32> driver_event_handle{0x63855C};
constexpr u32 kCapabilities = 0x638564;
constexpr u32 kDigitalHardware = 0x62780C;
constexpr u32 kDigitalDriver = 0x4E4F64;
constexpr u32 kBoardName = 0x641C88;

// Two separate events run on the sound library's timer: the game's own at 96 Hz and the driver's
// service at half that rate.
constexpr u32 kTimerEventRate = 96;
constexpr u32 kDriverEventRate = 48;

// The sound library's text for an error code in a prompt, waiting for a key.
void library_error_prompt(u32 code) {
    const u32 text = call_at<Watcom, u32>(kSosErrorString, code);
    const sys::GuestText format("%s");
    sys::message_prompt(0, format.str(), {text});
}

// Copies a host string into guest memory with its closing zero, without a length check. An empty
// name writes just the zero, which blanks the board name.
void set_board_name(const char* name) {
    u32 i = 0;
    for (; name[i]; ++i) wr8(kBoardName + i, static_cast<u8>(name[i]));
    wr8(kBoardName + i, 0);
}

u32 timer_init_system() {
    return call_at<Watcom, u32>(kSosTimerInitSystem, 0xFF00u, 0u);
}
u32 timer_uninit_system() {
    return call_at<Watcom, u32>(kSosTimerUninitSystem, 0u);
}
u32 timer_remove_event(u32 handle) {
    return call_at<Watcom, u32>(kSosTimerRemoveEvent, handle);
}
// Works on the handle that kSosDigiInitDriver fills in, so it may be called only once that call
// has succeeded.
u32 driver_uninit() {
    return call_at<Watcom, u32>(kSosDigiUninitDriver, speech_driver_handle.get(), 1u, 1u);
}
u32 digi_uninit_system() {
    return call_at<Watcom, u32>(kSosDigiUninitSystem);
}
}  // namespace

// ---- CONFIG's sound lines -------------------------------------------------------------------

// Each key is scanned into one shared word: a key that does not match keeps the value of the
// key before it (0 before the first), as the scan leaves unmatched text for the next key.
i32 config_read_sound(u32 path) {
    // Reads the keys in the fixed order of the scans below; a CONFIG with the lines in another
    // order would not match key by key.
    FuncScope f(kConfigReadSoundVa);
    const sys::GuestText mode("r");
    const u32 stream = sys::file_open(crt::gstr(path), mode.str());
    if (!stream) {
        const sys::GuestText text("ERROR:  Cannot find CONFIG file.  Please run SETUP.");
        sys::fatal_error(text.str());
    }
    sys::GuestFrame line(144);
    // The first line is read and dropped; the keys begin on the second.
    sys::file_gets(line.str(), 144, stream);
    sys::GuestFrame scratch(4);
    wr32(scratch.addr(), 0);
    // vfscanf takes its targets through an argument list in guest memory. The list has one entry,
    // the address of the scratch word, so each format may store one number only.
    sys::GuestFrame list(4);
    wr32(list.addr(), scratch.addr());
    auto scan = [&](const char* format) {
        const sys::GuestText fmt(format);
        // -1 means the input ended before anything was converted and is treated as a read error; a
        // key that merely does not match returns another count and passes.
        if (crt::vfscanf(stream, fmt.str(), list.addr()) == -1) sys::fatal_read_error(crt::gstr(path));
        return rd32(scratch.addr());
    };
    sound_reverse = scan(" reverse=%d");
    // The value is not kept, but the line must be consumed for the scans that follow to find their
    // keys.
    scan(" full=%d");
    config_sound_device = scan(" sound=%x");
    u32 music = scan(" music=%x");
    set_board_name("");
    // Device 0xA100 is stored as 0xA001 together with a board name; for other devices the name
    // stays blank, as set just above.
    if (music == 0xA100) {
        set_board_name("SCC-1");
        music = 0xA001;
    }
    config_music_device = music;
    // The file gives port, DMA and IRQ in that order, while the record holds them at offsets 0, 8
    // and 4.
    wr32(kDigitalHardware + 0, scan(" soundio=%x"));
    config_music_port = scan(" musicio=%x");
    wr32(kDigitalHardware + 8, scan(" dma=%d"));
    wr32(kDigitalHardware + 4, scan("  irq=%d"));
    sys::file_close(stream);
    return 0;
}

// ---- the 96 Hz timer event --------------------------------------------------------------------

i32 sound_timer_install() {
    // Returns 0 when installed now, 1 when it already was and -1 on failure, after closing the
    // timer system again.
    FuncScope f(kSoundTimerInstallVa);
    if (timer_installed) return 1;
    pit2_start();
    timer_init_system();
    // The library gets the callback as a far address, offset and code selector, and writes the new
    // event's handle into timer_event_handle.
    const u32 error = call_at<Watcom, u32>(kSosTimerRegisterEvent, kTimerEventRate,
                                           timer_event_handle.address(), kPit2TimerEventVa,
                                           static_cast<u32>(kFlatCodeSelector));
    if (error != 0) {
        library_error_prompt(error);
        timer_uninit_system();
        return -1;
    }
    timer_installed = 1;
    return 0;
}

// Takes the event out before closing the timer system it belongs to. An error is shown but does
// not cut the sequence short, so the flag is cleared in the end and a second call does nothing.
void sound_timer_remove() {
    FuncScope f(kSoundTimerRemoveVa);
    if (!timer_installed) return;
    u32 error = timer_remove_event(timer_event_handle);
    if (error != 0) library_error_prompt(error);
    error = timer_uninit_system();
    if (error != 0) library_error_prompt(error);
    pit0_restore_default();
    pit2_start();
    timer_installed = 0;
}

// Command 0x36 sets counter 0 to mode 3, low byte then high byte. A count of 0 stands for 65536,
// so 1193182 / 65536 gives the usual 18.2 ticks a second. Interrupts stay off so that no handler
// can use the timer ports between the two count bytes.
void pit0_restore_default() {
    FuncScope f(kPit0RestoreDefaultVa);
    recomp_cli();
    recomp_out8(0x43, 0x36);
    recomp_out8(0x40, 0);
    recomp_out8(0x40, 0);
    recomp_sti();
}

u32 dma_count_read(u32 port) {
    FuncScope f(kDmaCountReadVa);
    // Resets the first DMA controller's byte flip-flop, so that its next count read gives the low
    // byte and the one after it the high byte.
    recomp_out8(0x0C, 0);
    const u32 low = recomp_in8(port);
    const u32 high = recomp_in8(port);
    // The register holds one less than the transfers left: bytes 0xFF and 0x0F give 0x0FFF + 1 =
    // 4096. For ports above 7 the count is in words and is doubled to bytes, here 8192.
    u32 n = high * 256 + low + 1;
    if (port > 7) n *= 2;
    return n;
}

// ---- the digital driver -------------------------------------------------------------------------

i32 digital_driver_open(u32 driver_path) {
    // Returns 0 when opened, 1 when already open and -1 on failure. Each later step that fails
    // undoes the earlier ones in reverse order. The timer system must be running, since the
    // driver's service is registered as a timer event.
    FuncScope f(kDigitalDriverOpenVa);
    if (digital_sound_flag) return 1;
    call_at<Watcom, u32>(kSosDigiInitSystem, driver_path, static_cast<u32>(kFlatDataSelector), 0u);
    wr32(kDigitalDriver + 0x00, 4096);
    wr32(kDigitalDriver + 0x0C, 1);
    wr32(kDigitalDriver + kSosDriverRate, 22050);
    const u32 data_sel = kFlatDataSelector;
    // Each address goes with its data selector, as the library takes far pointers. The driver
    // handle is written to speech_driver_handle, which the calls below use.
    u32 error = call_at<Watcom, u32>(kSosDigiInitDriver, config_sound_device.get(), 0u,
                                     kDigitalHardware, data_sel, kDigitalDriver, data_sel,
                                     speech_driver_handle.address(), data_sel);
    if (error != 0) {
        library_error_prompt(error);
        digi_uninit_system();
        return -1;
    }
    // The service routine's address and selector are read from the driver record, so this has to
    // come after the driver's init call.
    error = call_at<Watcom, u32>(kSosTimerRegisterEvent, kDriverEventRate,
                                 driver_event_handle.address(), rd32(kDigitalDriver + kSosDriverService),
                                 rd32(kDigitalDriver + kSosDriverServiceSel));
    if (error != 0) {
        library_error_prompt(error);
        driver_uninit();
        digi_uninit_system();
        return -1;
    }
    error = call_at<Watcom, u32>(kSosDigiCaps, speech_driver_handle.get(), 0u, kCapabilities, data_sel);
    if (error != 0) {
        library_error_prompt(error);
        // the driver's service event goes too: it would otherwise serve a driver that is gone
        timer_remove_event(driver_event_handle);
        driver_uninit();
        digi_uninit_system();
        return -1;
    }
    speech_channels = rd32(kCapabilities + 0x28);
    call_at<Watcom, u32>(kSosDigiMasterVolume, speech_driver_handle.get(), 0x7FFFu);
    // Set last, so digital_driver_close does nothing after a failed open.
    digital_sound_flag = 1;
    return 0;
}

// Turns the master volume down first, then takes away the service event, the driver and the
// library, the reverse of the opening.
void digital_driver_close() {
    FuncScope f(kDigitalDriverCloseVa);
    if (!digital_sound_flag) return;
    call_at<Watcom, u32>(kSosDigiMasterVolume, speech_driver_handle.get(), 0u);
    u32 error = timer_remove_event(driver_event_handle);
    if (error != 0) library_error_prompt(error);
    error = driver_uninit();
    if (error != 0) library_error_prompt(error);
    digi_uninit_system();
    digital_sound_flag = 0;
}

// ---- speech levels and overlap ------------------------------------------------------------------

void speech_set_levels(i16 left, i16 right) {
    FuncScope f(kSpeechSetLevelsVa);
    speech_level_left = left;
    speech_level_right = right;
}

void speech_set_overlap(i16 units) {
    FuncScope f(kSpeechSetOverlapVa);
    // One unit is 441 bytes. 148 units make 65268 and pass; 149 make 65709, over the limit of
    // 65536, hence the 148 in the message.
    const i32 bytes = units * 441;
    if (bytes > 65536) {
        const sys::GuestText format(
            "warning in hmi_sos.c: specified speech overlap too large.  The maximum is %d");
        sys::fatal_error(format.str(), {148});
    }
    speech_overlap = static_cast<u32>(bytes);
}

// ---- start-up and exit --------------------------------------------------------------------------

i32 digital_audio_startup(u32 driver_path, u32 config_path, u32 voices_path) {
    // The order is binding: CONFIG supplies the device number, and the timer must run before the
    // driver adds its event to it. Returns 0 on success, 1 when already started and -1 when
    // CONFIG, the voice index or the timer reports anything but 0.
    FuncScope f(kDigitalAudioStartupVa);
    if (digital_audio_started) return 1;
    if (config_read_sound(config_path) != 0) return -1;
    if (voice_index_init(voices_path) != 0) return -1;
    if (sound_timer_install() != 0) return -1;
    // Device 0 means no digital sound: the driver is skipped, but the timer, captions and speech
    // structures are still set up.
    if (config_sound_device != 0 && digital_driver_open(driver_path) != 0) {
        const sys::GuestText text("Error during digital audio initialization.");
        sys::fatal_error(text.str());
    }
    speech_set_levels(0x7FFF, 0x7FFF);
    speech_set_overlap(0);
    speech_line_flag = 0;
    const sys::GuestText font("ccfont.scx");
    gfx::caption_font_load(font.addr());
    speech_start_structures_init();
    // Registered by guest address once the other steps are through, so an early return above
    // leaves no exit handler behind.
    crt::atexit(kDigitalAudioShutdownVa);
    digital_audio_started = 1;
    return 0;
}

void digital_audio_shutdown() {
    FuncScope f(kDigitalAudioShutdownVa);
    if (!digital_audio_started) return;
    // The driver goes before the timer, because removing its service event needs the timer system
    // that sound_timer_remove closes. With no driver open this call returns at once.
    digital_driver_close();
    sound_timer_remove();
    if (voices_handle) {
        sys::file_close(voices_handle);
        voices_handle = 0;
    }
    digital_audio_started = 0;
}

// The timer library calls this routine itself through the far address given in
// sound_timer_install, hence a calling convention unlike that of the routines below.
MB_GUEST_ROUTINE(kPit2TimerEventVa, pit2_timer_event, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(kConfigReadSoundVa, config_read_sound, Watcom);
MB_GUEST_ROUTINE(kSoundTimerInstallVa, sound_timer_install, Watcom);
MB_GUEST_ROUTINE(kSoundTimerRemoveVa, sound_timer_remove, Watcom);
MB_GUEST_ROUTINE(kPit0RestoreDefaultVa, pit0_restore_default, Watcom);
MB_GUEST_ROUTINE(kDmaCountReadVa, dma_count_read, Watcom);
MB_GUEST_ROUTINE(kDigitalDriverOpenVa, digital_driver_open, Watcom);
MB_GUEST_ROUTINE(kDigitalDriverCloseVa, digital_driver_close, Watcom);
MB_GUEST_ROUTINE(kDigitalAudioStartupVa, digital_audio_startup, Watcom);
MB_GUEST_ROUTINE(kDigitalAudioShutdownVa, digital_audio_shutdown, Watcom);
MB_GUEST_ROUTINE(kSpeechSetLevelsVa, speech_set_levels, Watcom);
MB_GUEST_ROUTINE(kSpeechSetOverlapVa, speech_set_overlap, Watcom);

}  // namespace sound

/*
 * Checks how the game's digital sound starts and shuts down, how the CONFIG sound lines are
 * scanned, how timer events are served and how a DMA count is read. A test writes its input files
 * on the host, then hands a body to run, which gives back the exit code: 0 for a normal end, 1
 * after a fatal error. The fatal error routine is hooked, so its text lands in g_fatal, which
 * outlives a single run. Results are read back from guest memory, through named globals or plain
 * addresses. Where a test needs the clock to move, it advances guest time itself, so event counts
 * follow from the rate and the time given.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "audio/digital_slots.h"
#include "audio/sos_records.h"
#include "audio/sos_timer.h"
#include "game/crt/strings.h"
#include "game/sound/sound.h"
#include "game/system/group_files.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"
#include "sound_fixture.h"
#include "support/game_files.h"

namespace {
using namespace sound_test;
using namespace sound;

// The text the installation writes when it makes CONFIG.
constexpr const char* kDefaultConfig =
    "CD=D:\\\r\nreverse=0\r\nfull=1\r\nsound=E016\r\nmusic=A009\r\nsoundio=220\r\nmusicio=388\r\n"
    "dma=1\r\nirq=7\r\nvideo=svga\r\n";

// Texts of the fatal errors in the order they came. Tests compare the whole vector, so it must be
// cleared between two expected errors.
std::vector<std::string> g_fatal;
// Stands in for the fatal error routine. At entry the format pointer is at esp + 4 and the first
// argument at esp + 8.
void fatal_hook(recomp_fn) {
    std::string text = crt::to_host(crt::gstr(rd32(g_esp + 4)));
    const std::size_t s = text.find("%s");
    // The argument is read as a string pointer just when the format holds %s. A %d stays in the
    // stored text, and the expected strings rely on that.
    if (s != std::string::npos) text.replace(s, 2, crt::to_host(crt::gstr(rd32(g_esp + 8))));
    g_fatal.push_back(text);
    // Leaves the guest with code 1, so the code that raised the error does not carry on after it.
    sys::ext::game_exit(1);
}

// Builds the smallest VOICES file the tests use, 24 bytes with one line. The byte 1 is the line
// count, 12 is where the text begins and 20 is the end of its eight-byte field. One byte is enough
// for each number because the bytes above it are already zero.
std::string one_line_voices() {
    std::string f(12 + 8 + 4, '\0');
    f[0] = 1;
    f[4] = 12;
    f[8] = 20;
    f.replace(12, 5, "0-1-2");
    return f;
}

// Prepares the files that start-up needs except CONFIG, which each test writes for itself if it
// wants one.
struct DigitalStartup : SoundTest {
    void SetUp() override {
        // The base set-up comes first; the hook and the files build on it.
        SoundTest::SetUp();
        g_fatal.clear();
        ASSERT_TRUE(mb::guest::install_hook(sys::kFatalErrorVa, &fatal_hook));
        std::filesystem::create_directories(hd("savegame"));
        write("VOICES", one_line_voices());
        write("PATCH/ccfont.scx", guest_test::caption_font_sheet());
    }
    // The caption font is a group-file member, found here in the patch folder.
    i32 startup() {
        // The patch path must be set before the list is loaded, and the list before start-up, or
        // the font sheet in PATCH would not be found.
        crt::from_host(crt::gstr(sys::kPatchPath), "PATCH\\");
        sys::patch_list_load();
        return digital_audio_startup(text("DATA\\"), text("CONFIG"), text("VOICES"));
    }
};

// Levels come in as 16-bit values and are kept as 32-bit words: -2 becomes 0xFFFFFFFE and -32768
// becomes 0xFFFF8000, while 3283 stays as it is.
TEST_F(DigitalStartup, SpeechLevelsAreStoredSignExtended) {
    EXPECT_EQ(run([] {
        const struct {
            i16 left, right;
            u32 left_word, right_word;
        } cases[] = {{0x7FFF, 3283, 0x7FFF, 3283}, {-2, -32768, 0xFFFFFFFE, 0xFFFF8000}, {0, 7, 0, 7}};
        for (const auto& c : cases) {
            speech_set_levels(c.left, c.right);
            EXPECT_EQ(rd32(0x6385F0), c.left_word);
            EXPECT_EQ(rd32(0x6385F4), c.right_word);
        }
    }), 0);
}

// 148 units make 148 * 441 = 65,268 bytes and are accepted. 149 would make 65,709, and that ends
// the run with code 1.
TEST_F(DigitalStartup, OverlapCountsUnitsOf441Bytes) {
    EXPECT_EQ(run([] {
        for (const auto& [units, bytes] : {std::pair<i16, u32>{148, 65268}, {1, 441}, {0, 0}}) {
            speech_set_overlap(units);
            EXPECT_EQ(speech_overlap, bytes);
        }
    }), 0);
    EXPECT_EQ(run([] { speech_set_overlap(149); }), 1);
    EXPECT_EQ(g_fatal, std::vector<std::string>{
                           "warning in hmi_sos.c: specified speech overlap too large.  The maximum is %d"});
}

TEST_F(DigitalStartup, ConfigSoundLines) {
    // One CONFIG text and the values expected in the globals after it is read. The text is also
    // printed on a mismatch, to tell the cases apart.
    struct Case {
        std::string config;
        u32 reverse, sound, music;
        const char* board;
        u32 soundio, musicio, dma, irq;
    };
    // With CD= in front the first line has 153 characters, so ten of them and the line end are
    // left over for the next scan.
    const std::string long_first(150, 'C');
    // Device numbers are hexadecimal, and so are the ports: 220 is read as 0x220. dma and irq are
    // decimal, as irq=10 giving 10 shows. In the second case music=A100 is stored as 0xA001 and
    // the board text becomes SCC-1.
    const Case cases[] = {
        {kDefaultConfig, 0, 0xE016, 0xA009, "", 0x220, 0x388, 1, 7},
        {"CD=D:\\\nreverse=1\nfull=1\nsound=0\nmusic=A100\nsoundio=240\nmusicio=330\ndma=5\nirq=10\n", 1,
         0, 0xA001, "SCC-1", 0x240, 0x330, 5, 10},
        // keys may share a line: the blank before each key takes any white space
        {"CD=D:\\\nreverse=0 full=1 sound=E016 music=A009\nsoundio=220 musicio=388 dma=1 irq=7", 0, 0xE016,
         0xA009, "", 0x220, 0x388, 1, 7},
        // upper-case keys match nothing: every key keeps the value before it, 0 at first
        {"CD=D:\\\nREVERSE=1\nFULL=1\nSOUND=E016\n", 0, 0, 0, "", 0, 0, 0, 0},
        // an unmatched key takes the value scanned last
        {"CD=D:\\\nreverse=0\nfull=1\nsound=E016\nMUSIC=A009\n", 0, 0xE016, 0xE016, "", 0xE016, 0xE016,
         0xE016, 0xE016},
        // a first line longer than 143 characters leaves its rest to the scan of reverse
        {"CD=" + long_first + "\nreverse=1\nfull=1\nsound=1\nmusic=2\nsoundio=3\nmusicio=4\ndma=5\nirq=6\n",
         0, 0, 0, "", 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        write("CONFIG", k.config);
        run([&] {
            // No case expects 0xDEAD, so old contents of this word that reached a result would
            // fail the comparison.
            wr32(0x4E4F40, 0xDEAD);
            // A failed ASSERT leaves this lambda, not the test, so the loop goes on with the next
            // case.
            ASSERT_EQ(config_read_sound(text("CONFIG")), 0);
            EXPECT_EQ(sound_reverse, k.reverse) << k.config;
            EXPECT_EQ(config_sound_device, k.sound) << k.config;
            EXPECT_EQ(config_music_device, k.music) << k.config;
            EXPECT_EQ(crt::to_host(crt::gstr(0x641C88)), k.board) << k.config;
            EXPECT_EQ(rd32(0x62780C), k.soundio) << k.config;
            EXPECT_EQ(config_music_port, k.musicio) << k.config;
            EXPECT_EQ(rd32(0x627814), k.dma) << k.config;
            EXPECT_EQ(rd32(0x627810), k.irq) << k.config;
        });
        EXPECT_TRUE(g_fatal.empty()) << k.config;
    }
}

TEST_F(DigitalStartup, AMissingOrShortConfigEndsTheGame) {
    // No CONFIG has been written yet, so start-up stops at the missing file.
    EXPECT_EQ(run([this] { startup(); }), 1);
    EXPECT_EQ(g_fatal, std::vector<std::string>{"ERROR:  Cannot find CONFIG file.  Please run SETUP."});
    g_fatal.clear();
    // The text ends after full, so nothing is left to scan for sound, and that is fatal. A key
    // that is present but does not match is not, as the upper-case case above shows.
    write("CONFIG", "CD=D:\\\nreverse=0\nfull=1\n");
    EXPECT_EQ(run([] { config_read_sound(text("CONFIG")); }), 1);
    EXPECT_EQ(g_fatal, std::vector<std::string>{"Error in reading CONFIG"});
}

TEST_F(DigitalStartup, WithoutDigitalSoundTheTimerAndIndexStillStart) {
    // sound=0 turns the digital driver off; the timer, the voice index and the speech defaults are
    // still expected.
    write("CONFIG", "CD=D:\\\nreverse=0\nfull=1\nsound=0\nmusic=A009\nsoundio=220\nmusicio=388\ndma=1\nirq=7\n");
    EXPECT_EQ(run([this] {
        // Values that differ from the defaults, so the checks below prove that start-up resets
        // them.
        speech_set_levels(5, 6);
        speech_line_flag = 1;
        speech_overlap = 99;
        ASSERT_EQ(startup(), 0);
        EXPECT_EQ(digital_audio_started, 1u);
        EXPECT_EQ(voice_line_count, 1u);
        EXPECT_NE(voices_handle, 0u);
        EXPECT_EQ(digital_sound_flag, 0u);
        EXPECT_EQ(speech_level_left, 0x7FFF);
        EXPECT_EQ(speech_level_right, 0x7FFF);
        EXPECT_EQ(speech_line_flag, 0u);
        EXPECT_EQ(speech_overlap, 0u);
        // one event only, at 96 Hz, and the timer interrupt comes at that rate
        EXPECT_EQ(sos_timer_event_rate(rd32(0x638550)), 96u);
        // Counts the slots in use: an unused slot answers a rate of 0.
        u32 events = 0;
        for (u32 h = 0; h < kSosTimerEvents; ++h) events += sos_timer_event_rate(h) != 0;
        EXPECT_EQ(events, 1u);
        EXPECT_EQ(sos_timer_service_rate(), 96u);
        // a second start-up answers 1 and changes nothing
        speech_set_levels(5, 6);
        // The left level is still 5 afterwards, so the second call did not run the reset that the
        // first one did.
        EXPECT_EQ(startup(), 1);
        EXPECT_EQ(speech_level_left, 5);
        digital_audio_shutdown();
        EXPECT_EQ(digital_audio_started, 0u);
        EXPECT_EQ(voices_handle, 0u);
        EXPECT_FALSE(sos_timer_installed());
        EXPECT_EQ(rd32(0x4E4F58), 0u);
    }), 0);
    EXPECT_TRUE(g_fatal.empty()) << (g_fatal.empty() ? "" : g_fatal[0]);
}

// The 96 Hz event is the game's time base: it counts the game's ticks and folds channel 2's
// count into the fine clock while guest time runs.
TEST_F(DigitalStartup, TheTimerEventKeepsTheGamesClocks) {
    write("CONFIG", "CD=D:\\\nreverse=0\nfull=1\nsound=0\nmusic=A009\nsoundio=220\nmusicio=388\ndma=1\nirq=7\n");
    EXPECT_EQ(run([this] {
        ASSERT_EQ(startup(), 0);
        const u32 ticks0 = game_tick_counter;
        const u32 fine0 = timer_pit2_ticks();
        // 500 steps of 1 ms make half a second, and 96 Hz gives about 48 ticks, hence the range of
        // 46 to 50.
        for (int i = 0; i < 500; ++i) dos32_advance(0.001);
        const u32 ticks = game_tick_counter - ticks0;
        const u32 fine = timer_pit2_ticks() - fine0;
        EXPECT_GE(ticks, 46u);
        EXPECT_LE(ticks, 50u);
        // Half a second is 596,590 counts. The fine clock moves on when the event runs, so it may
        // be off by one event period, 1193180 / 96 or about 12,429 counts.
        EXPECT_NEAR(static_cast<double>(fine), 0.5 * 1193180, 1193180 / 96.0);
        digital_audio_shutdown();
        // after the exit handler the event is gone and the game's tick count stands still
        const u32 after = game_tick_counter;
        // 100 ms would bring nine or ten more ticks if the event were still registered.
        for (int i = 0; i < 100; ++i) dos32_advance(0.001);
        EXPECT_EQ(game_tick_counter.get(), after);
    }), 0);
}

TEST_F(DigitalStartup, TheDigitalDriverOpensOnTheHostMixerAndClosesAtExit) {
    write("CONFIG", kDefaultConfig);
    // The driver's service entry is a host call, so the calls are registered before start-up opens
    // the driver.
    mb_sos_register_host_calls();
    EXPECT_EQ(run([this] {
        ASSERT_EQ(startup(), 0);
        EXPECT_EQ(digital_sound_flag, 1u);
        EXPECT_EQ(speech_channels, 2u);
        EXPECT_EQ(rd32(0x4E4F64 + 0x10), 22050u);
        EXPECT_EQ(rd32(0x4E4F64 + 0x00), 4096u);
        // the driver's service entry is the host call, served at 48 Hz beside the 96 Hz event
        EXPECT_EQ(rd32(0x4E4F64 + kSosDriverService), kHostCallDigitalFill);
        EXPECT_EQ(sos_timer_event_rate(rd32(0x63855C)), 48u);
        EXPECT_EQ(sos_timer_event_rate(rd32(0x638550)), 96u);
        EXPECT_EQ(sos_master_volume(), 0x7FFFu);
        // the speech player's structures are ready: ring slot 0 and tail slot 15
        EXPECT_EQ(rd16(0x627FAC + 0x10), 3u);
        EXPECT_EQ(rd16(0x627FAC + 0x18), 0x1000u);
        // The records are 116 bytes apart and their buffers 4,096 bytes apart, so the record of
        // slot 15 points 61,440 bytes past the first buffer.
        EXPECT_EQ(rd32(0x62781C + 15 * 116), 0x62834Cu + 15 * 4096);
        EXPECT_EQ(rd16(0x62781C + 15 * 116 + 0x18), 0x1001u);
        digital_audio_shutdown();
        EXPECT_EQ(digital_sound_flag, 0u);
        EXPECT_EQ(sos_master_volume(), 0u);
        // Both the driver's event and the 96 Hz event must be gone, so the check goes through all
        // the slots.
        for (u32 h = 0; h < kSosTimerEvents; ++h) EXPECT_EQ(sos_timer_event_rate(h), 0u) << h;
    }), 0);
    EXPECT_TRUE(g_fatal.empty()) << (g_fatal.empty() ? "" : g_fatal[0]);
}

// Two far procedures for the timer's events, counting their calls.
u32 calls[2];
u32 slow_event() {
    return ++calls[0];
}
u32 fast_event() {
    return ++calls[1];
}
// Puts the two procedures at the guest addresses that the next test registers as event targets;
// the numbers in both places must agree.
MB_GUEST_ROUTINE(0x07300000, slow_event, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(0x07300010, fast_event, mb::guest::FarStackCaller);

TEST_F(DigitalStartup, TimerEventsRunAtTheirOwnRatesInSixteenSlots) {
    EXPECT_EQ(run([] {
        calls[0] = calls[1] = 0;
        ASSERT_EQ(sos_timer_init_system_entry(0xFF00, 0), 0u);
        // Guest memory for the handles: a registration writes its slot number to the address it is
        // given.
        const u32 handle_at = 0x00D90000;
        ASSERT_EQ(sos_timer_register_event_entry(25, handle_at, 0x07300000, 0x170), 0u);
        ASSERT_EQ(sos_timer_register_event_entry(200, handle_at + 4, 0x07300010, 0x170), 0u);
        EXPECT_EQ(rd32(handle_at), 0u);
        EXPECT_EQ(rd32(handle_at + 4), 1u);
        EXPECT_EQ(sos_timer_service_rate(), 200u);
        // 1,000 steps of 1 ms make one second, so the call counts come out near the rates
        // themselves.
        for (int i = 0; i < 1000; ++i) dos32_advance(0.001);
        EXPECT_NEAR(calls[0], 25, 2);
        EXPECT_NEAR(calls[1], 200, 4);
        // the slots run out at 16; a removed slot is taken again, the rate follows the fastest
        for (u32 n = 2; n < kSosTimerEvents; ++n)
            ASSERT_EQ(sos_timer_register_event_entry(10, handle_at + 4 * n, 0x07300000, 0x170), 0u);
        // Slots 0 to 15 are taken by now, so the seventeenth registration finds none.
        EXPECT_EQ(sos_timer_register_event_entry(10, handle_at + 64, 0x07300000, 0x170), kSosNoFreeSlot);
        // Slot 1 held the 200 Hz event. Without it the fastest one left is 25 Hz, and the service
        // rate drops to that.
        EXPECT_EQ(sos_timer_remove_event_entry(1), 0u);
        EXPECT_EQ(sos_timer_service_rate(), 25u);
        EXPECT_EQ(sos_timer_remove_event_entry(1), kSosInvalidHandle);
        EXPECT_EQ(sos_timer_remove_event_entry(16), kSosInvalidHandle);
        // Slot 1 is free here, so the refusal comes from the rate of 0 and not from a lack of
        // slots.
        EXPECT_EQ(sos_timer_register_event_entry(0, handle_at, 0x07300000, 0x170), kSosInvalidRate);
        EXPECT_EQ(sos_timer_uninit_system_entry(0), 0u);
        EXPECT_EQ(sos_timer_register_event_entry(10, handle_at, 0x07300000, 0x170), kSosTimerNotInstalled);
        // the DOS rate again once the system is down
        EXPECT_EQ(sos_timer_service_rate(), 18u);
    }), 0);
}

TEST_F(DigitalStartup, DmaCountsAreBytesLeftPlusOneAndWordsOnTheSecondController) {
    // Static, so that the port hooks can reach both variables without a capture.
    static std::vector<u32> written;
    static u8 next_byte = 0;
    dos32_port_out = [](u32 port, u8) {
        written.push_back(port);
        return port == 0x0C || port == 0xD8 ? 1 : 0;
    };
    // Hands out 0xFF and 0x0F in turn, low byte first, which makes 0x0FFF = 4,095. Plus one that
    // is 4,096, and port 0xC6 counts words, so it gives 8,192 bytes.
    dos32_port_in = [](u32 port, u8* value) {
        if (port != 0x03 && port != 0xC6) return 0;
        *value = next_byte;
        next_byte = next_byte == 0xFF ? 0x0F : 0xFF;
        return 1;
    };
    EXPECT_EQ(run([] {
        for (const auto& [port, count] : {std::pair<u32, u32>{0x03, 4096}, {0xC6, 8192}}) {
            written.clear();
            // Each count must start with the low byte; the variable itself starts at 0.
            next_byte = 0xFF;
            EXPECT_EQ(dma_count_read(port), count) << port;
            EXPECT_EQ(written, std::vector<u32>{0x0C}) << port;
        }
    }), 0);
    // The hooks are global and would otherwise still answer port accesses in later tests.
    dos32_port_out = nullptr;
    dos32_port_in = nullptr;
}

}  // namespace

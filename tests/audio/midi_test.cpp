/*
 * Checks the way of MIDI bytes to the output: a run is cut into messages, channel volume is scaled
 * on sending, the guest's far calls arrive at the host's entry, and the synthesizer turns the
 * result into sound. The message tests observe this through collect, which fills a Messages list,
 * either handed to the parser or installed as the recorder. Recorder and volume belong to the
 * process and not to a test, so tests that change them set them back at their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/channels.h"
#include "audio/frontend.h"
#include "audio/midi_driver.h"
#include "audio/midi_output.h"
#include "audio/settings.h"
#include "audio/synth.h"
#include "guest_fixture.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

namespace {

using Messages = std::vector<std::vector<u8>>;

// Copies the bytes, so the list stays valid whatever happens to b after the call. The user pointer
// must be a Messages, as nothing checks the cast.
void collect(const u8* b, i32 n, void* user) {
    static_cast<Messages*>(user)->emplace_back(b, b + n);
}

// The parser reports each message by callback into the local list, so it has to make all its calls
// before it returns.
Messages parse(std::vector<u8> run) {
    Messages out;
    mb_midi_parse(run.data(), static_cast<i32>(run.size()), collect, &out);
    return out;
}

TEST(MidiParse, MessageLengths) {
    // The channel nibble does not change the length: 0xC0 and 0xDF both give 2, 0x80 and 0xBF both
    // give 3. From 0xF0 up the low nibble does decide, and a byte that is no status, such as 0x40,
    // counts as 1.
    const struct {
        u8 status;
        i32 length;
    } cases[] = {{0x80, 3}, {0xBF, 3}, {0xE5, 3}, {0xC0, 2}, {0xDF, 2}, {0xF1, 2},
                 {0xF3, 2}, {0xF2, 3}, {0xF8, 1}, {0xF6, 1}, {0x40, 1}};
    // The unary plus turns the u8 into an int, so a failure prints a number and not a character.
    for (const auto& c : cases) EXPECT_EQ(mb_midi_message_length(c.status), c.length) << +c.status;
}

TEST(MidiParse, RunningStatusAndSplits) {
    // A data pair after a full note reuses the status 0x90, while data before the first status is
    // dropped. 0xF8 comes out alone and leaves the running status standing, so 41 64 still becomes
    // a note. A message cut off by the end yields nothing, except that a run opened by 0xF0 is
    // passed on as far as it goes.
    const struct {
        std::vector<u8> run;
        Messages want;
    } cases[] = {
        {{0x90, 0x40, 0x64, 0x41, 0x64}, {{0x90, 0x40, 0x64}, {0x90, 0x41, 0x64}}},
        {{0x40, 0x64, 0x90, 0x40, 0x64}, {{0x90, 0x40, 0x64}}},
        {{0x90, 0x40, 0x64, 0xF8, 0x41, 0x64}, {{0x90, 0x40, 0x64}, {0xF8}}},
        {{0x90, 0x40}, {}},
        {{0xF0, 0x41, 0x10, 0x42}, {{0xF0, 0x41, 0x10, 0x42}}},
        {{0xF0, 0x41, 0x10, 0x42, 0xF7, 0xC1, 0x05},
         {{0xF0, 0x41, 0x10, 0x42, 0xF7}, {0xC1, 0x05}}},
        {{0x40, 0x41}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.run), c.want);
}

TEST(MidiSend, ChannelVolumeFollowsGain) {
    Messages rec;
    mb_midi_set_recorder(collect, &rec);
    mb_midi_set_volume(64);
    const u8 cc[3] = {0xB2, 0x07, 0x64};
    mb_midi_send(cc, 3);
    // One entry means that setting the volume sent nothing itself, since no channel had carried
    // controller 7 yet. The value is 100 * 64 / 127 = 50.4, cut to 0x32.
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0], (std::vector<u8>{0xB2, 0x07, 0x32}));
    rec.clear();
    mb_midi_set_volume(200);  // clamped to 127; only channels that carried controller 7
    // The new level comes from the 0x64 the song asked for and not from the 0x32 last sent, so
    // lowering and raising the gain loses nothing.
    EXPECT_EQ(rec, (Messages{{0xB2, 0x07, 0x64}}));
    rec.clear();
    mb_midi_set_volume(-5);
    // A negative volume is clamped to 0, and the channel is told at once.
    EXPECT_EQ(rec, (Messages{{0xB2, 0x07, 0x00}}));
    mb_midi_set_volume(127);
    mb_midi_set_recorder(nullptr, nullptr);
}

struct MidiGuest : audio_test::GuestFixture {};

TEST_F(MidiGuest, HostCallsReachedThroughResolver) {
    mb_hmi_register_host_calls();
    Messages rec;
    mb_midi_set_recorder(collect, &rec);
    const u8 bytes[3] = {0x91, 0x3C, 0x50};
    // The callback receives a guest offset, so the bytes must lie in guest memory and not in the
    // host's array.
    std::memcpy(dos32_mem(0x98000), bytes, 3);
    // The callback driver's send function far-calls the user callback with (data offset,
    // selector, length, handle): a far return address then the arguments.
    const u32 args[5] = {0x170, 0x98000, 0x178, 3, 0};
    dos32_call(kHostCallMidi, 5, args);
    EXPECT_EQ(rec, (Messages{{0x91, 0x3C, 0x50}}));
    // Cleared first, so that the value read below can only come from the call.
    wr32(kMidiUserCallback, 0);
    const u32 ret[1] = {0x170};
    // The only argument is the selector of the return address. The caller names no callback, yet
    // the host's entry is stored.
    dos32_call(kMidiSetCallback, 1, ret);
    EXPECT_EQ(rd32(kMidiUserCallback), kHostCallMidi);
    EXPECT_EQ(rd16(kMidiUserCallbackSel), 0x170);
    mb_midi_set_recorder(nullptr, nullptr);
}

// The game's music start-up asks for its board's driver; the host's hook makes it the callback
// driver, whose send function brings the game's bytes to the MIDI output.
TEST_F(MidiGuest, EveryBoardGetsTheCallbackDriverInAFreeSlot) {
    // the driver's function table as the guest image holds it
    const std::vector<u8>& image = mb::guest::recomp_image();
    // The image is a byte array that begins at kImageBase, so a guest address becomes an index by
    // subtracting that base.
    std::memcpy(dos32_mem(kMidiCallbackTable), &image[kMidiCallbackTable - mb::guest::kImageBase],
                kMidiDriverTableBytes);
    // The test counts on five free slots. The result is ignored because a slot that is already
    // free answers with an error.
    for (u32 n = 0; n < kMidiDriverSlots; ++n) sos_midi_uninit_driver(n);
    mb_hmi_register_host_calls();
    Messages rec;
    mb_midi_set_recorder(collect, &rec);
    const u32 record = 0x98100, handle_at = 0x98200;
    std::memset(dos32_mem(record), 0, 64);
    for (const u32 board : {0xA009u, 0xA001u, 0xA003u, 0xA100u, 0xE016u}) {
        // An impossible handle is written first, so the range check below fails if the call leaves
        // it alone.
        wr32(handle_at, 0xFFFFFFFF);
        ASSERT_EQ(sos_midi_init_driver(board, 0, record, handle_at), 0u) << board;
        EXPECT_LT(rd32(handle_at), kMidiDriverSlots);
        EXPECT_EQ(rd32(record + 0x14), kHostCallMidi);
        EXPECT_EQ(rd16(record + 0x18), 0x170);
        EXPECT_EQ(rd32(kMidiUserCallback), kHostCallMidi);
    }
    // the slots are given out lowest first; a sixth driver finds none free
    EXPECT_EQ(rd32(handle_at), 4u);
    EXPECT_EQ(sos_midi_init_driver(0xA009, 0, record, handle_at), kSosNoFreeSlot);
    EXPECT_EQ(sos_midi_uninit_driver(2), 0u);
    // A slot can be given back once; the second attempt reports an invalid handle.
    EXPECT_EQ(sos_midi_uninit_driver(2), kSosInvalidHandle);
    ASSERT_EQ(sos_midi_init_driver(0xA009, 0, record, handle_at), 0u);
    // Slot 2 is the only free one, so it is handed out again.
    EXPECT_EQ(rd32(handle_at), 2u);

    // the slot's send function: (data, selector, length, handle) after a far return address
    const u32 send = sos_midi_driver_function(2, 0);
    EXPECT_EQ(send, kMidiDriverSend);
    const u8 bytes[3] = {0x92, 0x40, 0x64};
    std::memcpy(dos32_mem(0x98300), bytes, 3);
    const u32 args[5] = {0x170, 0x98300, 0x178, 3, 2};
    dos32_call(send, 5, args);
    EXPECT_EQ(rec, (Messages{{0x92, 0x40, 0x64}}));
    // the fifth function is the host's set-callback, which keeps the host's pointer in place
    EXPECT_EQ(sos_midi_driver_function(2, 4), kMidiSetCallback);
    mb_midi_set_recorder(nullptr, nullptr);
    mb::guest::clear_hooks();
    // without the host's hook a board's own driver file would be needed, which the host has not
    for (u32 n = 0; n < kMidiDriverSlots; ++n) sos_midi_uninit_driver(n);
    EXPECT_EQ(sos_midi_init_driver(0xA009, 0, record, handle_at), kSosDriverNotFound);
    // This board starts even without the hook, unlike 0xA009, so it needs no driver file.
    EXPECT_EQ(sos_midi_init_driver(0xA003, 0, record, handle_at), 0u);
    for (u32 n = 0; n < kMidiDriverSlots; ++n) sos_midi_uninit_driver(n);
}

// The string is static so that the returned pointer stays valid after the call.
const char* test_soundfont() {
    static const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return path.c_str();
}

// Root mean square, summed in double so that long buffers lose no precision. The buffer must not
// be empty, as the sum is divided by its size.
double rms(const std::vector<i16>& s) {
    double sum = 0;
    for (i16 v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

TEST(Synth, StartFailuresAndDescriptions) {
    audio_init(1);
    EXPECT_EQ(mb_synth_start(""), 0);
    EXPECT_STREQ(mb_synth_error(), "no SoundFont was found next to the game");
    EXPECT_EQ(mb_synth_start("/nonexistent.sf2"), 0);
    EXPECT_STREQ(mb_synth_error(), "the SoundFont could not be loaded");
    EXPECT_EQ(mb_synth_active(), 0);
    // The lambda below captures nothing and can reach this list only because it is static.
    // Clearing it keeps a repeated run from seeing old lines.
    static std::vector<std::string> lines;
    lines.clear();
    StartMusic(true, "/tmp", [](const char* level, const char* text) {
        lines.push_back(std::string(level) + " " + text);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "error music: the SoundFont /tmp is missing");
    EXPECT_EQ(lines[1], "warn music: no synthesizer, the songs are silent");
    audio_shutdown();
}

TEST(Synth, SongIsAudibleAndFollowsMusicVolume) {
    setenv("MIREBROOK_SOUNDFONT", test_soundfont(), 1);
    // The environment variable wins over the argument; once it is unset, the argument is returned.
    EXPECT_EQ(FindSoundFont("ignored"), test_soundfont());
    unsetenv("MIREBROOK_SOUNDFONT");
    EXPECT_EQ(FindSoundFont("/x.sf2"), "/x.sf2");
    audio_init(1);
    ASSERT_EQ(mb_synth_start(test_soundfont()), 1) << mb_synth_error();
    // Starting a synthesizer that already runs counts as success.
    EXPECT_EQ(mb_synth_start(test_soundfont()), 1);
    EXPECT_STREQ(mb_synth_error(), "");
    EXPECT_NE(std::string(mb_synth_description()).find("128 voices"), std::string::npos);
    // The gain is set before the song, so the song's own controller 7 message is scaled by it. The
    // three notes share one 0x90 status, and controller 123 then releases them, so that the second
    // call starts from near silence.
    auto play = [](i32 gain) {
        mb_midi_set_volume(gain);
        const u8 song[] = {0xB0, 0x07, 0x7F, 0xC0, 0x00, 0x90, 0x3C, 0x70, 0x40, 0x70, 0x43, 0x70};
        mb_midi_send(song, sizeof song);
        std::vector<i16> out(2 * 9600);
        audio_render(out.data(), 9600);
        const u8 off[] = {0xB0, 123, 0};
        mb_midi_send(off, sizeof off);
        std::vector<i16> tail(2 * 48000);
        audio_render(tail.data(), 48000);  // let the notes and the reverb die away
        return rms(out);
    };
    const double loud = play(127);
    const double quiet = play(40);
    EXPECT_GT(loud, 100.0);
    EXPECT_LT(quiet, loud * 0.6);
    EXPECT_GT(quiet, 1.0);
    u64 frames = 0;
    i32 voices = 0;
    mb_synth_counters(&frames, &voices);
    // Each call of play renders 9600 + 48000 = 57600 frames, and it ran twice.
    EXPECT_GE(frames, 2u * 57600u);
    EXPECT_GE(voices, 3);
    mb_audio_shutdown();
    EXPECT_EQ(mb_synth_active(), 0);
    mb_midi_set_volume(127);
}

}  // namespace

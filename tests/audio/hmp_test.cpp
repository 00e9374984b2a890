/*
 * Builds HMP song images in memory, parses them into event lists and plays them through the
 * guest's MIDI entries. The parser tests use HmpWriter and parse() alone. The playing tests copy
 * an image into guest memory, load it for a handle, start it and compare what a recorder receives.
 * Songs play on their own thread, so the recorder is locked and a test stops the song before it
 * reads the messages.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/hmp_song.h"
#include "audio/midi_output.h"
#include "audio/song_player.h"
#include "guest_fixture.h"
#include "runtime/guest_call.h"

namespace {

// Writes HMP images byte by byte: header, then one chunk per track.
struct HmpWriter {
    // The newer header adds a version text after the signature and is 0x80 bytes longer, which
    // moves the first track.
    bool new_header = false;
    u32 ticks_per_second = 120;
    std::vector<std::vector<u8>> tracks;
    std::vector<u8> build() const {
        std::vector<u8> img(new_header ? 0x388 : 0x308, 0);
        std::memcpy(img.data(), "HMIMIDIP", 8);
        if (new_header) std::memcpy(img.data() + 8, "013195", 6);
        // Low byte first, as the format stores its numbers.
        auto put32 = [&](size_t at, u32 v) {
            for (int i = 0; i < 4; ++i) img[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put32(0x30, static_cast<u32>(tracks.size()));
        put32(0x38, ticks_per_second);
        for (const auto& t : tracks) {
            const size_t at = img.size();
            img.resize(at + 12 + t.size());
            // The chunk length counts its own 12-byte header, so an empty track has length 12.
            put32(at + 4, static_cast<u32>(12 + t.size()));
            std::memcpy(img.data() + at + 12, t.data(), t.size());
        }
        // Holds the offset of the branch table, so it is set before the table's 32 bytes are
        // appended.
        put32(0x20, static_cast<u32>(img.size()));
        img.resize(img.size() + 32, 0);  // the library's branch table
        return img;
    }
};

// The caller owns the list and gives it back with mb_music_free.
SongEventList parse(const std::vector<u8>& img) {
    SongEventList s;
    EXPECT_EQ(mb_music_parse_hmp(img.data(), static_cast<u32>(img.size()), &s), 1);
    return s;
}

TEST(Hmp, RefusesNonSongs) {
    HmpWriter w;
    std::vector<u8> img = w.build();
    SongEventList s;
    // The shorter header is 0x308 = 776 bytes, so 775 is one too few.
    EXPECT_EQ(mb_music_parse_hmp(img.data(), 775, &s), 0);
    img[4] = 'X';
    EXPECT_EQ(mb_music_parse_hmp(img.data(), static_cast<u32>(img.size()), &s), 0);
}

// Delta times hold 7 bits a byte, lowest group first, and the high bit marks the last byte, the
// reverse of standard MIDI files. 0x7F 0x81 is 127 + (1 << 7) = 255.
TEST(Hmp, DeltaTimes) {
    const struct {
        std::vector<u8> delta;
        u32 tick;
    } cases[] = {{{0x81}, 1}, {{0x00, 0x81}, 128}, {{0x7F, 0x81}, 255}, {{0x80}, 0}};
    for (const auto& c : cases) {
        HmpWriter w;
        std::vector<u8> t = c.delta;
        for (u8 b : {0x90, 0x40, 0x64}) t.push_back(b);
        w.tracks.push_back(t);
        SongEventList s = parse(w.build());
        ASSERT_EQ(s.count, 1);
        EXPECT_EQ(s.events[0].tick, c.tick);
        // The status byte is lowest: 0x90, 0x40, 0x64 pack to 0x644090.
        EXPECT_EQ(s.events[0].message, 0x644090u);
        mb_music_free(&s);
    }
}

TEST(Hmp, HeaderVersionAndTickRate) {
    const struct {
        bool new_header;
        u32 tps, taken;
    } cases[] = {{true, 0, 120}, {false, 1001, 120}, {true, 1000, 1000}, {false, 1, 1}};
    for (const auto& c : cases) {
        HmpWriter w;
        w.new_header = c.new_header;
        w.ticks_per_second = c.tps;
        w.tracks.push_back({0x80, 0xC0, 0x05});
        SongEventList s = parse(w.build());
        EXPECT_EQ(s.ticks_per_second, static_cast<i32>(c.taken));
        ASSERT_EQ(s.count, 1);
        EXPECT_EQ(s.events[0].message, 0x05C0u);
        mb_music_free(&s);
    }
}

TEST(Hmp, RunningStatusMetaEndAndOrder) {
    HmpWriter w;
    // Track 1: note-on, running-status note-on, end of track, then an ignored event.
    w.tracks.push_back(
        {0x81, 0x90, 0x40, 0x64, 0x80, 0x41, 0x64, 0x80, 0xFF, 0x2F, 0x00, 0x80, 0x90, 0x50, 0x64});
    // Track 2: a tempo meta, a sysex, then a note at tick 1 (ties with track 1's first).
    w.tracks.push_back(
        {0x80, 0xFF, 0x51, 0x03, 1, 2, 3, 0x80, 0xF0, 0x02, 0x41, 0xF7, 0x81, 0x91, 0x30, 0x20});
    // Track 3: a data byte first: no events.
    w.tracks.push_back({0x80, 0x40, 0x64});
    SongEventList s = parse(w.build());
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.events[0].message, 0x644090u);  // track 1 before track 2 at the same tick
    EXPECT_EQ(s.events[1].message, 0x644190u);
    EXPECT_EQ(s.events[2].message, 0x203091u);
    EXPECT_EQ(s.events[2].tick, 1u);
    // The length comes from the last event's tick: 1 tick at 120 a second.
    EXPECT_DOUBLE_EQ(mb_music_seconds(&s), 1.0 / 120);
    mb_music_free(&s);
}

// A bad chunk ends the reading but doesn't fail the parse, so the first track's event is kept.
TEST(Hmp, BadChunkStopsGathering) {
    HmpWriter w;
    w.tracks.push_back({0x80, 0x90, 0x40, 0x64});
    std::vector<u8> img = w.build();
    // Claim a second track whose chunk runs past the image.
    img[0x30] = 2;
    SongEventList s = parse(img);
    EXPECT_EQ(s.count, 1);
    mb_music_free(&s);
}

// The song's thread appends while the test thread reads, so both take the mutex.
struct Recorder {
    std::mutex m;
    std::vector<std::vector<u8>> msgs;
};
void record(const u8* b, i32 n, void* user) {
    // Controller 7 messages are dropped because their number would upset the exact counts below.
    if (n == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 7) return;  // volume resends of the sync
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> l(r->m);
    r->msgs.emplace_back(b, b + n);
}

struct SongGuest : audio_test::GuestFixture {
    Recorder rec;
    void SetUp() override {
        GuestFixture::SetUp();
        mb_hmi_register_host_calls();
        mb_midi_set_recorder(record, &rec);
    }
    void TearDown() override {
        // Songs are unloaded before the recorder is removed, since a playing song may still write
        // to rec.
        for (u32 h = 0; h < 8; ++h) mb_music_unload(h);
        mb_midi_set_recorder(nullptr, nullptr);
    }
    // The game's init-song call: record in EAX, far pointer of the handle word on the stack.
    u32 init_song(const std::vector<u8>& img, u32 at = 0x700000) {
        std::memcpy(dos32_mem(at), img.data(), img.size());
        wr32(0x98200, at);
        // A value that is no handle, so a refused load can be seen to have written nothing.
        wr32(0x98300, 0xFFFFFFFF);
        g_eax = 0x98200;
        const u32 args[2] = {0x98300, 0x178};
        return dos32_call(kSosMidiInitSong, 2, args);
    }
    u32 call(u32 entry, u32 handle) {
        g_eax = handle;
        return dos32_call(entry, 0, nullptr);
    }
};

TEST_F(SongGuest, SongPlaysOnItsThreadAndEnds) {
    HmpWriter w;
    w.ticks_per_second = 1000;
    // At 1,000 ticks a second the two deltas of 5 put the note-off at 10 ms, well inside the 2 s
    // limit of the wait.
    w.tracks.push_back({0x80, 0xC0, 0x05, 0x85, 0x90, 0x3C, 0x64, 0x85, 0x80, 0x3C, 0x00});
    ASSERT_EQ(init_song(w.build()), 0u);
    const u32 h = rd32(0x98300);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(call(kSosMidiSongDone, h), 1u);  // loaded, not started
    EXPECT_EQ(call(kSosMidiStartSong, h), 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (mb_music_playing(h) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(call(kSosMidiSongDone, h), 1u);
    // Comes before the lock: messages sent during the stop go through record(), which takes the
    // same mutex.
    mb_music_stop(h);
    std::lock_guard<std::mutex> l(rec.m);
    // The song's three messages, then all notes off (controller 0x7B) on the 16 channels in order,
    // at indexes 3 to 18.
    ASSERT_EQ(rec.msgs.size(), 3u + 16u);
    EXPECT_EQ(rec.msgs[0], (std::vector<u8>{0xC0, 0x05}));
    EXPECT_EQ(rec.msgs[1], (std::vector<u8>{0x90, 0x3C, 0x64}));
    EXPECT_EQ(rec.msgs[3], (std::vector<u8>{0xB0, 0x7B, 0x00}));
    EXPECT_EQ(rec.msgs[18], (std::vector<u8>{0xBF, 0x7B, 0x00}));
}

TEST_F(SongGuest, NinthSongAndNonSongsRefused) {
    HmpWriter w;
    const std::vector<u8> img = w.build();
    for (u32 i = 0; i < 8; ++i) ASSERT_EQ(init_song(img, 0x700000 + i * 0x1000), 0u) << i;
    EXPECT_EQ(init_song(img), 1u);
    EXPECT_EQ(rd32(0x98300), 0xFFFFFFFFu);  // nothing written
    // Frees handle 0. The bad image is then refused for its contents, not for lack of room, and
    // the good one getting handle 0 shows that the refusal used up no slot.
    call(kSosMidiUninitSong, 0);
    std::vector<u8> bad = img;
    bad[0] = 'X';
    EXPECT_EQ(init_song(bad), 1u);
    EXPECT_EQ(init_song(img), 0u);
    EXPECT_EQ(rd32(0x98300), 0u);
}

TEST_F(SongGuest, EmptySongSendsAllNotesOffAndIsDone) {
    HmpWriter w;
    w.tracks.push_back({});
    ASSERT_EQ(init_song(w.build()), 0u);
    call(kSosMidiStartSong, 0);
    mb_music_stop(0);
    EXPECT_EQ(call(kSosMidiSongDone, 0), 1u);
    // A handle beyond the eight songs counts as done, so a guest waiting on it doesn't hang.
    EXPECT_EQ(call(kSosMidiSongDone, 9), 1u);
    std::lock_guard<std::mutex> l(rec.m);
    // Exactly one set of 16, so the start and the stop together send all notes off once.
    EXPECT_EQ(rec.msgs.size(), 16u);
}

}  // namespace

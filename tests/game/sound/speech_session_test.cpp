#include "game/sound/speech_session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "assists/hooks/host_calls.h"
#include "audio/channels.h"
#include "audio/digital_slots.h"
#include "audio/frontend.h"
#include "audio/sos_records.h"
#include "audio/speech_player.h"
#include "audio/speech_sync.h"
#include "audio/voices_writer.h"
#include "game/sound/sound.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;
using mb::guest::Watcom;

constexpr double kPassRate = 48;  // digital service passes per second of guest time
constexpr u32 kPassBytes = 919;   // about 44,100 bytes a second
constexpr u32 kRecords = 0x00D90000;

// Audio that no shifted or repeated block can match by chance.
std::vector<u8> noise(std::size_t n, u32 seed) {
    std::vector<u8> out(n);
    u32 x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    return out;
}

// What the library should receive: every pair through the two level tables (a last odd byte as
// read), the pair swapped when the stereo is reversed.
std::vector<u8> translated(std::vector<u8> pcm, i32 a, i32 b, bool reverse) {
    for (std::size_t k = 0; k + 1 < pcm.size(); k += 2) {
        const u8 even = static_cast<u8>(((pcm[k] - 128) * a >> 15) + 128);
        const u8 odd = static_cast<u8>(((pcm[k + 1] - 128) * b >> 15) + 128);
        pcm[k] = reverse ? odd : even;
        pcm[k + 1] = reverse ? even : odd;
    }
    return pcm;
}

// A small sound library: start, continue and stop on the real sample records, and a service
// pass that plays the current block at the line's rate, asks for the next block (action 0)
// 1/12 second before its end and finishes the sample (action 2) when no block follows. The
// bytes are taken from guest memory as they are played, so a buffer refilled while the library
// still holds it shows up in what was heard.
struct Handed {
    bool start;
    u32 data, length, callback;
};

struct FakeLibrary {
    bool serve = true;  // service passes happen
    bool full = false;  // every start finds all records busy
    int no_ask = -1;    // the handed block after which the library does not ask
    u32 pass_bytes = kPassBytes;
    std::vector<Handed> handed;
    std::vector<u8> heard;
    // what the session had prepared when the first start came
    u32 ready_at_start = 0, unqueued_at_start = 0;
    std::vector<u8> first_bytes;
    // play state
    u32 cur = 0, len = 0, pos = 0, next = 0, next_len = 0;
    int cur_index = -1, next_index = -1;
    bool asked = false;
    double next_pass = 0;
};
FakeLibrary g_lib;

u32 record(u32 n) {
    return kRecords + 128 * n;
}

void log_block(bool start, u32 r) {
    g_lib.handed.push_back({start, rd32(r + 0x08), rd32(r + 0x18), rd32(r + 0x3C)});
}

i32 fake_start(u32, u32, u32 s, u32) {
    if (g_lib.full) return -1;
    for (u32 n = 0; n < kSosHandles; ++n) {
        const u32 r = record(n);
        if (rd16(r + 0x30) & kSosActive) continue;
        wr32(r + 0x08, rd32(s + 0x00));
        wr32(r + 0x18, rd32(s + 0x08));
        wr16(r + 0x30, static_cast<u16>(rd16(s + 0x28) | kSosActive | kSosStartRequest));
        wr16(r + 0x34, rd16(s + 0x18));
        wr32(r + 0x3C, rd32(s + 0x1C));
        if (g_lib.handed.empty()) {
            g_lib.ready_at_start = speech_ring_ready;
            g_lib.unqueued_at_start = speech_ring_unqueued;
            const u32 n16 = std::min<u32>(speech_audio_length, 16384);
            const u8* p = dos32_mem(rd32(s + 0x00));
            g_lib.first_bytes.assign(p, p + n16);
        }
        log_block(true, r);
        return static_cast<i32>(n);
    }
    return -1;
}

u32 fake_continue(u32, u32 handle, u32 s, u32) {
    const u32 r = record(handle);
    wr32(r + 0x08, rd32(s + 0x00));
    wr32(r + 0x18, rd32(s + 0x08));
    wr16(r + 0x30, static_cast<u16>(rd16(s + 0x28) | kSosActive | kSosContinued));
    wr16(r + 0x34, rd16(s + 0x18));
    wr32(r + 0x3C, rd32(s + 0x1C));
    log_block(false, r);
    return 0;
}

u32 fake_stop(u32, u32 handle) {
    if (handle >= kSosHandles) return 10;
    wr16(record(handle) + 0x30, static_cast<u16>(rd16(record(handle) + 0x30) & ~kSosActive));
    return 0;
}

void callback(u32 r, u32 action) {
    if (!rd32(r + 0x3C)) return;
    const u32 args[4] = {kFlatCodeSelector, 0, action, rd16(r + 0x34)};
    dos32_call(rd32(r + 0x3C), 4, args);
}

void fake_pass(u32 bytes) {
    FakeLibrary& l = g_lib;
    for (u32 n = 0; n < kSosHandles; ++n) {
        const u32 r = record(n);
        u16 flags = rd16(r + 0x30);
        if (!(flags & kSosActive)) continue;
        if (flags & kSosStartRequest) {
            wr16(r + 0x30, flags & ~kSosStartRequest);
            l.cur = rd32(r + 0x08);
            l.len = rd32(r + 0x18);
            l.pos = 0;
            l.next = 0;
            l.asked = false;
            l.cur_index = static_cast<int>(l.handed.size()) - 1;
        }
        u32 left = bytes;
        while (left > 0) {
            if (!l.asked && l.len - l.pos <= 3675 && l.cur_index != l.no_ask) {
                l.asked = true;
                const u32 before = rd32(r + 0x08);
                callback(r, 0);
                if (rd32(r + 0x08) != before) {
                    l.next = rd32(r + 0x08);
                    l.next_len = rd32(r + 0x18);
                    l.next_index = static_cast<int>(l.handed.size()) - 1;
                }
            }
            const u32 k = std::min(left, l.len - l.pos);
            const u8* p = dos32_mem(l.cur + l.pos);
            l.heard.insert(l.heard.end(), p, p + k);
            l.pos += k;
            left -= k;
            if (l.pos < l.len) continue;
            if (!l.next) {
                wr16(r + 0x30, rd16(r + 0x30) & 0x7FFF);
                callback(r, 2);
                break;
            }
            l.cur = l.next;
            l.len = l.next_len;
            l.cur_index = l.next_index;
            l.next = 0;
            l.pos = 0;
            l.asked = false;
        }
    }
}

// Keys the player presses, each at a time of guest time.
struct Key {
    double at;
    i32 code;
};
std::vector<Key> g_keys;
i32 fake_key_available() {
    return !g_keys.empty() && g_keys.front().at <= guest_time;
}
i32 fake_get_key() {
    if (!fake_key_available()) return 0;
    const i32 k = g_keys.front().code;
    g_keys.erase(g_keys.begin());
    return k;
}

// The game's 96 Hz event keeps the channel-2 clock running; the library's service runs at 48 Hz.
double g_next_event = 0;
void (*g_service)() = nullptr;
double g_next_service = 0;
void timer_interrupt() {
    if (guest_time >= g_next_event) {
        g_next_event = guest_time + 1.0 / 96;
        pit2_timer_event();
    }
    if (g_service && guest_time >= g_next_service) {
        g_next_service = guest_time + 1.0 / kPassRate;
        g_service();
    }
}

void fake_service() {
    if (g_lib.serve) fake_pass(g_lib.pass_bytes);
}

struct LineSpec {
    u32 length = 0;
    u32 overlap = 0;
    bool reverse = false;
    i32 left = 32767, right = 32767;
};

struct SessionTest : SoundTest {
    std::vector<u8> pcm;
    double began = 0, ended = 0;  // guest time around the line

    void SetUp() override {
        SoundTest::SetUp();
        std::filesystem::create_directories(hd("savegame"));
        g_lib = FakeLibrary{};
        g_keys.clear();
        mb_host_calls_clear();
        mb_host_calls_install(0x6A5D30, 0);
        mb_host_call_register(kKbdKeyAvailableVa,
                              &mb::guest::Routine<&fake_key_available, Watcom>::translated);
        mb_host_call_register(kKbdGetKeyVa, &mb::guest::Routine<&fake_get_key, Watcom>::translated);
    }
    void TearDown() override {
        dos32_on_poll = nullptr;
        g_service = nullptr;
        mb_host_calls_clear();
        SoundTest::TearDown();
    }
    void use_fake_library() {
        mb_host_call_register(kSosDigiStartSample,
                              &mb::guest::Routine<&fake_start, Watcom>::translated);
        mb_host_call_register(kSosDigiContinueSample,
                              &mb::guest::Routine<&fake_continue, Watcom>::translated);
        mb_host_call_register(kSosDigiStopSample,
                              &mb::guest::Routine<&fake_stop, Watcom>::translated);
        g_service = fake_service;
    }
    // Writes a VOICES file of one line, then plays it with digital sound on; after the line
    // `after` runs (the tail may still play).
    void play(const LineSpec& spec, const std::function<void()>& before = {},
              const std::function<void()>& after = {}) {
        pcm = noise(spec.length, spec.length + 7);
        audio_test::VoicesLine line{"1-2-3", pcm, 0};
        const std::vector<u8> image = audio_test::voices_image({line});
        write("VOICES", std::string(image.begin(), image.end()));
        dos32_on_poll = &timer_interrupt;
        g_next_event = g_next_service = 0;
        run([&] {
            for (u32 n = 0; n < kSosHandles; ++n) {
                wr32(kSosSampleTable + 6 * n, record(n));
                wr16(kSosSampleTable + 6 * n + 4, kFlatDataSelector);
                wr16(record(n) + 0x30, 0);
            }
            pit2_start();
            ASSERT_EQ(voice_index_init(text("VOICES")), 0);
            speech_option = 1;
            digital_sound_flag = 1;
            speech_channels = 2;
            speech_level_left = spec.left;
            speech_level_right = spec.right;
            sound_reverse = spec.reverse ? 1 : 0;
            speech_overlap = spec.overlap;
            speech_driver_handle = 0;
            speech_start_structures_init();
            if (before) before();
            began = guest_time;
            speech_play_by_id(text("1-2-3"));
            ended = guest_time;
            if (after) after();
        });
    }
    std::vector<u8> expected(const LineSpec& spec) const {
        return translated(pcm, spec.left, spec.right, spec.reverse);
    }
    // Lets the library play on until no sample is active (a tail plays past the session).
    static void drain() {
        for (int i = 0; i < 2000; ++i) {
            bool active = false;
            for (u32 n = 0; n < kSosHandles; ++n)
                active |= sos_record(n) && (rd16(sos_record(n) + 0x30) & kSosActive) != 0;
            if (!active) return;
            dos32_idle(0.01);
        }
    }
};

bool in_ring(u32 data) {
    return data < kSpeechTailBuffers || data >= kSpeechTailBuffers + kSpeechTailBytes;
}

TEST_F(SessionTest, TheStartStructuresCarryTheirFixedFields) {
    run([] {
        speech_start_structures_init();
        for (u32 i = 0; i < kSpeechRingSlots; ++i) {
            const u32 s = speech_ring_start(i);
            EXPECT_EQ(rd32(s + 0x00), 0u);
            EXPECT_EQ(rd16(s + 0x10), 3);
            EXPECT_EQ(rd16(s + 0x18), kRingSampleId);
            EXPECT_EQ(rd32(s + 0x1C), kSpeechBlockDoneVa);
            EXPECT_EQ(rd16(s + 0x20), kFlatCodeSelector);
            EXPECT_EQ(rd16(s + 0x28), 0x10);
            EXPECT_EQ(rd16(s + 0x14), 0);  // no volume, pitch, pan or loop
            EXPECT_EQ(rd32(s + 0x38), 0u);
        }
        for (u32 i = 0; i < kSpeechTailSlots; ++i) {
            const u32 s = speech_tail_start(i);
            EXPECT_EQ(rd32(s + 0x00), kSpeechTailBuffers + 4096 * i);
            EXPECT_EQ(rd16(s + 0x04), kFlatDataSelector);
            EXPECT_EQ(rd32(s + 0x08), 4096u);
            EXPECT_EQ(rd16(s + 0x18), kTailSampleId);
            EXPECT_EQ(rd32(s + 0x1C), kSpeechTailBlockDoneVa);
        }
        // the last tail structure ends where the translation tables begin
        EXPECT_EQ(speech_tail_start(kSpeechTailSlots), kSpeechRingStarts - 0x50);
        EXPECT_EQ(kSpeechTailBuffers + kSpeechTailBytes, kSpeechEvenTable);
    });
}

TEST_F(SessionTest, TheSampleDoneQueryReadsTheRecord) {
    use_fake_library();
    run([] {
        for (u32 n = 0; n < kSosHandles; ++n) wr32(kSosSampleTable + 6 * n, record(n));
        wr16(record(3) + 0x30, kSosActive | 0x10);
        wr16(record(4) + 0x30, 0x10);
        EXPECT_EQ(sos_digi_sample_done_entry(0, 3), 0u);
        EXPECT_EQ(sos_digi_sample_done_entry(0, 4), 1u);
        EXPECT_EQ(sos_digi_sample_done_entry(0, 32), 10u);
        EXPECT_EQ(sos_digi_sample_done_entry(0, 0xFFFFFFFF), 10u);
    });
}

// The library receives the whole line, translated, in order and without a gap, from one start;
// every ring block is 4,096 bytes but the last, which alone carries the tail callback.
TEST_F(SessionTest, BlocksReachTheLibraryInOrderAndGapless) {
    const struct {
        LineSpec spec;
        const char* what;
    } cases[] = {
        {{10000}, "read whole in the pre-fill"},
        {{16384}, "four full blocks in the pre-fill"},
        {{4096}, "a single block"},
        {{10001}, "an odd length"},
        {{300000, 0, false, 20000, 30000}, "the ring turns many times"},
        {{123457, 0, true, 32767, 9000}, "reversed stereo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_lib = FakeLibrary{};
        use_fake_library();
        play(c.spec, {}, [] {
            EXPECT_EQ(speech_ring_ready, 0u);
            EXPECT_EQ(speech_ring_unqueued, 0u);
        });
        const u32 L = c.spec.length;
        EXPECT_EQ(g_lib.heard, expected(c.spec));
        ASSERT_FALSE(g_lib.handed.empty());
        const u32 blocks = (L + 4095) / 4096;
        EXPECT_EQ(g_lib.handed.size(), blocks);
        EXPECT_TRUE(g_lib.handed[0].start);
        for (std::size_t k = 1; k < g_lib.handed.size(); ++k)
            EXPECT_FALSE(g_lib.handed[k].start) << k;
        for (std::size_t k = 0; k < g_lib.handed.size(); ++k) {
            const bool last = k + 1 == g_lib.handed.size();
            EXPECT_TRUE(in_ring(g_lib.handed[k].data));
            EXPECT_EQ(g_lib.handed[k].length, last ? L - 4096 * (blocks - 1) : 4096u) << k;
            EXPECT_EQ(g_lib.handed[k].callback, last ? kSpeechTailBlockDoneVa : kSpeechBlockDoneVa)
                << k;
        }
        // the pre-fill: up to four blocks read before the start, the first 16 KiB contiguous
        EXPECT_EQ(g_lib.unqueued_at_start, L);
        EXPECT_EQ(g_lib.ready_at_start, std::min(blocks, 4u));
        const std::vector<u8> want = expected(c.spec);
        EXPECT_TRUE(std::equal(g_lib.first_bytes.begin(), g_lib.first_bytes.end(), want.begin()));
        // the line ends with its audio, not on the overdue bound
        EXPECT_LT(ended - began, L / 44100.0 + 0.5);
        if (L % 2) {
            EXPECT_EQ(g_lib.heard.back(), pcm.back());  // the last odd byte as read
        }
    }
}

// The last X bytes of a line go through the tail buffer; the session returns while they play.
// An overlap that would split a pair (an odd ring part) is one byte shorter, so the tail's
// pairs go through the right tables.
TEST_F(SessionTest, TheOverlapPlaysFromTheTailBuffer) {
    const struct {
        LineSpec spec;
        u32 tail;
    } cases[] = {
        {{12000, 10000}, 3808},
        {{150001, 65536}, 65535},  // the tail begins on a pair
        {{8192, 5000}, 0},
        {{40000, 441 * 20}, 8820},
        {{40000, 441 * 21, true, 20000, 32767}, 9260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec.length);
        g_lib = FakeLibrary{};
        use_fake_library();
        play(c.spec, {}, [] { drain(); });
        EXPECT_EQ(g_lib.heard, expected(c.spec));
        u32 ring = 0, tail = 0;
        for (const Handed& h : g_lib.handed) (in_ring(h.data) ? ring : tail) += h.length;
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(ring, c.spec.length - c.tail);
        int tail_callbacks = 0;
        for (const Handed& h : g_lib.handed)
            if (in_ring(h.data)) tail_callbacks += h.callback == kSpeechTailBlockDoneVa;
        EXPECT_EQ(tail_callbacks, 1);
        if (c.tail) {
            const Handed& first_tail = g_lib.handed[(c.spec.length - c.tail + 4095) / 4096];
            EXPECT_EQ(first_tail.data, kSpeechTailBuffers);
            EXPECT_EQ(first_tail.callback, kSpeechTailBlockDoneVa);
        }
        EXPECT_EQ(g_lib.handed.size() > 0 && g_lib.handed[0].start, true);
    }
}

// A block the library did not ask for in time lets the sample end; the session starts the next
// ready block as a new sample and the line goes on from there.
TEST_F(SessionTest, ASampleThatRanDryIsStartedAgain) {
    for (const int dry_after : {0, 2, 6}) {
        SCOPED_TRACE(dry_after);
        g_lib = FakeLibrary{};
        g_lib.no_ask = dry_after;
        use_fake_library();
        const LineSpec spec{100000};
        play(spec);
        EXPECT_EQ(g_lib.heard, expected(spec));
        std::vector<std::size_t> starts;
        for (std::size_t k = 0; k < g_lib.handed.size(); ++k)
            if (g_lib.handed[k].start) starts.push_back(k);
        ASSERT_EQ(starts, (std::vector<std::size_t>{0, static_cast<std::size_t>(dry_after) + 1}));
        // the new sample starts from the ring slot after the one that ran dry
        EXPECT_EQ(g_lib.handed[starts[1]].data,
                  g_lib.handed[0].data + 4096 * static_cast<u32>((dry_after + 1) % 8));
    }
}

// A library that plays faster than the session may read takes the last ready block before the
// next is read: the sample runs dry and is started again until the whole line was handed.
TEST_F(SessionTest, ALibraryAheadOfTheReadingStillGetsTheWholeLine) {
    for (const LineSpec& spec : {LineSpec{60000}, LineSpec{40000, 441 * 45}}) {
        SCOPED_TRACE(spec.overlap);
        g_lib = FakeLibrary{};
        g_lib.pass_bytes = 4 * kPassBytes;
        use_fake_library();
        play(spec, {}, [] { drain(); });
        EXPECT_EQ(g_lib.heard, expected(spec));
        if (!spec.overlap) {
            int starts = 0;
            for (const Handed& h : g_lib.handed) starts += h.start;
            EXPECT_GT(starts, 1);  // it did run dry
        }
    }
}

// Space stops the sample and ends the streaming; with the captions paused the line still waits
// for another Space.
TEST_F(SessionTest, SpaceEndsTheStreaming) {
    use_fake_library();
    const LineSpec spec{44100 * 5};
    play(spec, [] { g_keys = {{guest_time + 1.0, 32}}; });
    EXPECT_NEAR(ended - began, 1.0, 0.1);
    EXPECT_EQ(sos_digi_sample_done_entry(0, 0), 1u);
    ASSERT_LT(g_lib.heard.size(), pcm.size());
    const std::vector<u8> want = expected(spec);
    EXPECT_TRUE(std::equal(g_lib.heard.begin(), g_lib.heard.end(), want.begin()));
    EXPECT_LT(g_lib.handed.size(), (pcm.size() + 4095) / 4096);

    g_lib = FakeLibrary{};
    use_fake_library();
    play(
        spec,
        [] {
            g_keys = {{guest_time + 0.3, 13}, {guest_time + 1.0, 32}, {guest_time + 2.0, 32}};
        },
        [] { EXPECT_EQ(speech_caption_pause, 1u); });
    EXPECT_NEAR(ended - began, 2.0, 0.1);
    EXPECT_NEAR(g_lib.heard.size() / 44100.0, 1.0, 0.1);
}

TEST_F(SessionTest, ALineWithoutAudioStartsNoSample) {
    use_fake_library();
    play({0});
    EXPECT_TRUE(g_lib.handed.empty());
    EXPECT_LT(ended - began, 0.1);
}

// A start that finds every record busy leaves no sample: the line moves on without sound.
TEST_F(SessionTest, AFullLibraryDoesNotHoldTheLine) {
    use_fake_library();
    g_lib.full = true;
    play({44100 * 3}, {}, [] { EXPECT_EQ(speech_sample_handle, 0xFFFFFFFFu); });
    EXPECT_TRUE(g_lib.handed.empty());
    EXPECT_LT(ended - began, 3.0);
}

// A driver that no service pass ever reaches never ends the sample: the line gives up after its
// length, a quarter more and two seconds, and stops the sample so its record is free again.
TEST_F(SessionTest, ASampleNoServiceMovesEndsAfterTheLinesLengthAndAMargin) {
    for (const u32 length : {4096u, 44100u * 4}) {
        SCOPED_TRACE(length);
        g_lib = FakeLibrary{};
        use_fake_library();
        g_lib.serve = false;
        play({length});
        const double bound = length / 44100.0 * 1.25 + 2.0;
        EXPECT_GE(ended - began, bound - 0.05);
        EXPECT_LT(ended - began, bound + 0.1);
        EXPECT_EQ(sos_digi_sample_done_entry(0, 0), 1u);
        EXPECT_TRUE(g_lib.heard.empty());
    }
}

// The real sound library entries and the host's digital service, without an output device: the
// host mixer is rendered as guest time passes, and the line ends with its audio.
struct HostSessionTest : SessionTest {
    static i64 frozen() { return 0; }
    // Renders the host mixer up to the guest time (48,000 frames a second), then runs the
    // digital service pass.
    static inline double rendered_to = -1;
    static void host_service() {
        static std::vector<i16> out(2 * 4800);
        if (rendered_to < 0 || guest_time - rendered_to > 1.0)
            rendered_to = guest_time - 1.0 / kPassRate;
        while (guest_time - rendered_to >= 0.001) {
            const i32 frames = static_cast<i32>(std::min(guest_time - rendered_to, 0.1) * 48000);
            audio_render(out.data(), frames);
            rendered_to += frames / 48000.0;
        }
        mb_sos_digital_service();
    }
    void SetUp() override {
        SessionTest::SetUp();
        rendered_to = -1;
        audio_set_plain_clock(&frozen);
        audio_init(1);
        sos_digital_reset();
        mb_sos_register_host_calls();
    }
    void TearDown() override {
        sos_digital_reset();
        audio_shutdown();
        audio_set_plain_clock(nullptr);
        SessionTest::TearDown();
    }
};

TEST_F(HostSessionTest, TheHostsDigitalServicePlaysTheLineToItsEnd) {
    for (const LineSpec& spec : {LineSpec{4096}, LineSpec{44100 * 2 + 1}, LineSpec{60000, 10000}}) {
        SCOPED_TRACE(spec.length);
        play(
            spec,
            [] {
                constexpr u32 kDriver = 0x4E4F64;
                wr32(kDriver + 0x10, 22050);
                const u32 args[4] = {kDriver, 0x178, word(0), 0x178};
                g_eax = 0xE016;
                ASSERT_EQ(dos32_call(kSosDigiInitDriver, 4, args), 0u);
                g_service = host_service;
            },
            [] { drain(); });
        EXPECT_GE(ended - began, spec.length / 44100.0 - (spec.overlap ? 0.3 : 0.05));
        EXPECT_LT(ended - began, spec.length / 44100.0 + 0.5);
        EXPECT_EQ(speech_ring_unqueued, 0u);
        EXPECT_EQ(speech_tail_unqueued, 0u);
        EXPECT_EQ(sos_digi_sample_done_entry(0, speech_sample_handle), 1u);
    }
}

// With the speech track running the host recognises the line from its first 16 KiB, plays it
// whole and asks the game for its blocks as the track passes them; the game's sample ends with
// the track. Guest time follows the real clock here, as the track does.
TEST_F(HostSessionTest, TheHostRecognisesTheStreamAndPlaysItOnTheTrack) {
    EXPECT_EQ(mb::guest::installed_hook(kSpeechSessionVa), &sos_speech_session);
    ASSERT_EQ(mb_speech_start(), 1);
    SpeechStats before;
    mb_speech_get_stats(&before);
    const LineSpec spec{22050 * 2};
    play(
        spec,
        [this] {
            ASSERT_EQ(mb_speech_open_voices(hd("VOICES").c_str()), 1);
            constexpr u32 kDriver = 0x4E4F64;
            wr32(kDriver + 0x10, 22050);
            const u32 args[4] = {kDriver, 0x178, word(0), 0x178};
            g_eax = 0xE016;
            ASSERT_EQ(dos32_call(kSosDigiInitDriver, 4, args), 0u);
            g_service = host_service;
            dos32_virtual_clock = 0;
        },
        [] { dos32_virtual_clock = 1; });
    SpeechStats after;
    mb_speech_get_stats(&after);
    mb_speech_stop_engine();
    EXPECT_EQ(after.started - before.started, 1u);
    EXPECT_EQ(after.completed - before.completed, 1u);
    EXPECT_EQ(after.fallbacks - before.fallbacks, 0u);
    EXPECT_GE(ended - began, 0.9);
    EXPECT_LT(ended - began, 2.5);
    EXPECT_EQ(speech_ring_unqueued, 0u);
}

}  // namespace

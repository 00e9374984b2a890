/*
 * Runs sound tests inside a guest program and stands in for what surrounds the sound module. SetUp
 * empties the prompt record and hooks the message prompt; run then prepares streams, settings,
 * party and footsteps before the test's body. Inside the body, text and word give guest addresses
 * for arguments, and requests_taken drains what the module was asked to play. NeighbourAnswers
 * diverts three guest addresses to fixed answers through the resolve hook while it lives.
 */
#include "sound_fixture.h"

#include <fstream>
#include <iterator>

#include "game/crt/streams.h"
#include "game/crt/strings.h"
#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
#include "game/system/config.h"
#include "game/system/message_box.h"
#include "runtime/guest/routine.h"

namespace sound_test {
namespace {
Prompts g_prompts;
u32 g_scratch = 0;
constexpr u32 kScratchBase = 0x00D00000;
constexpr u32 kWords = 0x00D80000;

// The message prompt (every argument on the stack, removed by the caller): records the text
// and stores the next answer through the key pointer.
void prompt_hook(recomp_fn) {
    const u32 key_at = rd32(g_esp + 4);
    std::string format = crt::to_host(crt::gstr(rd32(g_esp + 8)));
    for (const std::string spec : {"%s", "%8.8s"}) {
        const std::size_t s = format.find(spec);
        if (s == std::string::npos) continue;
        // Both specs read the same first argument after the format. Precision cuts "123456789-1"
        // to "12345678", but shorter text is not padded.
        std::string arg = crt::to_host(crt::gstr(rd32(g_esp + 12)));
        if (spec == "%8.8s") arg = arg.substr(0, 8);
        format.replace(s, spec.size(), arg);
    }
    g_prompts.shown.push_back(format);
    // Called with a count from 1, before the queue is looked at, so the callback can still push
    // the key for this very prompt.
    if (g_prompts.before_answer) g_prompts.before_answer(static_cast<int>(g_prompts.shown.size()));
    i32 key = 'N';
    if (!g_prompts.answers.empty()) {
        key = g_prompts.answers.front();
        g_prompts.answers.pop_front();
    }
    if (key_at) wr32(key_at, static_cast<u32>(key));
    const u32 ret = rd32(g_esp);
    g_esp += 4;
    // The marker ends the call by a plain return to C++; other addresses are guest code to
    // continue at.
    if (ret != kReturnMarker) recomp_ijump(ret);
}
}  // namespace

Prompts& prompts() {
    return g_prompts;
}

void SoundTest::SetUp() {
    g_prompts = Prompts{};
    config.game_root = disk.path().c_str();
    ASSERT_TRUE(mb::guest::install_hook(sys::kMessagePromptVa, &prompt_hook));
}

void SoundTest::TearDown() {
    mb::guest::clear_hooks();
}

int SoundTest::run(const std::function<void()>& body) {
    // Each run hands out the same addresses again, so a text from an earlier run must not be
    // reused.
    g_scratch = kScratchBase;
    return guest_test::run_guest(
        [&] {
            crt::streams_init();
            sys::cfg_sfx_on = 1;
            for (int m = 0; m < 4; ++m) wr16(sound::party_member_at(m), m == 0 ? 7 : 0xFFFF);
            sound::footsteps_reset();
            body();
        },
        config);
}

std::filesystem::path SoundTest::hd(const std::string& rel) const {
    return std::filesystem::path(disk.path()) / rel;
}

void SoundTest::write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(hd(rel).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the guest opens it.
    std::ofstream(hd(rel), std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string SoundTest::read(const std::string& rel) const {
    std::ifstream in(hd(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

u32 text(const std::string& s) {
    const u32 at = g_scratch;
    crt::from_host(crt::gstr(at), s);
    // Leaves at least nine bytes past the text and keeps addresses 8-aligned: 6 characters advance
    // by 22 & ~7 = 16.
    g_scratch += static_cast<u32>(s.size() + 16) & ~7u;
    return at;
}

u32 word(int n) {
    return kWords + 2 * static_cast<u32>(n);
}

std::vector<Request> requests_taken() {
    std::vector<Request> out;
    for (i32 h = 1; h <= 16; ++h) {
        const u32 r = sound::request_record(h);
        if (!rd8(r + sound::kReqBusy)) continue;
        // Signed, so a stored 0xFFFF compares as -1.
        const auto word_at = [r](u32 offset) { return static_cast<i16>(rd16(r + offset)); };
        out.push_back({word_at(sound::kReqId), rd8(r + sound::kReqKind), word_at(sound::kReqX),
                       word_at(sound::kReqY), word_at(sound::kReqSubX), word_at(sound::kReqSubY)});
        sound::s_stop_sound(h);
    }
    return out;
}

namespace {
i32 g_ambience = 0;
recomp_fn (*g_saved_resolve)(u32) = nullptr;

// Completes a near call of the routine with a result in eax.
void answer(i32 value) {
    g_eax = static_cast<u32>(value);
    const u32 ret = rd32(g_esp);
    g_esp += 4;
    if (ret != kReturnMarker) recomp_ijump(ret);
}
void offset_x_answer() {
    // The member comes in the low half of eax: 2 gives 3 here and -4 for y.
    answer(NeighbourAnswers::sub_x(static_cast<i16>(g_eax)));
}
void offset_y_answer() {
    answer(NeighbourAnswers::sub_y(static_cast<i16>(g_eax)));
}
void ambience_answer() {
    answer(g_ambience);
}
recomp_fn resolve(u32 va) {
    switch (va) {
        case sound::kPartyMemberOffsetXVa:
            return &offset_x_answer;
        case sound::kPartyMemberOffsetYVa:
            return &offset_y_answer;
        case sound::kMusicAmbienceFlagGetVa:
            return &ambience_answer;
        default:
            return g_saved_resolve ? g_saved_resolve(va) : nullptr;
    }
}
}  // namespace

NeighbourAnswers::NeighbourAnswers() : saved_(dos32_resolve_hook) {
    g_ambience = 0;
    // resolve is a plain function and cannot reach saved_, hence this copy. Keep one object alive
    // at a time: a second would save resolve as its own fallback.
    g_saved_resolve = saved_;
    dos32_resolve_hook = &resolve;
}

NeighbourAnswers::~NeighbourAnswers() {
    dos32_resolve_hook = saved_;
    g_saved_resolve = nullptr;
}

void NeighbourAnswers::set_ambience(i32 flag) {
    g_ambience = flag;
}

}  // namespace sound_test

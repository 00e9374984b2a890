/*
 * Starts, feeds, adjusts and frees sound channels kept in a fixed table inside the shared audio
 * host state. A play call takes a slot, attaches a voice or generator to the mixer and returns a
 * new id, which the later calls look up again under the front mutex. No callback reports the end
 * of a sample, so finished voices are freed when a play call or a query next looks at them. The
 * render functions at the end bypass the channels and pull mixed frames straight from the mixer.
 */
#include "audio/channels.h"

#include <algorithm>

#include "audio/host_state.h"

namespace {

AudioHostState& st() {
    return audio_host_state();
}

// Holds the front mutex for a scope, so the many early returns below all unlock it. Copying is
// deleted because a copy would unlock a second time.
class FrontLock {
   public:
    FrontLock() : m_(audio_front_mutex()) { audio_mutex_lock(m_); }
    ~FrontLock() { audio_mutex_unlock(m_); }
    FrontLock(const FrontLock&) = delete;
    FrontLock& operator=(const FrontLock&) = delete;

   private:
    SDL_mutex* m_;
};

// Release callback for caller-owned samples: nothing is freed here, so the caller must keep the
// memory valid while a voice can still read it.
void release_nothing(void*) {}

AudioChannel* find(i32 id) {
    // Free slots carry id 0, so without this test a lookup of 0 would return an unused slot.
    if (id == 0) return nullptr;
    for (AudioChannel& c : st().channel)
        if (c.id == id) return &c;
    return nullptr;
}

void free_channel(AudioChannel& c) {
    audio_voice_destroy(c.voice);
    audio_generator_remove(c.generator);
    // The reset also clears the id, which marks the slot as free and makes the old id unknown.
    c = AudioChannel{};
}

// Frees a sample channel whose voice has finished; true when it did.
bool reap(AudioChannel& c) {
    if (c.id == 0 || !c.voice || !audio_voice_finished(c.voice)) return false;
    // Only channels that received further blocks through audio_queue count as ended streams.
    if (c.queued) ++st().streamed_ended;
    free_channel(c);
    return true;
}

void reap_all() {
    for (AudioChannel& c : st().channel) reap(c);
}

i32 next_id() {
    st().last_id = (st().last_id > 0 ? st().last_id : 0) + 1;
    return st().last_id;
}

// Stereo volume goes into the voice gain with both sides at 1. For mono, the pan gains already
// contain the volume, so the voice gain stays 1; otherwise volume would apply twice.
void apply_pan(AudioChannel& c) {
    if (c.channels == 2) {
        audio_voice_set_gain(c.voice, static_cast<float>(c.volume) / 127.0f);
        audio_voice_set_spatial(c.voice, 1.0f, 1.0f);
        return;
    }
    const AudioPanGains g = audio_pan_gains(c.volume, c.pan);
    audio_voice_set_gain(c.voice, 1.0f);
    audio_voice_set_spatial(c.voice, g.left, g.right);
}

}  // namespace

AudioPanGains audio_pan_gains(i32 v, i32 p) {
    // Integer division truncates, and the cap stops a side panned towards from exceeding full
    // level. Volume 100 at pan 64 gives left 63 * 100 / 64 = 98 and right 100; volume 127 at pan 0
    // gives 252, capped to 127, and 0.
    const i32 left = std::min(127, (127 - p) * v / 64);
    const i32 right = std::min(127, p * v / 64);
    return {static_cast<float>(left) / 127.0f, static_cast<float>(right) / 127.0f};
}

i32 audio_play_ch(const void* data, u32 bytes, i32 bits, i32 flag, i32 channels, i32 rate,
                  i32 volume, i32 pan, i32 loops) {
    if ((channels != 1 && channels != 2) || rate <= 0 || bytes == 0 || !data) return 0;
    if (bits != 8 && bits != 16) return 0;
    if (bits == 8 && flag != 0) return 0;
    const u32 frame = static_cast<u32>(bits / 8 * channels);
    // Drops a trailing partial frame: 1003 bytes of 16-bit stereo, at 4 bytes a frame, become
    // 1000.
    bytes -= bytes % frame;
    if (bytes == 0) return 0;
    FrontLock lock;
    if (!st().mixer) return 0;
    reap_all();
    AudioChannel* chosen = nullptr;
    for (AudioChannel& c : st().channel) {
        if (c.id == 0) {
            chosen = &c;
            break;
        }
    }
    if (!chosen) {
        // With the table full, the voice with the lowest id, the oldest one, gives up its slot.
        // Generators are never taken, so a table full of them makes the call return 0.
        for (AudioChannel& c : st().channel)
            if (c.voice && (!chosen || c.id < chosen->id)) chosen = &c;
        if (!chosen) return 0;
        ++st().voices_stolen;
        free_channel(*chosen);
    }
    const AudioFormat format{static_cast<u32>(rate), static_cast<u16>(channels),
                             static_cast<u16>(bits)};
    const AudioBlockSource source{data, release_nothing, nullptr};
    AudioVoice* voice = audio_voice_attach(st().mixer, &format, bytes, &source);
    if (!voice) return 0;
    AudioChannel& c = *chosen;
    c.voice = voice;
    c.bits = bits;
    c.channels = channels;
    c.volume = std::clamp(volume, 0, 127);
    c.pan = std::clamp(pan, 0, 127);
    c.id = next_id();
    apply_pan(c);
    audio_voice_play_loops(voice, loops);
    ++st().voices_started;
    return c.id;
}

// Unlike a sample, a generator never displaces another channel: with no free slot the result is 0.
i32 audio_play_synth(AudioRenderFn render, void* context, i32 volume) {
    if (!render) return 0;
    FrontLock lock;
    if (!st().mixer) return 0;
    reap_all();
    for (AudioChannel& c : st().channel) {
        if (c.id != 0) continue;
        AudioGenerator* g = audio_generator_add(
            st().mixer, render, context, static_cast<float>(std::clamp(volume, 0, 127)) / 127.0f);
        if (!g) return 0;
        c.generator = g;
        c.id = next_id();
        return c.id;
    }
    return 0;
}

int audio_queue(i32 id, const void* data, u32 bytes) {
    FrontLock lock;
    AudioChannel* c = find(id);
    // The voice test must precede the frame calculation, because generator channels never have
    // their sample format set.
    if (!c || !c->voice) return 0;
    bytes -= bytes % static_cast<u32>(c->bits / 8 * c->channels);
    const AudioBlockSource source{data, release_nothing, nullptr};
    if (!audio_voice_queue(c->voice, &source, bytes)) return 0;
    c->queued = 1;
    ++st().blocks_queued;
    return 1;
}

int audio_queued(i32 id) {
    FrontLock lock;
    AudioChannel* c = find(id);
    return c && c->voice ? audio_voice_queued(c->voice) : 0;
}

void audio_stop(i32 id) {
    FrontLock lock;
    if (AudioChannel* c = find(id)) free_channel(*c);
}

int audio_playing(i32 id) {
    FrontLock lock;
    AudioChannel* c = find(id);
    if (!c) return 0;
    // Asking about a finished sample also frees its slot. A generator counts as playing until it
    // is stopped.
    return reap(*c) ? 0 : 1;
}

i32 audio_frames(i32 id) {
    FrontLock lock;
    AudioChannel* c = find(id);
    if (!c || !c->voice || reap(*c)) return -1;
    u32 play = 0;
    audio_voice_positions(c->voice, &play, nullptr);
    // Converts the byte position to frames: 4000 bytes of 16-bit stereo are frame 1000.
    return static_cast<i32>(play / static_cast<u32>(c->bits / 8 * c->channels));
}

// A negative volume or pan, or a rate of 0 or less, keeps the current setting. Volume and pan are
// stored because apply_pan needs both even when one changes; generators take only the volume.
void audio_set(i32 id, i32 volume, i32 pan, i32 rate) {
    FrontLock lock;
    AudioChannel* c = find(id);
    if (!c) return;
    if (c->voice) {
        if (volume >= 0) c->volume = std::min(volume, 127);
        if (pan >= 0) c->pan = std::min(pan, 127);
        if (volume >= 0 || pan >= 0) apply_pan(*c);
        if (rate > 0) audio_voice_set_frequency(c->voice, static_cast<u32>(rate));
    } else if (c->generator && volume >= 0) {
        audio_generator_set_gain(c->generator, static_cast<float>(std::min(volume, 127)) / 127.0f);
    }
}

void audio_loop(i32 id, i32 loops) {
    FrontLock lock;
    AudioChannel* c = find(id);
    if (c && c->voice) audio_voice_set_loops(c->voice, loops);
}

void audio_pause(i32 id, i32 paused) {
    FrontLock lock;
    AudioChannel* c = find(id);
    if (!c) return;
    c->paused = paused != 0;
    if (c->voice) audio_voice_pause(c->voice, paused);
}

void audio_stop_all() {
    FrontLock lock;
    for (AudioChannel& c : st().channel)
        if (c.id != 0) free_channel(c);
}

void audio_master(i32 level) {
    if (!st().mixer) return;
    audio_mixer_set_master_gain(st().mixer, static_cast<float>(std::clamp(level, 0, 127)) / 127.0f);
}

i16 audio_render_sample(float s) {
    const float v = s * 32767.0f;
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    // The cast truncates towards zero, so adding half with the sign of v rounds: 0.5 scales to
    // 16383.5 and becomes 16384, and -0.5 becomes -16384.
    return static_cast<i16>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

void audio_render(i16* out, i32 frames) {
    AudioMixer* mixer = st().mixer;
    if (frames <= 0 || !mixer) return;
    // One scratch buffer per thread keeps concurrent callers apart; longer requests run in pieces,
    // so 2500 frames take 1024, 1024 and 452.
    static thread_local float scratch[1024 * 2];
    while (frames > 0) {
        const i32 n = std::min(frames, 1024);
        audio_mixer_mix(mixer, scratch, static_cast<u32>(n));
        for (i32 k = 0; k < 2 * n; ++k) out[k] = audio_render_sample(scratch[k]);
        out += 2 * n;
        frames -= n;
    }
}

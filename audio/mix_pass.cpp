// The mix pass: voices resampled by a 48-tap windowed sinc (or linear interpolation when the
// voice runs faster than the output), streams by linear interpolation, generators pulled in
// chunks; then the limiter, the hard clip and the statistics.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/mixer.h"

namespace {

constexpr int kTaps = 48;
// Row j holds the taps for a position j/512 of a frame past a whole frame. The extra row 512 is
// needed because the fraction is rounded: 0.9995 * 512 + 0.5 truncates to 512.
constexpr int kRows = 513;
constexpr int kChunk = 1024;

float g_kernel[kRows][kTaps];
std::once_flag g_kernel_once;

void build_kernel() {
    constexpr double pi = 3.141592653589793;
    for (int j = 0; j < kRows; ++j) {
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            // Distance of tap k from the wanted position: tap 23 is the frame at or just before
            // it, tap 24 the next one.
            const double x = (k - 23) - j / 512.0;
            double value = 0.0;
            if (std::fabs(x) < 24.0) {
                const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
                const double wx = pi * x / 24.0;
                const double window = x == 0.0 ? 1.0 : std::sin(wx) / wx;
                value = window * sinc;
            }
            g_kernel[j][k] = static_cast<float>(value);
            sum += g_kernel[j][k];
        }
        // Each row is made to sum to 1, so a constant signal keeps its level at every fraction.
        for (int k = 0; k < kTaps; ++k) g_kernel[j][k] = static_cast<float>(g_kernel[j][k] / sum);
    }
}

// Mono data answers both channels with its single sample.
inline float frame_sample(const AudioFormat& f, const u8* data, i64 frame, int channel) {
    const int c = f.channels == 2 ? channel : 0;
    if (f.bits == 8) return audio_sample_u8(data[frame * f.channels + c]);
    i16 w;
    // memcpy, because the block's memory need not be aligned for 16-bit reads.
    std::memcpy(&w, data + (frame * f.channels + c) * 2, 2);
    return audio_sample_s16(w);
}

// The 48 taps over frames first..first+47 of a block, in single precision. The raw sample
// values are summed and scaled once at the end: the scales are powers of two, so this gives the
// same sums as converting every sample first. Four partial sums keep the additions independent.
struct U8Frames {
    const u8* d;
    float operator[](i64 n) const { return static_cast<float>(d[n]); }
};
struct S16Frames {
    const u8* d;
    float operator[](i64 n) const {
        i16 w;
        std::memcpy(&w, d + 2 * n, 2);
        return static_cast<float>(w);
    }
};

// bias moves the zero level of unsigned 8-bit data from 128 to 0. A mono block is summed once and
// copied to the right.
template <typename T, int Channels>
inline void sinc_taps(T d, const float* row, float bias, float scale, float& l, float& r) {
    float a[4] = {}, b[4] = {};
    for (int k = 0; k < kTaps; k += 4) {
        for (int j = 0; j < 4; ++j) {
            a[j] += row[k + j] * (static_cast<float>(d[(k + j) * Channels]) - bias);
            if constexpr (Channels == 2)
                b[j] += row[k + j] * (static_cast<float>(d[(k + j) * 2 + 1]) - bias);
        }
    }
    l = ((a[0] + a[1]) + (a[2] + a[3])) * scale;
    r = Channels == 2 ? ((b[0] + b[1]) + (b[2] + b[3])) * scale : l;
}

inline void sinc_direct(const AudioFormat& f, const u8* data, i64 first, const float* row, float& l,
                        float& r) {
    if (f.bits == 8) {
        const U8Frames d{data + first * f.channels};
        if (f.channels == 2)
            sinc_taps<U8Frames, 2>(d, row, 128.0f, 0.0078125f, l, r);
        else
            sinc_taps<U8Frames, 1>(d, row, 128.0f, 0.0078125f, l, r);
    } else {
        const S16Frames d{data + 2 * first * f.channels};
        if (f.channels == 2)
            sinc_taps<S16Frames, 2>(d, row, 0.0f, 3.0517578125e-05f, l, r);
        else
            sinc_taps<S16Frames, 1>(d, row, 0.0f, 3.0517578125e-05f, l, r);
    }
}

u32 block_frames(const AudioVoice* v, const AudioBlock* b) {
    return b->size / audio_format_block(&v->format);
}

}  // namespace

// One sample of a voice at a frame index relative to its current block: the history behind
// it, the waiting block (or the loop start) ahead of it, the edge frame otherwise.
float voice_sample(const AudioVoice* v, i64 i, i64 frames, int channel) {
    const u8* data = static_cast<const u8*>(v->block->data);
    if (i >= 0 && i < frames) return frame_sample(v->format, data, i, channel);
    if (i < 0) {
        // History is oldest first, so n = 1, the frame just before the block, is its last entry.
        const i64 n = -i;
        if (v->history_count >= n) {
            const AudioFramePair& h = v->history[v->history_count - n];
            return channel ? h.right : h.left;
        }
        // Without enough history a looping voice wraps backwards: n = 1 gives the block's last
        // frame.
        if (v->loops != 0 && frames >= n) return frame_sample(v->format, data, frames - n, channel);
        return frame_sample(v->format, data, 0, channel);
    }
    if (v->queued) {
        const i64 qf = block_frames(v, v->queued);
        // Past the end of the waiting block its last frame is held.
        return frame_sample(v->format, static_cast<const u8*>(v->queued->data),
                            std::min(i - frames, qf - 1), channel);
    }
    // With 10 frames, index 12 reads frame 2.
    if (v->loops != 0) return frame_sample(v->format, data, (i - frames) % frames, channel);
    return frame_sample(v->format, data, frames - 1, channel);
}

namespace {

// Copies the block's last frames, converted to float, so that the sinc taps can still reach back
// after the block is released. A short block leaves a short history; older frames are not kept in
// front of it.
void keep_history(AudioVoice* v, i64 frames) {
    const i64 n = std::min<i64>(kAudioHistoryFrames, frames);
    const u8* data = static_cast<const u8*>(v->block->data);
    for (i64 k = 0; k < n; ++k) {
        const i64 f = frames - n + k;
        v->history[k] = {frame_sample(v->format, data, f, 0), frame_sample(v->format, data, f, 1)};
    }
    v->history_count = static_cast<i32>(n);
}

// Adds one voice to out and advances its position, a fractional frame index into the current
// block. The caller holds the mixer lock, which keeps the block, the gains and the queue fixed
// during the pass.
void mix_voice(AudioMixer* m, AudioVoice* v, float* out, u32 frames) {
    if (!v->playing) return;
    std::call_once(g_kernel_once, build_kernel);
    i64 F = block_frames(v, v->block);
    const u32 rate = v->frequency ? v->frequency : v->format.rate;
    // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5.
    const double step = static_cast<double>(rate) / m->rate;
    const float base = m->master_gain * v->gain;
    const float gl = base * v->left_gain;
    const float gr = base * v->right_gain;
    if (frames == 0) return;
    double pos = v->position;
    for (u32 n = 0; n < frames; ++n) {
        const i64 i = static_cast<i64>(pos);
        const double f = pos - static_cast<double>(i);
        float s0, s1;
        // On a whole frame the sample is taken as it is; above a step of 1 two neighbouring frames
        // are blended.
        if (step > 1.0 || f == 0.0) {
            s0 = voice_sample(v, i, F, 0);
            s1 = voice_sample(v, i, F, 1);
            if (f > 0.0) {
                const float ff = static_cast<float>(f);
                s0 = s0 + ff * (voice_sample(v, i + 1, F, 0) - s0);
                s1 = s1 + ff * (voice_sample(v, i + 1, F, 1) - s1);
            }
        } else {
            // The fraction is rounded to the nearest 1/512: 0.25 picks row 128.
            const float* row = g_kernel[static_cast<int>(f * 512 + 0.5)];
            s0 = 0.0f;
            s1 = 0.0f;
            // The taps span i - 23 to i + 24; near an edge voice_sample supplies the frames
            // outside the block.
            if (i >= 23 && i + 24 < F) {
                // Every tap inside the current block: read the frames directly.
                sinc_direct(v->format, static_cast<const u8*>(v->block->data), i - 23, row, s0, s1);
            } else {
                for (int k = 0; k < kTaps; ++k) {
                    s0 += row[k] * voice_sample(v, i - 23 + k, F, 0);
                    s1 += row[k] * voice_sample(v, i - 23 + k, F, 1);
                }
            }
        }
        out[2 * n] += s0 * gl;
        out[2 * n + 1] += s1 * gr;
        pos += step;
        if (pos >= static_cast<double>(F)) {
            if (v->queued) {
                // History has to be copied before the release, which may free the block's memory.
                keep_history(v, F);
                audio_block_release(v->block);
                v->block = v->queued;
                v->queued = nullptr;
                // The overshoot carries into the new block, so 1000.25 of 1000 frames continues at
                // 0.25; a block too short for it starts at 0.
                pos -= static_cast<double>(F);
                F = block_frames(v, v->block);
                if (pos >= static_cast<double>(F)) pos = 0.0;
            } else if (v->loops == 0) {
                v->playing = 0;
                v->finished = 1;
                pos = 0.0;
                break;
            } else {
                // loops counts the repeats still to come, so 2 plays the block three times; a
                // negative count never runs out.
                if (v->loops > 0) --v->loops;
                while (pos >= static_cast<double>(F)) pos -= static_cast<double>(F);
            }
        }
    }
    v->position = pos;
}

inline float stream_sample(const AudioStream* s, u32 offset, int channel) {
    // Offsets and capacity are multiples of the frame size, so a frame never straddles the ring's
    // end.
    const u8* p = s->ring + offset;
    if (channel && s->format.channels == 2) p += s->format.bits / 8;
    if (s->format.bits == 8) return audio_sample_u8(*p);
    i16 w;
    std::memcpy(&w, p, 2);
    return audio_sample_s16(w);
}

void mix_stream(AudioMixer* m, AudioStream* s, float* out, u32 frames) {
    if (s->paused) return;
    const float g = m->master_gain * s->gain;
    const double step = static_cast<double>(s->format.rate) / m->rate;
    const u32 fb = audio_format_block(&s->format);
    for (u32 n = 0; n < frames; ++n) {
        // An empty ring adds nothing to the rest of the output, and clearing the fraction makes
        // the next data start on a whole frame.
        if (s->queued < fb) {
            s->fraction = 0.0;
            break;
        }
        float l = stream_sample(s, s->read_offset, 0);
        float r = stream_sample(s, s->read_offset, 1);
        // Blending needs a second queued frame; the last one is used unblended.
        if (s->fraction > 0.0 && s->queued >= 2 * fb) {
            const u32 next = (s->read_offset + fb) % s->capacity;
            const float fr = static_cast<float>(s->fraction);
            l = l + fr * (stream_sample(s, next, 0) - l);
            r = r + fr * (stream_sample(s, next, 1) - r);
        }
        out[2 * n] += l * g;
        out[2 * n + 1] += r * g;
        s->fraction += step;
        // A step of 2 takes two frames out per output frame, a step of 0.5 one frame every second
        // time.
        while (s->fraction >= 1.0 && s->queued >= fb) {
            s->fraction -= 1.0;
            s->read_offset = (s->read_offset + fb) % s->capacity;
            s->queued -= fb;
            ++s->played_frames;
        }
        if (s->queued < fb) {
            s->fraction = 0.0;
            break;
        }
    }
}

void pull_generators(AudioMixer* m, float* out, u32 frames) {
    static thread_local float scratch[kChunk * 2];
    for (AudioGenerator* g = m->generators; g; g = g->next) {
        const float gain = g->gain * m->master_gain;
        for (u32 done = 0; done < frames;) {
            const u32 n = std::min<u32>(frames - done, kChunk);
            // Cleared for each chunk, so a render function may add to the buffer or write nothing.
            std::memset(scratch, 0, sizeof(float) * 2 * n);
            g->render(scratch, static_cast<i32>(n), g->context);
            float* o = out + 2 * done;
            for (u32 k = 0; k < 2 * n; ++k) o[k] += scratch[k] * gain;
            done += n;
        }
    }
}

}  // namespace

// Sums voices, streams and generators into cleared floats, then limits and clips the sum. The lock
// is held throughout, so render functions and block release callbacks run under it, and a voice,
// stream or generator cannot be removed in mid-pass.
void audio_mixer_mix(AudioMixer* mixer, float* out, u32 frames) {
    std::memset(out, 0, sizeof(float) * 2 * frames);
    audio_mixer_lock(mixer);
    for (AudioVoice* v = mixer->voices; v; v = v->next) mix_voice(mixer, v, out, frames);
    for (AudioStream* s = mixer->streams; s; s = s->next) mix_stream(mixer, s, out, frames);
    if (frames > 0) pull_generators(mixer, out, frames);

    bool limit = true;
    // The scratch buffer grows to the largest pass so far. If that fails the old buffer stays
    // valid, the limiter is skipped for this pass and the hard clip alone bounds the output.
    if (mixer->gain_capacity < frames) {
        auto* grown = static_cast<float*>(std::realloc(mixer->gain_buffer, sizeof(float) * frames));
        if (grown) {
            mixer->gain_buffer = grown;
            mixer->gain_capacity = frames;
        } else {
            limit = false;
        }
    }
    if (limit) {
        const float peak =
            audio_limiter_process(&mixer->limiter, out, frames, mixer->rate, mixer->gain_buffer);
        if (peak > mixer->stats.peak) mixer->stats.peak = peak;
    }
    for (u32 k = 0; k < 2 * frames; ++k) {
        if (out[k] > 1.0f) {
            out[k] = 1.0f;
            ++mixer->stats.clipped_samples;
        } else if (out[k] < -1.0f) {
            out[k] = -1.0f;
            ++mixer->stats.clipped_samples;
        }
    }
    // The limiter's counters are running totals already, so they are copied, while frames_mixed is
    // added up.
    mixer->stats.limited_frames = mixer->limiter.limited_frames;
    mixer->stats.lowest_gain = mixer->limiter.lowest_gain;
    mixer->stats.frames_mixed += frames;
    audio_mixer_unlock(mixer);
}

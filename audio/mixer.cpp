/*
 * Keeps the mixer's lists of voices, streams and generators and the sample blocks behind the
 * voices; audio_mixer_mix walks these lists to make sound. New nodes are filled in first and then
 * linked at the head of their list under the mixer lock, and the setters take the same lock, so
 * changes fall between two passes. Blocks are reference-counted because duplicated voices share
 * one. Each node points back to its mixer, so it must be destroyed before the mixer or left to
 * audio_mixer_destroy.
 */
#include "audio/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Bytes per frame: 16 bits in 2 channels gives 4.
u32 audio_format_block(const AudioFormat* format) {
    return static_cast<u32>(format->bits / 8) * format->channels;
}

int audio_format_valid(const AudioFormat* format) {
    return format && format->rate != 0 && (format->channels == 1 || format->channels == 2) &&
           (format->bits == 8 || format->bits == 16);
}

// Drops one reference; the last one hands the memory to its release callback, or to free when
// there is none.
void audio_block_release(AudioBlock* block) {
    if (!block) return;
    if (block->references-- > 1) return;
    if (block->release)
        block->release(block->context);
    else
        std::free(block->data);
    delete block;
}

AudioMixer* audio_mixer_create(u32 rate, const AudioMixerLocks* hooks) {
    if (rate == 0) return nullptr;
    auto* m = new (std::nothrow) AudioMixer{};
    if (!m) return nullptr;
    m->rate = rate;
    if (hooks) m->hooks = *hooks;
    m->master_gain = 1.0f;
    audio_limiter_init(&m->limiter);
    return m;
}

// Frees whatever is still linked without taking the lock, so by then no thread may be mixing or
// using one of these handles. A generator's context is not touched.
void audio_mixer_destroy(AudioMixer* mixer) {
    if (!mixer) return;
    for (AudioVoice* v = mixer->voices; v;) {
        AudioVoice* next = v->next;
        audio_block_release(v->queued);
        audio_block_release(v->block);
        delete v;
        v = next;
    }
    for (AudioGenerator* g = mixer->generators; g;) {
        AudioGenerator* next = g->next;
        delete g;
        g = next;
    }
    for (AudioStream* s = mixer->streams; s;) {
        AudioStream* next = s->next;
        delete[] s->ring;
        delete s;
        s = next;
    }
    std::free(mixer->gain_buffer);
    delete mixer;
}

u32 audio_mixer_rate(const AudioMixer* mixer) {
    return mixer->rate;
}

void audio_mixer_set_rate(AudioMixer* mixer, u32 rate) {
    // The mix pass divides by the rate, so 0 is refused; a new rate takes effect from the next
    // pass.
    if (rate == 0) return;
    audio_mixer_lock(mixer);
    mixer->rate = rate;
    audio_mixer_unlock(mixer);
}

void audio_mixer_set_master_gain(AudioMixer* mixer, float gain) {
    audio_mixer_lock(mixer);
    mixer->master_gain = std::max(0.0f, gain);
    audio_mixer_unlock(mixer);
}

i32 audio_mixer_voice_count(const AudioMixer* mixer) {
    return mixer->voice_count;
}
i32 audio_mixer_stream_count(const AudioMixer* mixer) {
    return mixer->stream_count;
}

AudioMixerStats* audio_mixer_stats(AudioMixerStats* out, AudioMixer* mixer) {
    audio_mixer_lock(mixer);
    *out = mixer->stats;
    audio_mixer_unlock(mixer);
    return out;
}

// ---- voices ----

namespace {

// 8-bit samples are unsigned with silence at 128, 16-bit ones signed with silence at 0.
void fill_silence(void* data, u32 bytes, u16 bits) {
    std::memset(data, bits == 8 ? 128 : 0, bytes);
}

// Builds and links a voice over the block; the block is already made.
AudioVoice* voice_link(AudioMixer* mixer, const AudioFormat* format, AudioBlock* block) {
    auto* v = new (std::nothrow) AudioVoice{};
    if (!v) return nullptr;
    v->mixer = mixer;
    v->format = *format;
    v->block = block;
    v->gain = 1.0f;
    v->left_gain = 1.0f;
    v->right_gain = 1.0f;
    audio_mixer_lock(mixer);
    v->next = mixer->voices;
    mixer->voices = v;
    v->linked = 1;
    ++mixer->voice_count;
    audio_mixer_unlock(mixer);
    return v;
}

// A length must be whole frames: for 16-bit stereo 4096 passes and 4098 does not.
bool voice_args_ok(AudioMixer* mixer, const AudioFormat* format, u32 bytes) {
    return mixer && audio_format_valid(format) && bytes != 0 &&
           bytes % audio_format_block(format) == 0;
}

// Common path of the three creators: a null source means a buffer of our own, otherwise the block
// describes the caller's memory and takes over its release callback. On failure the result is null
// and that callback has not run, so the caller still owns its memory.
AudioVoice* voice_make(AudioMixer* mixer, const AudioFormat* format, u32 bytes,
                       const AudioBlockSource* source, bool fill) {
    if (!voice_args_ok(mixer, format, bytes)) return nullptr;
    if (source && !source->data) return nullptr;
    auto* block = new (std::nothrow) AudioBlock{};
    if (!block) return nullptr;
    block->size = bytes;
    block->references = 1;
    if (source) {
        block->data = const_cast<void*>(source->data);
        block->release = source->release;
        block->context = source->context;
    } else {
        block->data = std::malloc(bytes);
        if (!block->data) {
            delete block;
            return nullptr;
        }
    }
    if (fill) fill_silence(block->data, bytes, format->bits);
    AudioVoice* v = voice_link(mixer, format, block);
    if (!v) {
        // The caller keeps memory it described; only our own buffer goes.
        if (!source) std::free(block->data);
        delete block;
    }
    return v;
}

}  // namespace

AudioVoice* audio_voice_create(AudioMixer* mixer, const AudioFormat* format, u32 bytes) {
    return voice_make(mixer, format, bytes, nullptr, true);
}

// Uses the caller's memory but overwrites it with silence, where audio_voice_attach keeps the
// contents. A null source falls back to a buffer of our own.
AudioVoice* audio_voice_create_in(AudioMixer* mixer, const AudioFormat* format, u32 bytes,
                                  const AudioBlockSource* source) {
    return voice_make(mixer, format, bytes, source, true);
}

AudioVoice* audio_voice_attach(AudioMixer* mixer, const AudioFormat* format, u32 bytes,
                               const AudioBlockSource* source) {
    if (!source) return nullptr;
    return voice_make(mixer, format, bytes, source, false);
}

// Makes a second voice over the same samples with its own position and play state. Format,
// frequency and gain are copied; the left and right gains go back to 1 and a queued block is not
// taken over.
AudioVoice* audio_voice_duplicate(AudioMixer* mixer, AudioVoice* voice) {
    if (!mixer || !voice) return nullptr;
    audio_mixer_lock(mixer);
    AudioBlock* block = voice->block;
    // The reference is taken before the lock is let go, so the block survives even if the original
    // voice is destroyed while the new one is being built.
    ++block->references;
    const AudioFormat format = voice->format;
    const u32 frequency = voice->frequency;
    const float gain = voice->gain;
    audio_mixer_unlock(mixer);
    auto* v = new (std::nothrow) AudioVoice{};
    if (!v) {
        audio_mixer_lock(mixer);
        audio_block_release(block);
        audio_mixer_unlock(mixer);
        return nullptr;
    }
    v->mixer = mixer;
    v->format = format;
    v->block = block;
    v->frequency = frequency;
    v->gain = gain;
    v->left_gain = 1.0f;
    v->right_gain = 1.0f;
    audio_mixer_lock(mixer);
    v->next = mixer->voices;
    mixer->voices = v;
    v->linked = 1;
    ++mixer->voice_count;
    audio_mixer_unlock(mixer);
    return v;
}

namespace {
// Takes a node out of the mixer's singly linked list of voices or streams, if it is in it.
template <typename Node, typename Count>
void unlink_node(Node*& head, Node* node, Count& count) {
    if (!node->linked) return;
    for (Node** p = &head; *p; p = &(*p)->next) {
        if (*p == node) {
            *p = node->next;
            break;
        }
    }
    node->linked = 0;
    --count;
}
}  // namespace

void audio_voice_destroy(AudioVoice* voice) {
    if (!voice) return;
    AudioMixer* m = voice->mixer;
    audio_mixer_lock(m);
    // Unlinking under the lock waits for a running pass. The mixer cannot reach the voice after
    // that, so the delete may follow outside the lock.
    unlink_node(m->voices, voice, m->voice_count);
    // A duplicate may share the block: its count changes under the lock.
    audio_block_release(voice->queued);
    audio_block_release(voice->block);
    audio_mixer_unlock(m);
    delete voice;
}

void* audio_voice_data(const AudioVoice* voice) {
    return voice->block->data;
}
u32 audio_voice_size(const AudioVoice* voice) {
    return voice->block->size;
}
AudioFormat audio_voice_format(const AudioVoice* voice) {
    return voice->format;
}

// Play does not rewind: a stopped voice goes on from where it was, while a finished one starts at
// 0 because the mix pass reset its position.
void audio_voice_play(AudioVoice* voice, int loop) {
    audio_mixer_lock(voice->mixer);
    voice->playing = 1;
    voice->finished = 0;
    voice->loops = loop ? -1 : 0;
    audio_mixer_unlock(voice->mixer);
}

// loops is the number of repeats after the first pass: 0 plays once, 3 plays four times, and a
// negative value is stored as -1, without end.
void audio_voice_play_loops(AudioVoice* voice, i32 loops) {
    audio_mixer_lock(voice->mixer);
    voice->playing = 1;
    voice->finished = 0;
    voice->loops = loops < 0 ? -1 : loops;
    audio_mixer_unlock(voice->mixer);
}

void audio_voice_set_loops(AudioVoice* voice, i32 loops) {
    audio_mixer_lock(voice->mixer);
    voice->loops = loops < 0 ? -1 : loops;
    audio_mixer_unlock(voice->mixer);
}

void audio_voice_stop(AudioVoice* voice) {
    audio_mixer_lock(voice->mixer);
    voice->playing = 0;
    audio_mixer_unlock(voice->mixer);
}

void audio_voice_pause(AudioVoice* voice, int paused) {
    audio_mixer_lock(voice->mixer);
    // Unpausing starts any unfinished voice, even one that was never played; a finished one needs
    // a play call.
    if (!voice->finished) voice->playing = paused ? 0 : 1;
    audio_mixer_unlock(voice->mixer);
}

int audio_voice_finished(AudioVoice* voice) {
    audio_mixer_lock(voice->mixer);
    const int f = voice->finished;
    audio_mixer_unlock(voice->mixer);
    return f;
}

int audio_voice_status(AudioVoice* voice) {
    audio_mixer_lock(voice->mixer);
    // 0 when stopped, 1 when playing its last pass, 5 when repeats remain.
    const int s = voice->playing ? (voice->loops != 0 ? 5 : 1) : 0;
    audio_mixer_unlock(voice->mixer);
    return s;
}

// Hands over a block to follow the current one without a gap; one can wait at a time, and it is
// read in the voice's own format. After a 0 the memory is still the caller's, after a 1 it goes
// through audio_block_release when its use ends.
int audio_voice_queue(AudioVoice* voice, const AudioBlockSource* source, u32 bytes) {
    if (!voice || !source || !source->data || bytes == 0 ||
        bytes % audio_format_block(&voice->format) != 0)
        return 0;
    auto* block = new (std::nothrow) AudioBlock{};
    if (!block) return 0;
    block->data = const_cast<void*>(source->data);
    block->size = bytes;
    block->references = 1;
    block->release = source->release;
    block->context = source->context;
    audio_mixer_lock(voice->mixer);
    // The check and the store share one lock, because the mix pass may take the queued block or
    // finish the voice in between.
    const bool ok = !voice->queued && !voice->finished;
    if (ok) voice->queued = block;
    audio_mixer_unlock(voice->mixer);
    if (!ok) delete block;  // the memory stays the caller's
    return ok ? 1 : 0;
}

int audio_voice_queued(AudioVoice* voice) {
    audio_mixer_lock(voice->mixer);
    const int q = voice->queued != nullptr;
    audio_mixer_unlock(voice->mixer);
    return q;
}

// Reports byte offsets in the block. While playing, the write offset runs 10 ms ahead and wraps:
// at 22050 Hz in 16-bit stereo, frame 100 gives play 400 and write (220 + 100) * 4 = 1280. When
// stopped, both are equal.
void audio_voice_positions(AudioVoice* voice, u32* play, u32* write) {
    audio_mixer_lock(voice->mixer);
    const u32 fb = audio_format_block(&voice->format);
    const u32 whole = static_cast<u32>(voice->position);
    const u32 p = whole * fb;
    u32 w = p;
    if (voice->playing) {
        const u32 rate = voice->frequency ? voice->frequency : voice->format.rate;
        w = static_cast<u32>((static_cast<u64>(rate / 100 + whole) * fb) % voice->block->size);
    }
    audio_mixer_unlock(voice->mixer);
    if (play) *play = p;
    if (write) *write = w;
}

int audio_voice_set_position(AudioVoice* voice, u32 offset) {
    if (offset >= voice->block->size) return 0;
    audio_mixer_lock(voice->mixer);
    // Rounded down to a whole frame: offset 10 with 4-byte frames becomes frame 2.
    voice->position = static_cast<double>(offset / audio_format_block(&voice->format));
    audio_mixer_unlock(voice->mixer);
    return 1;
}

void audio_voice_set_gain(AudioVoice* voice, float gain) {
    audio_mixer_lock(voice->mixer);
    voice->gain = gain;
    audio_mixer_unlock(voice->mixer);
}

void audio_voice_set_frequency(AudioVoice* voice, u32 rate) {
    audio_mixer_lock(voice->mixer);
    voice->frequency = rate;
    audio_mixer_unlock(voice->mixer);
}

u32 audio_voice_frequency(const AudioVoice* voice) {
    return voice->frequency ? voice->frequency : voice->format.rate;
}

void audio_voice_set_spatial(AudioVoice* voice, float left, float right) {
    audio_mixer_lock(voice->mixer);
    voice->left_gain = left;
    voice->right_gain = right;
    audio_mixer_unlock(voice->mixer);
}

// Splits a byte range of the block as a ring: with size 1000, offset 900 and 300 bytes, the spans
// are 100 bytes at 900 and 200 at the start. No mutex is held on return, so there is nothing to
// unlock.
int audio_voice_lock(AudioVoice* voice, u32 offset, u32 bytes, void** first, u32* first_len,
                     void** second, u32* second_len) {
    const u32 size = voice->block->size;
    if (offset >= size || bytes > size) return 0;
    u8* data = static_cast<u8*>(voice->block->data);
    const u32 len1 = std::min(bytes, size - offset);
    if (first) *first = data + offset;
    if (first_len) *first_len = len1;
    if (second) *second = bytes > len1 ? data : nullptr;
    if (second_len) *second_len = bytes - len1;
    return 1;
}

// ---- streams ----

AudioStream* audio_stream_open(AudioMixer* mixer, const AudioFormat* format, u32 milliseconds) {
    if (!mixer || !format || format->rate == 0 ||
        (format->channels != 1 && format->channels != 2) ||
        (format->bits != 8 && format->bits != 16) || milliseconds == 0)
        return nullptr;
    // 100 ms at 22050 Hz makes 2205 frames, 8820 bytes in 16-bit stereo. Very short times still
    // get one frame, and the product is 64-bit so that it cannot wrap before the range check.
    const u64 frames = std::max<u64>(1, static_cast<u64>(format->rate) * milliseconds / 1000);
    const u64 capacity = frames * audio_format_block(format);
    if (capacity > 0xFFFFFFFFull) return nullptr;
    auto* s = new (std::nothrow) AudioStream{};
    if (!s) return nullptr;
    s->ring = new (std::nothrow) u8[capacity];
    if (!s->ring) {
        delete s;
        return nullptr;
    }
    s->mixer = mixer;
    s->format = *format;
    s->capacity = static_cast<u32>(capacity);
    s->gain = 1.0f;
    // Streams start paused, so data can be pushed before the first sound.
    s->paused = 1;
    audio_mixer_lock(mixer);
    s->next = mixer->streams;
    mixer->streams = s;
    s->linked = 1;
    ++mixer->stream_count;
    audio_mixer_unlock(mixer);
    return s;
}

u32 audio_stream_push(AudioStream* stream, const void* data, u32 bytes) {
    if (!stream || !data) return 0;
    audio_mixer_lock(stream->mixer);
    const u32 fb = audio_format_block(&stream->format);
    u32 take = std::min(bytes, stream->capacity - stream->queued);
    // Cutting to whole frames keeps queued and read_offset on frame boundaries, which the mix pass
    // relies on. The caller has to offer the rest again later.
    take -= take % fb;
    const u8* src = static_cast<const u8*>(data);
    u32 at = static_cast<u32>((static_cast<u64>(stream->read_offset) + stream->queued) %
                              stream->capacity);
    // The copy may wrap: in a 400-byte ring read at 300 with 60 queued, 100 bytes go in as 40 at
    // offset 360 and 60 at offset 0.
    const u32 first = std::min(take, stream->capacity - at);
    std::memcpy(stream->ring + at, src, first);
    std::memcpy(stream->ring, src + first, take - first);
    stream->queued += take;
    audio_mixer_unlock(stream->mixer);
    return take;
}

u32 audio_stream_queued(AudioStream* stream) {
    audio_mixer_lock(stream->mixer);
    const u32 q = stream->queued;
    audio_mixer_unlock(stream->mixer);
    return q;
}

u64 audio_stream_played_frames(AudioStream* stream) {
    audio_mixer_lock(stream->mixer);
    const u64 n = stream->played_frames;
    audio_mixer_unlock(stream->mixer);
    return n;
}

void audio_stream_set_gain(AudioStream* stream, float gain) {
    audio_mixer_lock(stream->mixer);
    stream->gain = std::max(0.0f, gain);
    audio_mixer_unlock(stream->mixer);
}

void audio_stream_pause(AudioStream* stream, int paused) {
    audio_mixer_lock(stream->mixer);
    stream->paused = paused != 0;
    audio_mixer_unlock(stream->mixer);
}

int audio_stream_paused(AudioStream* stream) {
    audio_mixer_lock(stream->mixer);
    const int p = stream->paused;
    audio_mixer_unlock(stream->mixer);
    return p;
}

void audio_stream_flush(AudioStream* stream) {
    audio_mixer_lock(stream->mixer);
    stream->read_offset = 0;
    stream->queued = 0;
    stream->fraction = 0.0;
    audio_mixer_unlock(stream->mixer);
}

void audio_stream_close(AudioStream* stream) {
    if (!stream) return;
    AudioMixer* m = stream->mixer;
    audio_mixer_lock(m);
    unlink_node(m->streams, stream, m->stream_count);
    audio_mixer_unlock(m);
    delete[] stream->ring;
    delete stream;
}

// ---- generators ----

AudioGenerator* audio_generator_add(AudioMixer* mixer, AudioRenderFn render, void* context,
                                    float gain) {
    if (!mixer || !render) return nullptr;
    auto* g = new (std::nothrow) AudioGenerator{};
    if (!g) return nullptr;
    g->mixer = mixer;
    g->render = render;
    // The context is stored as given and never freed here; it has to stay valid until the
    // generator is removed.
    g->context = context;
    g->gain = std::max(0.0f, gain);
    audio_mixer_lock(mixer);
    g->next = mixer->generators;
    mixer->generators = g;
    audio_mixer_unlock(mixer);
    return g;
}

void audio_generator_set_gain(AudioGenerator* generator, float gain) {
    audio_mixer_lock(generator->mixer);
    generator->gain = std::max(0.0f, gain);
    audio_mixer_unlock(generator->mixer);
}

// Waits for a pass in progress, so after the return render is not called for this generator again
// and its context can go. It must not be called from within render, since the pass still needs the
// node's next pointer.
void audio_generator_remove(AudioGenerator* generator) {
    if (!generator) return;
    AudioMixer* m = generator->mixer;
    audio_mixer_lock(m);
    for (AudioGenerator** p = &m->generators; *p; p = &(*p)->next) {
        if (*p == generator) {
            *p = generator->next;
            break;
        }
    }
    audio_mixer_unlock(m);
    delete generator;
}

// ---- mutexes ----

SDL_mutex* audio_mutex_create() {
    return SDL_CreateMutex();
}
void audio_mutex_destroy(SDL_mutex* mutex) {
    if (mutex) SDL_DestroyMutex(mutex);
}
// A null mutex is accepted and means no locking, so a failed creation does not stop callers.
void audio_mutex_lock(SDL_mutex* mutex) {
    if (mutex) SDL_LockMutex(mutex);
}
void audio_mutex_unlock(SDL_mutex* mutex) {
    if (mutex) SDL_UnlockMutex(mutex);
}

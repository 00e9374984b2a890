/*
 * Wraps a liblzma raw decoder as a small state machine. Init starts a stream, Step is then called
 * repeatedly with fresh buffers until it reports the end, and Release returns to the idle state,
 * from which Init can start again.
 */
#include "install/media/lzma_decoder.h"

#include <lzma.h>

#include <cstdlib>

namespace mb::media {

struct LzmaDecoder::State {
    lzma_stream stream = LZMA_STREAM_INIT;
    bool active = false;
    bool ended = false;
};

LzmaDecoder::LzmaDecoder() : state_(std::make_unique<State>()) {}

LzmaDecoder::~LzmaDecoder() {
    Release();
}

bool LzmaDecoder::active() const {
    return state_->active;
}

void LzmaDecoder::Release() {
    if (state_->active) lzma_end(&state_->stream);
    state_->stream = LZMA_STREAM_INIT;
    state_->active = false;
    state_->ended = false;
}

bool LzmaDecoder::Init(Kind kind, const uint8_t* properties, uint64_t dict_limit) {
    Release();
    lzma_filter filters[2];
    filters[0].id = kind == Kind::Lzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
    filters[0].options = nullptr;
    // liblzma finds the end of the filter chain by this marker.
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    size_t size = kind == Kind::Lzma ? 5 : 1;
    if (lzma_properties_decode(&filters[0], nullptr, properties, size) != LZMA_OK) return false;
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (dict_limit < LZMA_DICT_SIZE_MIN) dict_limit = LZMA_DICT_SIZE_MIN;
    // A declared dictionary of 64 MiB with a limit of 1 MiB is cut to 1 MiB. The cast loses
    // nothing, as the limit is below a 32-bit value here.
    if (options->dict_size > dict_limit) options->dict_size = static_cast<uint32_t>(dict_limit);
    lzma_ret ret = lzma_raw_decoder(&state_->stream, filters);
    // lzma_properties_decode allocated the options with malloc, so they are freed here whether or
    // not the decoder started.
    std::free(options);
    if (ret != LZMA_OK) {
        lzma_end(&state_->stream);
        state_->stream = LZMA_STREAM_INIT;
        return false;
    }
    state_->active = true;
    return true;
}

bool LzmaDecoder::Step(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                       size_t& in_used, size_t& out_used, bool& end) {
    in_used = out_used = 0;
    end = state_->ended;
    if (!state_->active) return false;
    // Further calls after the end mark succeed without consuming or producing anything.
    if (state_->ended) return true;
    lzma_stream& s = state_->stream;
    s.next_in = in;
    s.avail_in = in_size;
    s.next_out = out;
    s.avail_out = out_size;
    lzma_ret ret = lzma_code(&s, LZMA_RUN);
    // Computed before the result is examined, so the counts are valid on an error too.
    in_used = in_size - s.avail_in;
    out_used = out_size - s.avail_out;
    if (ret == LZMA_STREAM_END) {
        state_->ended = end = true;
        return true;
    }
    // LZMA_BUF_ERROR only says that no progress was possible; the caller decides.
    return ret == LZMA_OK || ret == LZMA_BUF_ERROR;
}

}  // namespace mb::media

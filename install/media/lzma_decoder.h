// Raw LZMA (5 property bytes) and LZMA2 (1 property byte) decoding through liblzma, with the
// dictionary never larger than the data being decoded can use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mb::media {

class LzmaDecoder {
   public:
    enum class Kind { Lzma, Lzma2 };

    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // Sets the decoder up from the property bytes; the dictionary is cut to dict_limit
    // (at least 4 KiB), since no back reference can reach further than the output.
    bool Init(Kind kind, const uint8_t* properties, uint64_t dict_limit);
    void Release();
    bool active() const;

    // One decoding step. False on a decoder error; `end` when the end mark was met.
    bool Step(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size, size_t& in_used,
              size_t& out_used, bool& end);

   private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mb::media

// Languages of the game's texts and the 8-bit code pages of the game's files and fonts.
// Plain functions without allocation; every text crossing into or out of the game's bytes
// converts here.
#pragma once

#include <cstddef>
#include <cstdint>

struct mb_l10n_language_info {
    const char* tag;
    const char* english_name;
    const char* native_name;
};

struct mb_l10n_code_pair {
    uint8_t byte;
    uint16_t code_point;
};

struct mb_l10n_codec {
    const char* tag;
    const mb_l10n_code_pair* pairs;
    int32_t count;
};

inline constexpr int mb_l10n_language_count = 7;
extern const mb_l10n_language_info mb_l10n_languages[mb_l10n_language_count];

const mb_l10n_language_info* mb_l10n_language(const char* tag);
const char* mb_l10n_code_for_tag(const char* tag);
int mb_l10n_has_codec(const char* tag);
int mb_l10n_decode(const char* tag, uint8_t byte);
int mb_l10n_encode(const char* tag, uint32_t code_point);
int mb_utf8_valid(const void* data, size_t len);
size_t mb_l10n_to_utf8(const char* tag, const void* src, size_t src_len, char* out, size_t out_cap);
size_t mb_l10n_from_utf8(const char* tag, const char* text, char* out, size_t out_cap);
size_t mb_l10n_escape(const char* src, char* dst, size_t dst_cap);

// Decodes one UTF-8 character at p (n bytes available) with the rules of mb_utf8_valid.
// Returns the sequence length (1..4) and stores the code point, or 0 when ill-formed.
int mb_utf8_decode_one(const unsigned char* p, size_t n, uint32_t* code_point);

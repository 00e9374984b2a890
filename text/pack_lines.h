// Text helpers shared by the readers and writers of the book text, book font and sprite
// entry packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mb::pack_text {

// Lines cut at LF, one CR at a line's end dropped; the text after the last LF is a line only
// when it is not empty.
std::vector<std::string_view> Lines(std::string_view text);
// The line cut at TAB into at most max_fields fields (the last takes the rest).
std::vector<std::string_view> Split(std::string_view line, size_t max_fields);
bool FromHex(std::string_view text, std::string& bytes);
std::string Hex(std::string_view bytes);
void Wr32(std::string& out, uint32_t value);
// 1 to 6 ASCII decimal digits, no sign.
bool SmallDecimal(std::string_view field, uint32_t& value);

}  // namespace mb::pack_text

// Name rules of the save module: plain names, folder stamps, digit runs and digests.
#pragma once

#include <string_view>

namespace mb::save {

// 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-', not starting with '.'.
bool PlainToken(std::string_view text);
// "YYYYMMDD-HHMMSS-mmm", optionally followed by '_' and 1 to 4 digits.
bool IsStamp(std::string_view text);
// A non-empty run of the digits 0 to 9.
bool Digits(std::string_view text);
// Exactly 64 characters of 0-9 and a-f.
bool IsHex64(std::string_view text);

// ASCII-only lower case (A-Z change, every other byte stays).
std::string LowerAscii(std::string_view text);

}  // namespace mb::save

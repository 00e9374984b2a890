// The game's book script BOOKINT.ENC: records of a label and quoted texts, stored scrambled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct BookRecord {
    std::string label;
    std::vector<std::string> strings;
};

// The longest text the game's book reader takes as one line in the form FormatBookScript
// writes (three spaces and two quotes around it, 255 bytes before the line's CR).
inline constexpr size_t kBookMaxTextBytes = 250;

std::string BookCipher(std::string_view data);
bool ParseBookScript(std::string_view script, std::vector<BookRecord>& records, std::string& error);
std::string FormatBookScript(const std::vector<BookRecord>& records);

}  // namespace mb

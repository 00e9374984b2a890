// The game's book script BOOKINT.ENC: records of a label and quoted texts, stored scrambled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct BookRecord {
    std::string label;
    std::vector<std::string> strings;
    bool operator==(const BookRecord&) const = default;
};

// The longest line the game's book reader takes before a line's CR.
inline constexpr size_t kBookMaxLineBytes = 255;

// Whether a text, written by FormatBookScript (three spaces and a quote before it, a quote
// after it), gives only lines the game's reader reads whole; a CR inside the text ends a line
// and the byte after it is skipped, as the reader does.
bool BookTextFitsLines(std::string_view text);

std::string BookCipher(std::string_view data);
bool ParseBookScript(std::string_view script, std::vector<BookRecord>& records, std::string& error);
std::string FormatBookScript(const std::vector<BookRecord>& records);

}  // namespace mb

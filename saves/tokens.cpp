#include "saves/tokens.h"

#include <string>

namespace mb::save {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool DigitsAt(std::string_view t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!IsDigit(t[i])) return false;
    return true;
}
}  // namespace

bool PlainToken(std::string_view text) {
    if (text.empty() || text.size() > 64 || text[0] == '.') return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool IsStamp(std::string_view text) {
    if (text.size() < 19 || text.size() > 24) return false;
    if (!DigitsAt(text, 0, 8) || text[8] != '-' || !DigitsAt(text, 9, 15) || text[15] != '-' ||
        !DigitsAt(text, 16, 19))
        return false;
    if (text.size() == 19) return true;
    return text[19] == '_' && text.size() >= 21 && DigitsAt(text, 20, text.size());
}

bool Digits(std::string_view text) {
    return !text.empty() && DigitsAt(text, 0, text.size());
}

bool IsHex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace mb::save

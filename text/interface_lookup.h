// Translation of the launcher's and overlay's interface texts and of the game's own messages.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace mb {

std::string InterfaceLanguageFor(std::string_view text_language);
void SetUiLanguage(std::string_view language);
std::string UiLanguage();

// Whole-text translation; the pointer returned stays valid until exit.
const char* Tr(const char* text);
std::string Tr(const std::string& text);

// Phrase-by-phrase translation of a message built from pieces.
std::string TrMessage(std::string_view message);

// The translation of `english` from "<language>.messages.txt", else `english` itself.
std::string GameMessage(std::string_view language, std::string_view english, bool* found);

// The format to fill for `format`: its translation when that takes the same printf
// arguments (same conversion list), otherwise the original, so a bad pack row can never
// make printf read arguments that were not passed.
const char* TrFormatString(const char* format);

template <typename... Args>
std::string TrFormat(const char* format, Args... args) {
    static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<Args>)&&...),
                  "TrFormat takes printf arguments: numbers and text pointers");
    const char* chosen = TrFormatString(format);
    if (!chosen) return {};
    const int length = std::snprintf(nullptr, 0, chosen, args...);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    std::snprintf(out.data(), out.size() + 1, chosen, args...);
    return out;
}

// Test seam: forgets the chosen language and the current table (tables already built stay
// alive, so pointers handed out remain valid) and makes later lookups build tables again.
void ResetInterfaceTablesForTesting();
// Number of tables built since start (or since the last reset), for tests of the cache.
int InterfaceTablesBuiltForTesting();

}  // namespace mb

// Interface text and game-message packs: English source texts mapped to translations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/pack_kinds.h"

namespace mb {

inline constexpr char kPhrasePrefix[] = "Phrase::";

struct InterfaceRow {
    std::string source;
    std::string translation;
};

struct InterfaceText {
    std::vector<InterfaceRow> rows;     // whole texts, looked up exactly
    std::vector<InterfaceRow> phrases;  // pieces replaced inside composite messages
};

bool ParseInterfaceText(std::string_view text, InterfaceText& out, std::string& error,
                        std::string_view header);
std::string FormatInterfaceText(const InterfaceText& text);

// Loads the embedded pack `name` and parses it against `header`.
bool LoadEmbeddedRows(std::string_view name, std::string_view header, InterfaceText& out,
                      std::string& error);
bool LoadEmbeddedInterface(std::string_view language, InterfaceText& out, std::string& error);
bool LoadEmbeddedMessages(std::string_view language, InterfaceText& out, std::string& error);
bool HasEmbeddedInterface(std::string_view language);

// The printf conversions of a format text, each followed by a comma ("d,s,").
std::string FormatConversions(std::string_view text);

}  // namespace mb

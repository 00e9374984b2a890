// Book text packs: book records with UTF-8 texts, one line per label and per text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/book_script.h"
#include "text/pack_kinds.h"

namespace mb {

std::string FormatBookPack(const std::vector<BookRecord>& records);
bool ParseBookPack(std::string_view text, std::vector<BookRecord>& records, std::string& error);

}  // namespace mb

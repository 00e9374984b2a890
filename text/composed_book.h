// The translated book script composed from the game's script and translated records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/book_script.h"

namespace mb {

struct GameTextResult {
    int32_t translated = 0;
    int32_t kept = 0;
};

bool ComposeBook(std::string_view book_file, std::string_view language,
                 const std::vector<BookRecord>& records, std::string& out, GameTextResult& result,
                 std::string& error);

}  // namespace mb

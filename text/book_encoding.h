// Book texts between each language's book-font bytes and UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/book_script.h"

namespace mb {

bool HasBookEncoding(std::string_view language);
bool BookToUtf8(std::string_view language, const std::vector<BookRecord>& records,
                std::vector<BookRecord>& out, std::string& error);
bool BookFromUtf8(std::string_view language, const std::vector<BookRecord>& records,
                  std::vector<BookRecord>& out, std::string& error);

}  // namespace mb

// Name rules of the media readers: names inside images, archives and installers are compared
// ignoring ASCII letter case only (A to Z). The path safety checks themselves are the
// platform's (host/platform/paths.h).
#pragma once

#include <string>
#include <string_view>

namespace mb::media {

// ASCII-only lower- and upper-casing, byte by byte; other bytes stay as they are.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace mb::media

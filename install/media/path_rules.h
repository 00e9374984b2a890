// Path helpers that every media reader relies on before it trusts a name or writes below a
// folder: UTF-8 conversion, link detection, portable file names and containment checks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::media {

// The path's text as UTF-8 (on Linux its own bytes).
std::string PathToUtf8(const std::filesystem::path& path);
// A path whose text is exactly these bytes; empty text gives an empty path.
std::filesystem::path PathFromUtf8(std::string_view text);

// True when the path is a folder or it and its missing parents were created.
bool EnsureDirectory(const std::filesystem::path& path, std::string* error = nullptr);

// True when an existing prefix of the path is a symbolic link, or its status cannot be read
// for a reason other than "not found".
bool HasLinkComponent(const std::filesystem::path& path);

// True when the single component can be a file name on every system (no separators, no
// reserved device names, no trailing space or dot, 1 to 255 bytes).
bool SafeMediaName(std::string_view name);

// True when the canonical path lies strictly below the canonical folder.
bool IsPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when target lies strictly inside parent and neither is a file-system root.
bool IsSafeRemovalTarget(const std::filesystem::path& target, const std::filesystem::path& parent);

// ASCII-only lower-casing, byte by byte.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace mb::media

// Rules for the relative paths an update package names, the names an update must never
// write, and the small path tests the update code shares.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qrv::update {

std::string Utf8Path(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

// True when text is a plain relative path valid on every desktop file system; normalized
// gets its form with "/" separators. On false, error (when given) gets the reason word.
bool NormalizeRelativePath(std::string_view text, std::string& normalized,
                           std::string* error = nullptr);
bool IsSafeRelativePath(std::string_view text, std::string* error = nullptr);

// True when a normalized relative path names player data or updater files.
bool IsProtectedRelativePath(std::string_view text);

// True when path lies at or below root, both made weakly canonical.
bool PathIsWithin(const std::filesystem::path& path, const std::filesystem::path& root);
// True when the path itself (links not followed) is a regular file.
bool IsRegularFile(const std::filesystem::path& path);
// True when path is not below root or a folder between them is a link or unreadable.
bool HasReparseAncestor(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace qrv::update

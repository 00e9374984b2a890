// Path helpers shared by every host part: absolute forms, UTF-8 conversion, folder creation
// and the checks made before a path is used or anything below it is removed.
#pragma once

#include <filesystem>
#include <string>

namespace mb {

// Absolute, lexically normal form; the input unchanged when no absolute form can be made.
std::filesystem::path Absolute(const std::filesystem::path& path);

// On Linux a path's text is its raw bytes, treated as UTF-8: both copy unchanged.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& text);

// True when the folder exists afterwards; on failure `error` (when given) gets the reason.
bool EnsureDirectory(const std::filesystem::path& path, std::string* error = nullptr);

// True when an existing component of the path is a symbolic link or cannot be examined.
bool HasLinkComponent(const std::filesystem::path& path);

// True when the single file name is usable on every file system.
bool SafeMediaName(const std::string& name);

// True when the path lies strictly below the folder (the folder itself is not inside).
bool IsPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when the target may be removed as part of work inside the root.
bool IsSafeRemovalTarget(const std::filesystem::path& target, const std::filesystem::path& root);

}  // namespace mb

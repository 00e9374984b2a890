// Tells which known release one executable belongs to, from its size and SHA-256 alone.
//
// The catalogue of known releases lives with the validation code; this header gives the
// matching over any release list whose entries carry `variant_of` (text) and `executables`
// (entries with `size` and `sha256`), so that the catalogue's owner defines
//   mb::IdentifyExecutable(path, sha256, error)
// as IdentifyExecutableAmong(mb::KnownVersions(), path, sha256, error).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace mb {

// Steps shared by every catalogue: the file must be a regular file (links followed); its
// size and digest are read. On failure *error holds "cannot read <path>" or the digest's
// own message. *sha256 receives the digest before any matching.
bool DigestExecutable(const std::filesystem::path& path, uint64_t& size, std::string& digest,
                      std::string* sha256, std::string* error);

// "unsupported Mirebrook executable (SHA-256 <digest>, <size> bytes)"
std::string UnsupportedExecutableMessage(const std::string& digest, uint64_t size);

std::string LowerHex(const std::string& text);

template <class Releases>
auto IdentifyExecutableAmong(const Releases& releases, const std::filesystem::path& path,
                             std::string* sha256, std::string* error)
    -> decltype(&*std::begin(releases)) {
    uint64_t size = 0;
    std::string digest;
    if (!DigestExecutable(path, size, digest, sha256, error)) return nullptr;
    for (const auto& release : releases) {
        if (!release.variant_of.empty()) continue;
        for (const auto& exe : release.executables)
            if (static_cast<uint64_t>(exe.size) == size && LowerHex(exe.sha256) == digest)
                return &release;
    }
    if (error) *error = UnsupportedExecutableMessage(digest, size);
    return nullptr;
}

}  // namespace mb

/*
 * Reads an executable's size and digest for release matching, and words the message used when no
 * release matches. The digest comes first, since both the matching and that message depend on it.
 */
#include "install/versions/identify_executable.h"

#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/versions/sha256.h"

namespace mb {

namespace fs = std::filesystem;

bool DigestExecutable(const fs::path& path, uint64_t& size, std::string& digest,
                      std::string* sha256, std::string* error) {
    std::error_code ec;
    bool regular = fs::is_regular_file(path, ec);
    if (regular) size = fs::file_size(path, ec);
    // `ec` also catches a file_size failure after the type test succeeded.
    if (!regular || ec) {
        if (error) *error = "cannot read " + PathToUtf8(path);
        return false;
    }
    if (!Sha256File(path, digest, error)) return false;
    if (sha256) *sha256 = digest;
    return true;
}

std::string UnsupportedExecutableMessage(const std::string& digest, uint64_t size) {
    return "unsupported Mirebrook executable (SHA-256 " + digest + ", " + std::to_string(size) +
           " bytes)";
}

// Lets a listed digest in either letter case compare equal to a computed one.
std::string LowerHex(const std::string& text) {
    return media::AsciiLower(text);
}

}  // namespace mb

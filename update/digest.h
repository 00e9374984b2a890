// SHA-256 in the forms the self-update compares: 64 lower-case hexadecimal digits.
// The digest itself is the install code's SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/versions/sha256.h"

namespace qrv::update {

class Sha256 {
   public:
    void Update(const void* data, size_t size) { stream_.Update(data, size); }
    // Completes the message; the object is not used afterwards.
    std::array<uint8_t, 32> Final();

   private:
    mb::Sha256Stream stream_;
};

std::string Sha256Hex(std::string_view bytes);
// Digest of a whole file; empty with "Cannot read <path>." in error on failure.
std::string Sha256FileHex(const std::filesystem::path& path, std::string& error);
bool IsValidSha256(std::string_view text);
std::string NormalizeSha256(std::string_view text);

}  // namespace qrv::update

// SHA-256 of a byte buffer as 64 lower-case hexadecimal digits, for backup records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mb::save {

std::string DigestHex(const std::uint8_t* data, std::size_t size);
inline std::string DigestHex(const std::vector<std::uint8_t>& bytes) {
    return DigestHex(bytes.data(), bytes.size());
}

}  // namespace mb::save

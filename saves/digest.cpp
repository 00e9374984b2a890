/*
 * Hashes a byte buffer by forwarding it to Sha256Hex.
 */
#include "saves/digest.h"

#include "install/versions/sha256.h"

namespace mb::save {

std::string DigestHex(const std::uint8_t* data, std::size_t size) {
    return mb::Sha256Hex(data, size);
}

}  // namespace mb::save

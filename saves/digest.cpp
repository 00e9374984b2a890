#include "saves/digest.h"

#include <openssl/evp.h>

namespace mb::save {

std::string DigestHex(const std::uint8_t* data, std::size_t size) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    static const std::uint8_t kEmpty = 0;
    if (!EVP_Digest(size ? data : &kEmpty, size, md, &len, EVP_sha256(), nullptr)) return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

}  // namespace mb::save

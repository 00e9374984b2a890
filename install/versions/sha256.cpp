/*
 * Hashing runs through one incremental stream: the constructor opens an OpenSSL digest context,
 * Update feeds it, and Finish closes the digest and turns it into hex text. The one-buffer and
 * whole-file helpers create a stream, feed it and finish it. Feed all the bytes before Finish,
 * which ends the use of the context.
 */
#include "install/versions/sha256.h"

#include <openssl/evp.h>

#include <fstream>
#include <new>
#include <vector>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"

namespace mb {

// The high half of a byte comes first, so 0xAF gives "af"; zero length gives empty text.
std::string HexText(const uint8_t* bytes, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return out;
}

struct Sha256Stream::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256Stream::~Sha256Stream() {
    EVP_MD_CTX_free(state_->ctx);
}

void Sha256Stream::Update(const void* bytes, uint64_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // EVP takes size_t; split so that any 64-bit length is accepted.
    while (length > 0) {
        size_t n = length > (uint64_t{1} << 30) ? size_t{1} << 30 : static_cast<size_t>(length);
        EVP_DigestUpdate(state_->ctx, p, n);
        p += n;
        length -= n;
    }
}

std::string Sha256Stream::Finish() {
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(state_->ctx, md, &len);
    return HexText(md, len);
}

std::string Sha256Hex(const void* bytes, uint64_t length) {
    Sha256Stream s;
    s.Update(bytes, length);
    return s.Finish();
}

bool Sha256File(const std::filesystem::path& path, std::string& digest, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        if (error) *error = "cannot open " + PathToUtf8(path);
        return false;
    }
    Sha256Stream s;
    std::vector<char> block(65536);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::streamsize got = in.gcount();
        // The last read usually comes up short and sets the fail bit, yet its bytes still count:
        // 70000 bytes arrive as 65536 and then 4464.
        if (got > 0) s.Update(block.data(), static_cast<uint64_t>(got));
    }
    // Only a stop at end of file means the whole file was hashed.
    if (!in.eof() || in.bad()) {
        if (error) *error = "failed while reading " + PathToUtf8(path);
        return false;
    }
    digest = s.Finish();
    return true;
}

}  // namespace mb

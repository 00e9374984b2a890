/*
 * Computes SHA-256 digests of memory and files as hexadecimal text through the mb hashing code,
 * and checks or normalises digests given as text. Files are streamed in blocks, so their size does
 * not matter for memory use.
 */
#include "update/digest.h"

#include <cstdio>
#include <memory>

#include "update/relative_paths.h"

namespace qrv::update {
namespace {

constexpr size_t kReadBytes = 1 << 20;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Turns the stream's hexadecimal result back into bytes, two digits each: "a0" gives 10 * 16 + 0 =
// 160.
std::array<uint8_t, 32> Sha256::Final() {
    std::string hex = stream_.Finish();
    std::array<uint8_t, 32> out{};
    for (size_t i = 0; i < out.size() && 2 * i + 1 < hex.size(); ++i)
        out[i] = static_cast<uint8_t>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
    return out;
}

std::string Sha256Hex(std::string_view bytes) {
    return mb::Sha256Hex(bytes.data(), bytes.size());
}

std::string Sha256FileHex(const std::filesystem::path& path, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        error = "Cannot read " + Utf8Path(path) + ".";
        return {};
    }
    auto buffer = std::make_unique<char[]>(kReadBytes);
    mb::Sha256Stream digest;
    while (true) {
        size_t n = std::fread(buffer.get(), 1, kReadBytes, file.get());
        digest.Update(buffer.get(), n);
        // A short read means end of file or an error; ferror below tells them apart, so a partial
        // digest is never returned.
        if (n < kReadBytes) break;
    }
    if (std::ferror(file.get())) {
        error = "Cannot read " + Utf8Path(path) + ".";
        return {};
    }
    return digest.Finish();
}

// Accepts upper-case digits too, so normalise before comparing texts.
bool IsValidSha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

// Changes only A to F; it does not check validity.
std::string NormalizeSha256(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace qrv::update

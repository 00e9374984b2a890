// SHA-256 digests as 64 lower-case hexadecimal digits: incremental, one buffer, one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace mb {

class Sha256Stream {
   public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void Update(const void* bytes, uint64_t length);
    // Completes the message; the object is only destroyed afterwards.
    std::string Finish();

   private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Sha256Hex(const void* bytes, uint64_t length);

// Digest of a whole file read in 64 KiB blocks. "cannot open <path>" or
// "failed while reading <path>" on failure; digest is left unchanged then.
bool Sha256File(const std::filesystem::path& path, std::string& digest,
                std::string* error = nullptr);

// Lower-case hexadecimal text of raw bytes.
std::string HexText(const uint8_t* bytes, size_t length);

}  // namespace mb

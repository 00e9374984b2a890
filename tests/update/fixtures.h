// File helpers and the fake AppImage shared by the update tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qrv::update::test {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes,
                      std::filesystem::perms perms = std::filesystem::perms(0755)) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::permissions(p, perms);
}

// The test program with the AppImage type-2 mark stamped into its ELF identification; the
// tag after it tells one program from another.
inline std::string FakeAppImage(const std::string& tag) {
    std::string bytes = ReadFile(MB_FAKE_APPIMAGE);
    bytes[8] = 'A';
    bytes[9] = 'I';
    bytes[10] = 2;
    return bytes + tag;
}

}  // namespace qrv::update::test

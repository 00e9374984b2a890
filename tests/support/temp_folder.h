// A fresh folder below the temporary folder, removed with the test, and small file helpers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class TempFolder {
   public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mbtest-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        // canonical resolves links, so path() compares equal to other resolved paths. A failed
        // mkdtemp leaves path_ empty, which the destructor checks for.
        path_ = made ? std::filesystem::canonical(made) : std::filesystem::path();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

   private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are readable on return.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace test_support

// A fresh folder below the system's temporary folder, removed again with its contents.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace mbtest {

class TempDir {
   public:
    TempDir() {
        // mkdtemp writes the final name over the six X characters, so it needs a string it can
        // modify.
        std::string tmpl = (std::filesystem::temp_directory_path() / "mbhost-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        // A failed creation does not throw; it leaves the path empty.
        path_ = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TempDir() {
        // The calls that take ec report errors through it, which keeps exceptions from leaving the
        // destructor.
        std::error_code ec;
        // Give back permissions that a test took away, so the folder can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
        // The iterator visits only what is inside the folder, so the folder itself needs its own
        // call.
        chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

   private:
    std::filesystem::path path_;
};

// Creates missing parent folders first and replaces an existing file. Binary mode keeps the bytes
// as given.
inline void WriteFile(const std::filesystem::path& p, const std::string& body) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << body;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mbtest

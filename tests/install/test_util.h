// Small helpers shared by the media reader tests: private temporary folders, files, tools.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mbtest {

namespace fs = std::filesystem;

// Owns a fresh folder and deletes it with its contents. Copying is disabled because two owners
// would both delete the same folder. The folder is made under the TMPDIR in force at construction,
// so the order relative to an override matters.
class TempDir {
   public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "mbtest-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer. On failure
        // path_ stays empty and the destructor removes nothing.
        char* made = mkdtemp(tmpl.data());
        path_ = made ? fs::path(made) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

   private:
    fs::path path_;
};

// Creates missing parent folders and replaces an existing file.
inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Deterministic pseudo-random bytes, compressible to a chosen degree.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1, int alphabet = 256) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits. The higher bits are used because the low ones
        // repeat quickly. With seed 1, x becomes 1103527590, x >> 16 is 16838, and modulo 256 the
        // first byte is 198.
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((x >> 16) % alphabet);
    }
    return out;
}

// Points TMPDIR (where private temporary media are made) at a test folder for its lifetime.
class ScopedTmp {
   public:
    explicit ScopedTmp(const fs::path& dir) {
        const char* old = std::getenv("TMPDIR");
        // The copy must precede setenv, which may invalidate the pointer.
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmp() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ScopedTmp(const ScopedTmp&) = delete;
    ScopedTmp& operator=(const ScopedTmp&) = delete;

   private:
    bool had_ = false;
    std::string old_;
};

// Runs a shell command (quiet); returns its exit status.
inline int Run(const std::string& command) {
    // The subshell makes the redirection cover a whole chain or pipeline, not just its last
    // command.
    int rc = std::system(("( " + command + " ) >/dev/null 2>&1").c_str());
    // A command that did not exit normally, for example one ended by a signal, gives -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline bool HaveTool(const std::string& name) {
    return Run("command -v " + name) == 0;
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: a'b becomes
// 'a'\''b'.
inline std::string Quote(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Overwrites two bytes in place, low byte first: 0x1234 is stored as 34 12. The caller must make
// sure that at + 1 is inside the vector.
inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
inline void Add16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Appends low byte first, so 0x04034B50 becomes 50 4B 03 04.
inline void Add32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void Add64(std::vector<uint8_t>& v, uint64_t x) {
    for (int i = 0; i < 8; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace mbtest

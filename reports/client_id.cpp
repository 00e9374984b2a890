// The anonymous id that accompanies every report from this installation.
#include <fstream>
#include <sstream>

#include "reports/private_file.h"
#include "reports/report_service.h"

namespace mb {
namespace fs = std::filesystem;
namespace {

// Uppercase digits fail, in line with the lowercase alphabet the id is written with.
bool IsHex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// Returns the stored id when it is well formed; a missing or damaged file leads to a new id, which
// is written in its place. An empty folder or a short random read gives an empty string and writes
// nothing.
std::string LoadOrCreateClientId(const fs::path& folder) {
    if (folder.empty()) return {};
    fs::path file = folder / kClientIdFile;
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        // The view points into text, so the id is copied to a string before text goes away.
        std::string_view id = Trim(text);
        if (IsHex64(id)) return std::string(id);
    }
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[32];
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (random.gcount() != static_cast<std::streamsize>(sizeof bytes)) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 gives a then 7, so 32 bytes make the 64 characters IsHex64
        // expects.
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    WritePrivateFile(file, id);
    return id;
}

}  // namespace mb

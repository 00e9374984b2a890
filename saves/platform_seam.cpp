#include "saves/platform_seam.h"

#include "saves/sys.h"

#include <vector>

namespace mb::save {
namespace fs = std::filesystem;

std::string PathText(const fs::path& path) { return path.string(); }

bool SafeRemovalTarget(const fs::path& path, const fs::path& root) {
    if (path.empty() || root.empty()) return false;
    std::error_code ec1, ec2;
    fs::path p = fs::weakly_canonical(sys::AbsolutePath(path), ec1);
    fs::path r = fs::weakly_canonical(sys::AbsolutePath(root), ec2);
    if (ec1 || ec2) return false;
    if (p == r || p == p.root_path() || r == r.root_path()) return false;
    auto parts = [](const fs::path& x) {
        std::vector<std::string> out;
        for (const auto& e : x)
            if (!e.empty()) out.push_back(e.string());
        return out;
    };
    std::vector<std::string> pp = parts(p), rp = parts(r);
    if (pp.size() <= rp.size()) return false;
    for (std::size_t i = 0; i < rp.size(); ++i)
        if (pp[i] != rp[i]) return false;
    return true;
}

std::string EditionFolderName(std::string_view edition_id) {
    if (edition_id.empty()) return "gog-en";
    std::string out;
    for (char c : edition_id) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-';
        out.push_back(keep ? c : '_');
    }
    return out;
}

}  // namespace mb::save

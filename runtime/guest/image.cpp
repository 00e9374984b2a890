/*
 * Collects copies of declared guest bytes during static initialisation and lays them into one
 * zero-filled block on the first call to recomp_image. The registrations share one list, which
 * must be complete by then, because the composed block is cached and later additions do not reach
 * it. Out-of-range or contradictory data ends the process there, while compose_image itself only
 * reports it and returns false.
 */
#include "runtime/guest/image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace mb::guest {
namespace {
// The function-local static is constructed on first use, so registrations from other translation
// units work in any initialisation order.
std::vector<DataDecl>& registry() {
    static std::vector<DataDecl> decls;
    return decls;
}
}  // namespace

DataRegistration::DataRegistration(u32 addr, const void* bytes, std::size_t size,
                                   const char* name) {
    const u8* p = static_cast<const u8*>(bytes);
    registry().push_back({addr, std::vector<u8>(p, p + size), name ? name : "?"});
}

const std::vector<DataDecl>& registered_data() { return registry(); }

bool compose_image(std::span<const DataDecl> decls, u32 base, u32 size, std::vector<u8>& image,
                   std::string& error) {
    image.assign(size, 0);
    // For every byte, the declaration that wrote it (index + 1; 0 = untouched).
    std::vector<u32> owner(size, 0);
    char line[320];
    for (std::size_t i = 0; i < decls.size(); ++i) {
        const DataDecl& d = decls[i];
        // 64-bit ends cannot wrap: 0x20 bytes at 0xFFFFFFF0 end at 0x100000010 rather than 0x10,
        // and so fail the range check.
        const u64 start = d.addr, end = start + d.bytes.size();
        if (start < base || end > static_cast<u64>(base) + size) {
            std::snprintf(line, sizeof line,
                          "%s (0x%08X, %zu bytes) lies outside the image 0x%08X-0x%08X",
                          d.name.c_str(), d.addr, d.bytes.size(), base, base + size);
            error = line;
            return false;
        }
        const u32 off = d.addr - base;
        for (std::size_t k = 0; k < d.bytes.size(); ++k) {
            const u32 at = off + static_cast<u32>(k);
            if (owner[at] && image[at] != d.bytes[k]) {
                const DataDecl& other = decls[owner[at] - 1];
                std::snprintf(line, sizeof line,
                              "%s and %s disagree at 0x%08X (0x%02X against 0x%02X)",
                              other.name.c_str(), d.name.c_str(), base + at, image[at],
                              d.bytes[k]);
                error = line;
                return false;
            }
            image[at] = d.bytes[k];
            // The first writer stays the owner, so a later conflict names it and not a declaration
            // that merely repeated the byte.
            if (!owner[at]) owner[at] = static_cast<u32>(i + 1);
        }
    }
    return true;
}

const std::vector<u8>& recomp_image() {
    static const std::vector<u8> image = [] {
        std::vector<u8> img;
        std::string error;
        if (!compose_image(registry(), kImageBase, kImageSize, img, error)) {
            std::fprintf(stderr, "dos32: guest image: %s\n", error.c_str());
            std::abort();
        }
        return img;
    }();
    return image;
}

}  // namespace mb::guest

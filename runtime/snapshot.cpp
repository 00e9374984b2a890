/*
 * Keeps a list of registered memory blocks and copies them to and from one packed buffer. The
 * buffer holds no names or sizes, so restore relies on the same registrations in the same order as
 * at capture.
 */
#include "runtime/snapshot.h"

#include <cstring>

namespace dos32 {
namespace {
// A function-local static is built on first use, so registrations from other modules' static
// initialisers find it ready.
std::vector<SnapshotBlock>& registry() {
    static std::vector<SnapshotBlock> blocks;
    return blocks;
}
}  // namespace

SnapshotRegistration::SnapshotRegistration(std::span<const SnapshotBlock> blocks) {
    registry().insert(registry().end(), blocks.begin(), blocks.end());
}

std::span<const SnapshotBlock> snapshot_blocks() { return registry(); }

void RuntimeSnapshot::capture() {
    std::size_t total = 0;
    for (const auto& b : registry()) total += b.size;
    bytes_.resize(total);
    std::size_t at = 0;
    for (const auto& b : registry()) {
        std::memcpy(bytes_.data() + at, b.data, b.size);
        at += b.size;
    }
}

void RuntimeSnapshot::restore() const {
    std::size_t at = 0;
    for (const auto& b : registry()) {
        if (at + b.size > bytes_.size()) break;
        std::memcpy(b.data, bytes_.data() + at, b.size);
        at += b.size;
    }
}

}  // namespace dos32

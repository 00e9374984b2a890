// The runtime's power-on state: every module that keeps runtime state lists its state blocks
// here, so that a later run call can put the whole runtime back as the first run found it.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "runtime/types.h"

namespace dos32 {

struct SnapshotBlock {
    const char* name;
    void* data;
    std::size_t size;
};

// Registers blocks at static-initialisation time.
struct SnapshotRegistration {
    explicit SnapshotRegistration(std::span<const SnapshotBlock> blocks);
};

// All registered blocks, in registration order.
std::span<const SnapshotBlock> snapshot_blocks();

// A copy of every registered block.
class RuntimeSnapshot {
public:
    void capture();
    void restore() const;
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<u8> bytes_;
};

}  // namespace dos32

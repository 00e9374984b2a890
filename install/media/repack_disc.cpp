/*
 * Unpacks the DATA.RES image from a cabinet on a disc into a temporary "data.iso". The whole
 * cabinet is read into memory and must match a known size and SHA-256 before its compressed blocks
 * are walked in order. Each block is inflated with the preceding output as history, and the part
 * that belongs to DATA.RES is hashed and written. The media is handed over only if sizes, block
 * positions and the second hash agree.
 */
#include "install/media/repack_disc.h"

#include <cstdio>
#include <cstring>

#include "install/media/inflate.h"
#include "install/media/temporary_media.h"
#include "install/versions/sha256.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kWindow = 32768;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

const RepackLayout& KnownRepack() {
    static const RepackLayout layout;
    return layout;
}

std::shared_ptr<const ImportMedia> ExpandRepack(const std::shared_ptr<const DiscImage>& image,
                                                const DiscEntry& entry,
                                                const DiscoveryOptions& options,
                                                DiscoveryResult& result) {
    return ExpandRepack(image, entry, options, result, KnownRepack());
}

std::shared_ptr<const ImportMedia> ExpandRepack(const std::shared_ptr<const DiscImage>& image,
                                                const DiscEntry& entry,
                                                const DiscoveryOptions& options,
                                                DiscoveryResult& result,
                                                const RepackLayout& layout) {
    // The message is set before the checks, so each early return already carries its reason; it is
    // replaced when unpacking starts and cleared on success.
    result.message = "Unrecognized or damaged Mirebrook installer disc.";
    if (!image || entry.size != layout.cabinet_size) return {};
    // The size is the disc entry's, which the image has been checked to hold.
    std::vector<uint8_t> cabinet;
    cabinet.reserve(entry.size);
    Sha256Stream digest;
    bool read = image->Visit(entry, [&](const uint8_t* p, uint64_t n) {
        digest.Update(p, n);
        cabinet.insert(cabinet.end(), p, p + n);
        return media::Report(options, result, image->path, cabinet.size(), entry.size);
    });
    // A layout without a digest is refused, not accepted unchecked.
    if (!read || cabinet.size() != entry.size || layout.cabinet_sha256.empty() ||
        digest.Finish() != layout.cabinet_sha256)
        return {};

    auto made = media::TemporaryMedia(image->path, result);
    if (!made) return {};
    std::shared_ptr<const ImportMedia> held = made;
    result.message = "Cannot unpack DATA.RES. Check the disc and free disk space.";
    std::FILE* out = media::CreateExclusive(*made->folder / "data.iso");
    if (!out) return {};

    uint64_t offset = layout.first_block, done = 0;
    std::vector<uint8_t> window, buffer;
    Sha256Stream res_digest;
    bool ok = true;
    for (uint32_t block = 0; ok && block < layout.blocks; ++block) {
        // Tested before the pointer is formed, because the 8 header bytes are read from it without
        // further checks.
        if (offset > cabinet.size() || cabinet.size() - offset < 8) {
            ok = false;
            break;
        }
        const uint8_t* head = cabinet.data() + offset;
        uint64_t data_bytes = U16(head + 4);
        uint64_t plain = U16(head + 6);
        // The order matters: the two signature bytes are read only once the block is known to hold
        // them and to lie inside the cabinet.
        if (data_bytes < 2 || cabinet.size() - offset - 8 < data_bytes || plain < 1 ||
            plain > kWindow || head[8] != 'C' || head[9] != 'K' ||
            done + plain > layout.uncompressed) {
            ok = false;
            break;
        }
        // A block may refer back to up to 32 KiB of earlier output, so the buffer starts with that
        // history and the new bytes follow it. For the first block the history is empty.
        buffer = window;
        if (!Inflate(head + 10, data_bytes - 2, plain, &buffer, {}, window.size())) {
            ok = false;
            break;
        }
        const uint8_t* decoded = buffer.data() + window.size();
        uint64_t total = done + plain;
        if (total > layout.data_res_offset) {
            // Drops what precedes DATA.RES in the block where it begins. With an offset of 50000,
            // done at 32768 and a block of 32768, it skips 17232 bytes and writes 15536; later
            // blocks skip none.
            uint64_t skip = done < layout.data_res_offset ? layout.data_res_offset - done : 0;
            res_digest.Update(decoded + skip, plain - skip);
            if (std::fwrite(decoded + skip, 1, plain - skip, out) != plain - skip) ok = false;
        }
        // Taken from history and new output together, so short blocks do not shorten the reach of
        // the next one.
        size_t keep = static_cast<size_t>(std::min<uint64_t>(kWindow, buffer.size()));
        window.assign(buffer.end() - static_cast<std::ptrdiff_t>(keep), buffer.end());
        done = total;
        // data_bytes includes the two signature bytes, so just the 8 header bytes are added.
        offset += 8 + data_bytes;
        if (ok && (block % 32 == 0 || done == layout.uncompressed) &&
            !media::Report(options, result, "DATA.RES", done, layout.uncompressed))
            ok = false;
    }
    // Buffered data may reach the disk only now, so a full disk can first show here.
    if (std::fclose(out) != 0) ok = false;
    // The blocks must end exactly at the end of the cabinet and produce exactly the expected
    // length.
    if (!ok || result.cancelled || done != layout.uncompressed || offset != cabinet.size() ||
        layout.data_res_sha256.empty() || res_digest.Finish() != layout.data_res_sha256)
        return {};
    result.message.clear();
    return held;
}

}  // namespace mb

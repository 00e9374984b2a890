// Builds ISO 9660 images byte by byte: plain 2048-byte sectors, or wrapped into raw 2352-byte
// CD sectors with the user data at 16 (Mode 1) or 24 (Mode 2 Form 1).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace mbtest {

// One file or directory of the tree. Callers fill in id and either data or children. With force
// set, only the directory record changes: the content still goes to the real sector, so a test can
// point a record outside the image without disturbing the layout.
struct IsoNode {
    std::string id;  // identifier exactly as stored, e.g. "SETUP.EXE;1"
    bool dir = false;
    std::vector<uint8_t> data;
    std::vector<IsoNode> children;
    bool force = false;  // store extent/length below instead of the real ones
    uint32_t extent = 0, length = 0;
    uint32_t sector = 0, size = 0;  // assigned by the writer
};

inline IsoNode IsoFile(std::string id, std::vector<uint8_t> data) {
    IsoNode n;
    n.id = std::move(id);
    n.data = std::move(data);
    return n;
}

inline IsoNode IsoDir(std::string id, std::vector<IsoNode> children) {
    IsoNode n;
    n.id = std::move(id);
    n.dir = true;
    n.children = std::move(children);
    return n;
}

class IsoWriter {
   public:
    // Takes the tree by value because the passes below write sector and size into it. Directories
    // are placed first, then files, and only then is the final length known, so the buffer is
    // allocated once and pointers into it stay valid. Sectors 16 and 17 hold the two descriptors,
    // which is why the root directory starts at 18.
    std::vector<uint8_t> Build(IsoNode root, const std::string& label = "MIREBROOK") {
        next_ = 18;
        SizeDirs(root);
        PlaceFiles(root);
        image_.assign(size_t(next_) * 2048, 0);
        uint8_t* pvd = &image_[16 * 2048];
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        std::memset(pvd + 40, ' ', 32);
        std::memcpy(pvd + 40, label.data(), std::min<size_t>(label.size(), 32));
        Record(pvd + 156, root, std::string(1, '\0'));
        uint8_t* term = &image_[17 * 2048];
        term[0] = 255;
        std::memcpy(term + 1, "CD001", 5);
        WriteDir(root, root);
        return image_;
    }

   private:
    // Rounds 33 plus the identifier length up to an even number: 1 byte gives 34, the 11 bytes of
    // SETUP.EXE;1 give 44. The result has to fit the record's one length byte, so an identifier
    // can be at most 221 bytes.
    static size_t RecordSize(size_t id_len) { return (33 + id_len + 1) & ~size_t(1); }

    void SizeDirs(IsoNode& d) {
        size_t at = 0;
        auto add = [&](size_t len) {
            // A record may not cross a sector boundary. After sixty 34-byte records at is 2040, so
            // the next one starts at 2048. WriteDir repeats this rule and must stay in step with
            // it, or records would run past the sectors reserved here.
            if (at % 2048 + len > 2048) at = (at / 2048 + 1) * 2048;
            at += len;
        };
        add(34);
        add(34);
        for (const IsoNode& c : d.children) add(RecordSize(c.id.size()));
        d.size = static_cast<uint32_t>((at + 2047) / 2048 * 2048);
        d.sector = next_;
        next_ += d.size / 2048;
        for (IsoNode& c : d.children)
            if (c.dir) SizeDirs(c);
    }

    void PlaceFiles(IsoNode& d) {
        for (IsoNode& c : d.children) {
            if (c.dir) {
                PlaceFiles(c);
            } else {
                c.sector = next_;
                c.size = static_cast<uint32_t>(c.data.size());
                next_ += (c.size + 2047) / 2048;
                if (c.size == 0) c.sector = next_;  // zero-length files point anywhere
            }
        }
    }

    void Record(uint8_t* r, const IsoNode& n, const std::string& id) {
        size_t len = RecordSize(id.size());
        std::memset(r, 0, len);
        r[0] = static_cast<uint8_t>(len);
        uint32_t extent = n.force ? n.extent : n.sector;
        uint32_t length = n.force ? n.length : n.size;
        // Both numbers are stored twice, little-endian and then big-endian. Extent 18 becomes 12
        // 00 00 00 at bytes 2 to 5 and 00 00 00 12 at bytes 6 to 9, in hex.
        for (int i = 0; i < 4; ++i) {
            r[2 + i] = uint8_t(extent >> (8 * i));
            r[9 - i] = uint8_t(extent >> (8 * i));
            r[10 + i] = uint8_t(length >> (8 * i));
            r[17 - i] = uint8_t(length >> (8 * i));
        }
        r[25] = n.dir ? 2 : 0;
        r[28] = 1;
        r[31] = 1;
        r[32] = static_cast<uint8_t>(id.size());
        std::memcpy(r + 33, id.data(), id.size());
    }

    void WriteDir(const IsoNode& d, const IsoNode& parent) {
        size_t at = size_t(d.sector) * 2048;
        size_t used = 0;
        auto put = [&](const IsoNode& n, const std::string& id) {
            size_t len = RecordSize(id.size());
            if (used % 2048 + len > 2048) used = (used / 2048 + 1) * 2048;
            Record(&image_[at + used], n, id);
            used += len;
        };
        put(d, std::string(1, '\0'));
        put(parent, std::string(1, '\1'));
        for (const IsoNode& c : d.children) put(c, c.id);
        for (const IsoNode& c : d.children) {
            if (c.dir)
                WriteDir(c, d);
            else if (!c.data.empty())
                std::memcpy(&image_[size_t(c.sector) * 2048], c.data.data(), c.data.size());
        }
    }

    uint32_t next_ = 18;
    std::vector<uint8_t> image_;
};

inline std::vector<uint8_t> BuildIso(IsoNode root, const std::string& label = "MIREBROOK") {
    root.dir = true;
    return IsoWriter().Build(std::move(root), label);
}

// Wraps 2048-byte sectors into 2352-byte raw sectors with the data at `offset` (16 or 24).
inline std::vector<uint8_t> WrapRaw(const std::vector<uint8_t>& iso, int offset) {
    // A trailing partial sector is dropped. Each raw sector gets the 12-byte sync pattern and the
    // mode byte; the address bytes and whatever follows the user data stay zero, so a reader that
    // verifies checksums would not accept the result.
    size_t sectors = iso.size() / 2048;
    std::vector<uint8_t> raw(sectors * 2352, 0);
    for (size_t s = 0; s < sectors; ++s) {
        uint8_t* out = &raw[s * 2352];
        out[0] = 0;
        std::memset(out + 1, 0xFF, 10);
        out[11] = 0;
        out[15] = offset == 16 ? 1 : 2;
        std::memcpy(out + offset, &iso[s * 2048], 2048);
    }
    return raw;
}

}  // namespace mbtest

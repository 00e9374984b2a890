// Extraction of an opened Inno Setup installer: chunks in installer order, decoded once,
// verified by SHA-1, split files reassembled from their (possibly zlib-packed) pieces.
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "install/media/inflate.h"
#include "install/media/inno_format.h"
#include "install/media/inno_setup.h"
#include "install/media/lzma_decoder.h"

namespace mb {

using namespace inno;

namespace {

constexpr uint64_t kPiece = 1048576;
constexpr size_t kInputSize = 65536;

struct Use {
    const InnoFile* file;
    const InnoPart* part;
};

class Sha1 {
   public:
    Sha1() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha1(), nullptr) != 1) throw std::bad_alloc();
    }
    ~Sha1() { EVP_MD_CTX_free(ctx_); }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;
    void Update(const void* bytes, uint64_t length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        while (length > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << 30));
            EVP_DigestUpdate(ctx_, p, n);
            p += n;
            length -= n;
        }
    }
    std::array<uint8_t, 20> Finish() {
        std::array<uint8_t, 20> out{};
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, out.data(), &len);
        return out;
    }

   private:
    EVP_MD_CTX* ctx_;
};

bool Adler32Matches(const uint8_t* expected, const std::vector<uint8_t>& bytes) {
    uint32_t a = 1, b = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t n = std::min<size_t>(5552, bytes.size() - i);
        for (size_t k = 0; k < n; ++k) {
            a += bytes[i + k];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        i += n;
    }
    uint32_t want = uint32_t(expected[0]) << 24 | uint32_t(expected[1]) << 16 |
                    uint32_t(expected[2]) << 8 | expected[3];
    return (b << 16 | a) == want;
}

// Reads one chunk at a time from the installer or its slice files.
class ChunkStream {
   public:
    explicit ChunkStream(const InnoSetup& setup) : setup_(setup), input_(kInputSize) {}

    bool OpenSlice(uint64_t slice, std::string& error) {
        slice_source_.reset();
        current_ = nullptr;
        std::string list;
        std::unique_ptr<ByteSource> source;
        for (const std::string& name :
             InnoSliceNames(setup_.base_name, slice, setup_.slices_per_disk)) {
            list += (list.empty() ? "" : " or ") + name;
            if (!source && setup_.open_slice) source = setup_.open_slice(name);
        }
        uint8_t head[12];
        if (source && source->Read(0, head, 12) && std::memcmp(head, kSliceMagic, 8) == 0) {
            uint64_t size = Le32(head + 8);
            if (size >= 12 && source->size() >= size) {
                slice_source_ = std::move(source);
                current_ = slice_source_.get();
                slice_ = slice;
                end_ = size;
                position_ = 12;
                return true;
            }
        }
        error = "The installer's data file " + list + " is missing or damaged.";
        return false;
    }

    // Opens the chunk of data entry d; false with a message when it cannot be read.
    bool OpenChunk(const InnoSetup::Data& d, uint64_t dict_limit, std::string& error) {
        decoder_.Release();
        open_ = false;
        compression_ = (d.flags & kFlagCompressed) ? setup_.compression : 0;
        if (setup_.data_offset != 0) {
            current_ = setup_.source.get();
            position_ = setup_.data_offset + d.start_offset;
            end_ = current_->size();
        } else {
            if (!OpenSlice(d.first_slice, error)) return false;
            if (end_ < d.start_offset) return false;
            position_ = d.start_offset;
        }
        uint8_t magic[4];
        if (!Raw(magic, 4) || std::memcmp(magic, kChunkMagic, 4) != 0) return false;
        remaining_ = d.chunk_size;
        produced_ = 0;
        filled_ = consumed_ = 0;
        if (compression_ == 4) {
            uint8_t prop;
            if (d.chunk_size == 0 || !Raw(&prop, 1)) return false;
            remaining_ -= 1;
            if (prop > 40 || !decoder_.Init(media::LzmaDecoder::Kind::Lzma2, &prop, dict_limit))
                return false;
        } else if (compression_ == 3) {
            uint8_t props[5];
            if (d.chunk_size < 5 || !Raw(props, 5)) return false;
            remaining_ -= 5;
            if (!decoder_.Init(media::LzmaDecoder::Kind::Lzma, props, dict_limit)) return false;
        }
        open_ = true;
        first_slice_ = d.first_slice;
        start_offset_ = d.start_offset;
        return true;
    }

    bool Continues(const InnoSetup::Data& d) const {
        return open_ && d.first_slice == first_slice_ && d.start_offset == start_offset_ &&
               d.chunk_offset >= produced_;
    }

    uint64_t produced() const { return produced_; }

    bool Read(uint8_t* bytes, uint64_t length) {
        if (compression_ == 0) {
            if (length > remaining_ || !Raw(bytes, length)) return false;
            remaining_ -= length;
            produced_ += length;
            return true;
        }
        uint64_t delivered = 0;
        while (delivered < length) {
            if (consumed_ == filled_ && remaining_ != 0) {
                uint64_t n = std::min<uint64_t>(remaining_, kInputSize);
                if (!Raw(input_.data(), n)) return false;
                remaining_ -= n;
                filled_ = n;
                consumed_ = 0;
            }
            size_t in_used, out_used;
            bool ended;
            if (!decoder_.Step(input_.data() + consumed_, filled_ - consumed_, bytes + delivered,
                               static_cast<size_t>(length - delivered), in_used, out_used, ended))
                return false;
            consumed_ += in_used;
            delivered += out_used;
            if (in_used == 0 && out_used == 0 && (consumed_ != filled_ || remaining_ == 0 || ended))
                return false;
        }
        produced_ += length;
        return true;
    }

   private:
    bool Raw(uint8_t* bytes, uint64_t length) {
        while (length > 0) {
            if (position_ >= end_) {
                if (setup_.data_offset != 0) return false;
                std::string scratch;
                if (!OpenSlice(slice_ + 1, scratch)) return false;
            }
            uint64_t n = std::min(end_ - position_, length);
            if (!current_->Read(position_, bytes, n)) return false;
            position_ += n;
            bytes += n;
            length -= n;
        }
        return true;
    }

    const InnoSetup& setup_;
    std::unique_ptr<ByteSource> slice_source_;
    ByteSource* current_ = nullptr;
    uint64_t slice_ = 0, position_ = 0, end_ = 0, remaining_ = 0, produced_ = 0;
    uint32_t compression_ = 0;
    media::LzmaDecoder decoder_;
    std::vector<uint8_t> input_;
    uint64_t filled_ = 0, consumed_ = 0;
    bool open_ = false;
    uint32_t first_slice_ = 0, start_offset_ = 0;
};

// Inno Setup's call-instruction transform, undone over a growing buffer.
class CallFilter {
   public:
    // Transforms what can be settled and returns its length; the rest waits for more bytes.
    size_t Settle(std::vector<uint8_t>& b) {
        size_t i = 0;
        while (i < b.size()) {
            if ((b[i] != 0xE8 && b[i] != 0xE9) || (position_ + i) % 65536 >= 65532) {
                ++i;
                continue;
            }
            if (b.size() - i < 5) break;
            if (b[i + 4] == 0x00 || b[i + 4] == 0xFF) {
                uint32_t v = b[i + 1] | uint32_t(b[i + 2]) << 8 | uint32_t(b[i + 3]) << 16;
                uint32_t r = v - static_cast<uint32_t>(position_ + i + 5);
                b[i + 1] = uint8_t(r);
                b[i + 2] = uint8_t(r >> 8);
                b[i + 3] = uint8_t(r >> 16);
                if (r & 0x800000) b[i + 4] = static_cast<uint8_t>(~b[i + 4]);
            }
            i += 5;
        }
        position_ += i;
        return i;
    }

   private:
    uint64_t position_ = 0;
};

}  // namespace

std::array<uint8_t, 20> InnoSha1(const void* bytes, uint64_t length) {
    Sha1 s;
    s.Update(bytes, length);
    return s.Finish();
}

bool InnoSetup::Extract(const Writer& write, std::string& error,
                        const std::function<bool()>& cancelled) const {
    error.clear();
    std::map<uint64_t, std::vector<Use>> uses;
    for (const InnoFile& f : files)
        for (const InnoPart& p : f.parts) uses[p.data_index].push_back({&f, &p});
    if (uses.empty()) return true;

    std::vector<uint64_t> order;
    for (const auto& [index, list] : uses)
        if (index < data_entries.size()) order.push_back(index);
    std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
        const Data& x = data_entries[a];
        const Data& y = data_entries[b];
        if (x.first_slice != y.first_slice) return x.first_slice < y.first_slice;
        if (x.start_offset != y.start_offset) return x.start_offset < y.start_offset;
        return x.chunk_offset < y.chunk_offset;
    });
    // What each chunk can at most produce for the entries that use it bounds its dictionary.
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> chunk_need;
    for (const Data& d : data_entries) {
        uint64_t end =
            d.chunk_offset + d.size < d.chunk_offset ? UINT64_MAX : d.chunk_offset + d.size;
        uint64_t& need = chunk_need[{d.first_slice, d.start_offset}];
        need = std::max(need, end);
    }

    auto damaged = [&] {
        if (error.empty()) error = kDataDamaged;
        return false;
    };
    ChunkStream chunks(*this);
    std::vector<uint8_t> work(kPiece);
    std::vector<uint8_t> held, collection;

    for (uint64_t index : order) {
        const Data& d = data_entries[index];
        const std::vector<Use>& list = uses[index];
        if (!chunks.Continues(d)) {
            if (!chunks.OpenChunk(d, chunk_need[{d.first_slice, d.start_offset}], error))
                return damaged();
        }
        // A stored chunk holds exactly its stored bytes: an entry reaching beyond them is
        // refused before anything is skipped.
        if (!(d.flags & kFlagCompressed) &&
            (d.chunk_offset > d.chunk_size || d.size > d.chunk_size - d.chunk_offset))
            return damaged();
        while (chunks.produced() < d.chunk_offset) {
            if (cancelled && cancelled()) return false;
            uint64_t n = std::min<uint64_t>(d.chunk_offset - chunks.produced(), kPiece);
            if (!chunks.Read(work.data(), n)) return damaged();
        }
        bool zlib = list[0].part->stored_size != list[0].part->size;
        collection.clear();
        Sha1 digest;
        uint64_t delivered = 0;
        bool go_on = true;
        auto pass_on = [&](const uint8_t* b, uint64_t n) {
            if (!go_on || n == 0) return;
            digest.Update(b, n);
            if (zlib) {
                collection.insert(collection.end(), b, b + n);
            } else {
                for (const Use& u : list)
                    if (!write(*u.file, u.part->offset + delivered, b, n)) {
                        go_on = false;
                        break;
                    }
            }
            delivered += n;
        };
        CallFilter filter;
        held.clear();
        uint64_t left = d.size;
        while (left > 0) {
            uint64_t n = std::min(left, kPiece);
            if (!chunks.Read(work.data(), n)) return damaged();
            left -= n;
            if (d.flags & kFlagCallFilter) {
                held.insert(held.end(), work.data(), work.data() + n);
                size_t settled = filter.Settle(held);
                pass_on(held.data(), settled);
                held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(settled));
            } else {
                pass_on(work.data(), n);
            }
            if (!go_on) return false;
        }
        pass_on(held.data(), held.size());
        if (!go_on) return false;
        if (delivered != d.size || digest.Finish() != d.sha1) return damaged();
        if (!zlib) continue;

        const std::vector<uint8_t>& z = collection;
        if (z.size() < 6 || (z[0] & 0x0F) != 8 || (z[1] & 0x20) || ((z[0] << 8) | z[1]) % 31 != 0)
            return damaged();
        std::vector<uint8_t> inflated;
        if (!Inflate(z.data() + 2, z.size() - 6, list[0].part->size, &inflated) ||
            !Adler32Matches(z.data() + z.size() - 4, inflated))
            return damaged();
        for (const Use& u : list) {
            if (u.part->size != inflated.size()) return damaged();
            for (uint64_t k = 0; k < inflated.size(); k += kPiece) {
                uint64_t n = std::min<uint64_t>(kPiece, inflated.size() - k);
                if (!write(*u.file, u.part->offset + k, inflated.data() + k, n)) return false;
            }
        }
    }
    return true;
}

}  // namespace mb

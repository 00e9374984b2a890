#include "install/media/inno_setup.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/platform/paths.h"
#include "install/media/inflate.h"
#include "install/media/inno_format.h"
#include "install/media/lzma_decoder.h"
#include "install/media/path_rules.h"

namespace mb {

using namespace inno;

namespace {

constexpr uint64_t kScanLimit = 8388608;
constexpr uint8_t kTableSignature[12] = {0x72, 0x44, 0x6C, 0x50, 0x74, 0x53,
                                         0xCD, 0xE6, 0xD7, 0x7B, 0x0B, 0x2A};
constexpr uint64_t kMaxStoredBlock = 67108864;
constexpr uint64_t kMaxDecodedBlock = 268435456;
constexpr uint64_t kStep = 1048576;
constexpr uint32_t kMaxEntries = 100000;
constexpr uint32_t kMaxParts = 4096;
// DEFLATE cannot expand by more than 1032:1, so a declared inflated size beyond that is false.
constexpr uint64_t kMaxInflateRatio = 1032;

const char kVersionMessage[] =
    "This installer uses an Inno Setup version that cannot be read. Install the game with it, "
    "then import the installed folder.";
const char kPasswordMessage[] = "This installer is password protected and cannot be imported.";
const char kCompressionMessage[] =
    "This installer uses a compression method that cannot be read. Install the game with it, "
    "then import the installed folder.";

bool ParseVersion(const uint8_t* h, uint32_t& version, bool& unicode) {
    static const char kPrefix[] = "Inno Setup Setup Data (";
    if (std::memcmp(h, kPrefix, 23) != 0) return false;
    size_t i = 23;
    uint32_t parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        size_t start = i;
        while (i < 64 && h[i] >= '0' && h[i] <= '9') parts[k] = parts[k] * 10 + (h[i++] - '0');
        if (i == start) return false;
        if (k < 2) {
            if (i > 62 || h[i] != '.') return false;
            ++i;
        }
    }
    version = parts[0] * 10000 + parts[1] * 100 + parts[2];
    unicode = i + 5 <= 64 && std::memcmp(h + i, ") (u)", 5) == 0;
    return true;
}

bool ReadBlock(ByteSource& source, uint64_t& offset, std::vector<uint8_t>& block) {
    block.clear();
    uint8_t head[9];
    if (!source.Read(offset, head, 9)) return false;
    if (Crc32(head + 4, 5) != Le32(head)) return false;
    uint64_t stored = Le32(head + 4);
    if (stored > kMaxStoredBlock || head[8] > 1) return false;
    std::vector<uint8_t> contents;
    uint64_t at = offset + 9, end = offset + 9 + stored;
    uint8_t piece[4 + 4096];
    while (at < end) {
        uint64_t remain = end - at;
        if (remain < 5) return false;
        uint64_t len = std::min<uint64_t>(remain - 4, 4096);
        if (!source.Read(at, piece, 4 + len)) return false;
        if (Crc32(piece + 4, len) != Le32(piece)) return false;
        contents.insert(contents.end(), piece + 4, piece + 4 + len);
        at += 4 + len;
    }
    offset = end;
    if (head[8] == 0) {
        block = std::move(contents);
        return true;
    }
    if (contents.size() < 5) return false;
    media::LzmaDecoder decoder;
    if (!decoder.Init(media::LzmaDecoder::Kind::Lzma, contents.data(), kMaxDecodedBlock))
        return false;
    size_t consumed = 5;
    for (;;) {
        if (block.size() >= kMaxDecodedBlock) return false;
        size_t have = block.size();
        block.resize(have + kStep);
        size_t in_used, out_used;
        bool ended;
        bool ok = decoder.Step(contents.data() + consumed, contents.size() - consumed,
                               block.data() + have, kStep, in_used, out_used, ended);
        block.resize(have + out_used);
        if (!ok) return false;
        consumed += in_used;
        if (ended || (in_used == 0 && out_used == 0)) break;
    }
    return consumed == contents.size();
}

// A cursor over one decoded setup block; once a read fails every later read yields nothing.
struct Reader {
    const std::vector<uint8_t>& block;
    uint64_t pos = 0;
    bool ok = true;

    bool Need(uint64_t n) {
        if (!ok || block.size() - pos < n) ok = false;
        return ok;
    }
    void Skip(uint64_t n) {
        if (Need(n)) pos += n;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = Le32(block.data() + pos);
        pos += 4;
        return v;
    }
    uint8_t U8() {
        if (!Need(1)) return 0;
        return block[pos++];
    }
    std::string Wide() {
        if (!Need(4)) return {};
        uint64_t n = Le32(block.data() + pos);
        if (block.size() - pos - 4 < n) {
            ok = false;
            return {};
        }
        const uint8_t* p = block.data() + pos + 4;
        pos += 4 + n;
        if (n % 2) {
            ok = false;
            return {};
        }
        std::string out;
        for (uint64_t i = 0; i < n; i += 2) {
            uint32_t cp = p[i] | p[i + 1] << 8;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n) {
                uint32_t low = p[i + 2] | p[i + 3] << 8;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                    i += 2;
                }
            }
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | cp >> 6);
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | cp >> 12);
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | cp >> 18);
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    void Strings(uint64_t n) {
        for (uint64_t k = 0; k < n && ok; ++k) {
            if (!Need(4)) return;
            uint64_t len = Le32(block.data() + pos);
            if (block.size() - pos - 4 < len) {
                ok = false;
                return;
            }
            pos += 4 + len;
        }
    }
};

std::string Lower(const std::string& text) {
    return media::AsciiLower(text);
}

bool Call(const std::string& text, const std::string& name, std::vector<std::string>& args) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    std::string prefix = name + "(";
    if (text.compare(start, prefix.size(), prefix) != 0) return false;
    size_t open_end = start + prefix.size();
    size_t close = text.rfind(')');
    if (close == std::string::npos || close < open_end) return false;
    args.clear();
    std::string current;
    bool quoted = false;
    for (size_t i = open_end; i < close; ++i) {
        char c = text[i];
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
        } else if (!quoted && c == ',') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    args.push_back(current);
    return !quoted;
}

std::string GamePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    for (;;) {
        size_t j = path.find_first_of("/\\", i);
        std::string part = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part.empty() || part == "." || part == ".." || !SafeMediaName(part)) return {};
        parts.push_back(part);
        if (parts.size() > 16) return {};
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string first = Lower(parts[0]);
    if (first == "dosbox" || first.compare(0, 2, "__") == 0) return {};
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

bool Number(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// Registration of game paths: one file per path (ignoring ASCII case), refusing two different
// sources for the same path.
struct Registry {
    std::map<std::string, size_t> index;
    std::vector<std::string> keys;
    std::vector<uint64_t> expected;

    int64_t Register(std::vector<InnoFile>& files, const std::string& path, const std::string& key,
                     uint64_t parts) {
        auto [it, fresh] = index.emplace(Lower(path), files.size());
        if (!fresh) return keys[it->second] == key ? -1 : -2;
        files.push_back({path, 0, {}});
        keys.push_back(key);
        expected.push_back(parts);
        return static_cast<int64_t>(it->second);
    }
};

}  // namespace

std::vector<std::string> InnoSliceNames(const std::string& base, uint64_t slice,
                                        uint32_t slices_per_disk) {
    if (slices_per_disk <= 1) {
        std::vector<std::string> names = {base + "-" + std::to_string(slice + 1) + ".bin"};
        if (slice == 0) names.push_back(base + ".bin");
        return names;
    }
    char letter = static_cast<char>('a' + slice % slices_per_disk);
    return {base + "-" + std::to_string(slice / slices_per_disk + 1) + letter + ".bin"};
}

uint64_t InnoSetup::total_size() const {
    uint64_t total = 0;
    for (const InnoFile& f : files) {
        // Saturates instead of wrapping, so that size limits of callers still hold.
        total = f.size > UINT64_MAX - total ? UINT64_MAX : total + f.size;
    }
    return total;
}

std::unique_ptr<InnoSetup> InnoSetup::Open(std::unique_ptr<ByteSource> source,
                                           const std::string& name, InnoSliceOpener open_slice,
                                           std::string& error) {
    error.clear();
    if (!source || source->size() < 64) return {};
    uint64_t scan = std::min<uint64_t>(source->size(), kScanLimit);
    std::vector<uint8_t> head(scan);
    if (!source->Read(0, head.data(), scan) || head[0] != 'M' || head[1] != 'Z') return {};
    auto sig = std::search(head.begin(), head.end(), std::begin(kTableSignature),
                           std::end(kTableSignature));
    if (sig == head.end() || head.end() - sig < 44) return {};
    const uint8_t* table = &*sig;
    if (Crc32(table, 40) != Le32(table + 40)) return {};

    auto damaged = [&] {
        error = kDamaged;
        return std::unique_ptr<InnoSetup>();
    };
    auto setup = std::make_unique<InnoSetup>();
    uint64_t setup_offset = Le32(table + 32);
    setup->data_offset = Le32(table + 36);
    head.clear();
    head.shrink_to_fit();

    uint8_t version_header[64];
    uint32_t version = 0;
    bool unicode = false;
    if (!source->Read(setup_offset, version_header, 64) ||
        !ParseVersion(version_header, version, unicode))
        return damaged();
    if (version < 50500 || version >= 50700 || !unicode) {
        error = kVersionMessage;
        return {};
    }

    std::vector<uint8_t> first, second;
    uint64_t offset = setup_offset + 64;
    if (!ReadBlock(*source, offset, first) || !ReadBlock(*source, offset, second)) return damaged();

    Reader r{first};
    r.Wide();
    r.Strings(version >= 50601 ? 33 : version >= 50506 ? 31 : 30);
    uint32_t counts[16];
    for (uint32_t& c : counts) c = r.U32();
    r.Skip(version >= 50507 ? 65 : 68);
    setup->slices_per_disk = r.U32();
    r.Skip(5);
    setup->compression = r.U8();
    r.Skip(18);
    if (!r.ok) return damaged();
    const uint32_t file_count = counts[7], data_count = counts[8];
    if (file_count > kMaxEntries || data_count > kMaxEntries || setup->slices_per_disk < 1 ||
        setup->slices_per_disk > 26)
        return damaged();

    struct Shape {
        uint32_t strings, bytes;
    } shapes[7] = {{10, 21}, {2, 4}, {1, 0}, {4, 30}, {5, 42}, {6, 26}, {7, 27}};
    for (int list = 0; list < 7; ++list)
        for (uint32_t k = 0; k < counts[list] && r.ok; ++k) {
            r.Strings(shapes[list].strings);
            r.Skip(shapes[list].bytes);
        }

    if (second.size() != 74ull * data_count) return damaged();
    setup->data_entries.resize(data_count);
    for (uint32_t k = 0; k < data_count; ++k) {
        const uint8_t* p = second.data() + 74ull * k;
        Data& d = setup->data_entries[k];
        d.first_slice = Le32(p);
        d.last_slice = Le32(p + 4);
        d.start_offset = Le32(p + 8);
        d.chunk_offset = Le64(p + 12);
        d.size = Le64(p + 20);
        d.chunk_size = Le64(p + 28);
        std::memcpy(d.sha1.data(), p + 36, 20);
        d.flags = static_cast<uint16_t>(p[72] | p[73] << 8);
        if (d.flags & kFlagEncrypted) {
            error = kPasswordMessage;
            return {};
        }
        if (d.last_slice < d.first_slice || d.size > 4294967296ull) return damaged();
    }

    Registry registry;
    std::vector<InnoFile>& files = setup->files;
    const int64_t kNone = -1;
    int64_t current = kNone;
    std::vector<std::string> a;
    auto several = [&](const std::string& path) {
        error = "The installer holds several versions of " + path + " and cannot be imported.";
        return std::unique_ptr<InnoSetup>();
    };
    for (uint32_t k = 0; k < file_count && r.ok; ++k) {
        std::string source_name = r.Wide();
        std::string destination = r.Wide();
        r.Strings(2);
        r.Wide();  // components
        r.Wide();  // tasks
        r.Wide();  // languages
        r.Wide();  // check
        std::string after = r.Wide();
        std::string before = r.Wide();
        r.Skip(20);
        uint32_t location = r.U32();
        r.Skip(19);
        if (!r.ok) break;

        if (Call(before, "before_install_dependency", a)) {
            current = kNone;
            continue;
        }
        if (Call(before, "before_install", a)) {
            if (a.size() < 2) {
                current = kNone;
            } else {
                std::string path = GamePath(a[1]);
                uint64_t parts = 1;
                if (a.size() >= 3 && (!Number(a[2], parts) || parts < 1 || parts > kMaxParts))
                    return damaged();
                if (path.empty()) {
                    current = kNone;
                } else {
                    int64_t index = registry.Register(files, path, "md5:" + Lower(a[0]), parts);
                    if (index == -2) return several(path);
                    current = index == -1 ? kNone : index;
                }
            }
        }
        if (Call(after, "after_install_dependency", a)) continue;
        if (Call(after, "after_install", a)) {
            uint64_t stored = 0, piece = 0;
            if (a.size() < 3 || !Number(a[1], stored) || !Number(a[2], piece) ||
                !source_name.empty() || location >= data_count)
                return damaged();
            if (current == kNone) continue;
            InnoFile& f = files[static_cast<size_t>(current)];
            const Data& d = setup->data_entries[location];
            if (f.parts.size() == registry.expected[static_cast<size_t>(current)] ||
                d.size != stored || stored > kMaxZlibPiece || (stored != piece && stored < 6))
                return damaged();
            // An inflated piece cannot outgrow what DEFLATE can express, and the file's size
            // must not wrap.
            if (stored != piece && piece > stored * kMaxInflateRatio) return damaged();
            if (piece > UINT64_MAX - f.size) return damaged();
            f.parts.push_back({location, f.size, stored, piece});
            f.size += piece;
            continue;
        }
        if (!source_name.empty() || location >= data_count) continue;
        if (Lower(destination).compare(0, 6, "{app}\\") != 0) continue;
        std::string path = GamePath(destination.substr(6));
        if (path.empty()) continue;
        int64_t index = registry.Register(files, path, "data:" + std::to_string(location), 1);
        if (index == -2) return several(path);
        if (index == -1) continue;
        InnoFile& f = files[static_cast<size_t>(index)];
        uint64_t size = setup->data_entries[location].size;
        f.size = size;
        f.parts.push_back({location, 0, size, size});
    }
    if (!r.ok) return damaged();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].parts.size() != registry.expected[i]) return damaged();
    for (const Data& d : setup->data_entries)
        if ((d.flags & kFlagCompressed) && setup->compression != 3 && setup->compression != 4) {
            error = kCompressionMessage;
            return {};
        }

    size_t dot = name.rfind('.');
    setup->base_name = dot == std::string::npos ? name : name.substr(0, dot);
    setup->open_slice = std::move(open_slice);
    setup->source = std::move(source);
    if (setup->data_offset != 0) return setup;

    std::vector<std::string> candidates =
        InnoSliceNames(setup->base_name, 0, setup->slices_per_disk);
    std::unique_ptr<ByteSource> probe;
    std::string list;
    for (const std::string& c : candidates) {
        list += (list.empty() ? "" : " or ") + c;
        if (!probe && setup->open_slice) probe = setup->open_slice(c);
    }
    uint8_t magic[12];
    if (!probe || !probe->Read(0, magic, 12) || std::memcmp(magic, kSliceMagic, 8) != 0) {
        error = "The installer's data file " + list + " is missing or damaged. Keep it next to " +
                name + ".";
        return {};
    }
    return setup;
}

}  // namespace mb

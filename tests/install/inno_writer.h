// Writes Inno Setup 5.5/5.6 Unicode installers from their layout: the loader's offset table,
// the version header, two setup blocks of CRC-32 sub-blocks (optionally LZMA-compressed),
// chunks stored or compressed with LZMA or LZMA2, inside the executable or in slice files.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/media/inflate.h"
#include "install/media/inno_setup.h"
#include "test_util.h"

namespace mbtest {

struct InnoFileEntry {
    std::string source;       // non-empty: an external file
    std::string destination;  // e.g. "{app}\\DATA\\MB.EXE"
    std::string before, after, check;
    uint32_t location = 0;
};

// The flags are independent of the bytes: encrypted merely sets the flag and leaves the content as
// it is, and bad_sha1 spoils the recorded digest but not the data.
struct InnoDataEntry {
    std::vector<uint8_t> bytes;  // the entry's bytes as installed (before the call transform)
    int chunk = 0;               // entries of one chunk lie back to back in listing order
    bool call_filter = false;
    bool encrypted = false;
    bool bad_sha1 = false;
    int64_t size_override = -1;  // recorded size, when it should lie
};

// Describes one installer, with defaults that give a small consistent file. The overrides change
// what is recorded and not what is written, so a test can make a header disagree with its
// contents.
struct InnoFixture {
    std::string version = "5.5.7";
    bool unicode = true;
    bool compress_blocks = true;
    uint32_t compression = 3;           // 3 LZMA, 4 LZMA2 for compressed chunks
    std::map<int, bool> chunk_stored;   // chunks written without compression
    std::map<int, int> lzma2_property;  // replaces a chunk's LZMA2 property byte
    bool data_in_exe = true;
    uint64_t slice_capacity = 1 << 20;  // chunk bytes per slice file (after its 12-byte header)
    uint32_t slices_per_disk = 1;
    uint32_t languages = 1, custom_messages = 1, permissions = 0, types = 1, components = 1,
             tasks = 1, directories = 1;
    uint32_t lzma_preset = 6;
    // Indices run from 0 to 15, with 7 for the files and 8 for the data entries. The number of
    // entries that follow stays the same.
    std::map<int, uint32_t> count_override;  // header count index -> value written
    std::vector<InnoFileEntry> files;
    std::vector<InnoDataEntry> data;
};

struct InnoBuilt {
    std::vector<uint8_t> exe;
    std::map<std::string, std::vector<uint8_t>> slices;  // file name -> bytes
};

// Gives a raw stream without any header, so a reader cannot decode it without the properties.
// These are returned in props, 5 bytes for LZMA and 1 for LZMA2, and the caller has to put them in
// front.
inline std::vector<uint8_t> LzmaRaw(const std::vector<uint8_t>& data, bool lzma2,
                                    std::vector<uint8_t>& props, uint32_t preset = 6) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, preset);
    opt.dict_size = 1 << 20;
    lzma_filter filters[2] = {{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &opt},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    uint32_t psize = 0;
    lzma_properties_size(&psize, &filters[0]);
    props.assign(psize, 0);
    lzma_properties_encode(&filters[0], props.data());
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma encoder");
    // The encoder is called once with LZMA_FINISH, so the buffer must take the whole result. Half
    // the input again plus 64 KiB leaves room for data that does not shrink; if it were still too
    // small, the call would not reach the stream end and the function would throw.
    std::vector<uint8_t> out(data.size() + data.size() / 2 + 65536);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma encode");
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

// The call-instruction transform as the installer's compiler applies it.
inline void CallEncode(std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < b.size()) {
        // E8 and E9 are the x86 call and jump opcodes with a 4-byte operand. One in the last four
        // bytes of a 64 KiB block is passed over, because its operand would cross into the next
        // block: at 65531 the instruction just fits, at 65532 it does not.
        if ((b[i] != 0xE8 && b[i] != 0xE9) || i % 65536 >= 65532) {
            ++i;
            continue;
        }
        if (b.size() - i < 5) break;
        // Converts a relative operand to an absolute one by adding the address after the
        // instruction. At i = 0, E8 10 00 00 00 has v = 0x10 and becomes E8 15 00 00 00. The top
        // byte must be 00 or FF, as in a near target; other operands stay as they are.
        if (b[i + 4] == 0x00 || b[i + 4] == 0xFF) {
            uint32_t v = b[i + 1] | uint32_t(b[i + 2]) << 8 | uint32_t(b[i + 3]) << 16;
            uint32_t r = v + static_cast<uint32_t>(i + 5);
            // Tests the old value v, not the sum. At i = 0, E8 FB FF FF FF is a call to address 0:
            // v + 5 leaves 0 in the low three bytes, and FF flips to 00, which gives E8 00 00 00
            // 00.
            if (v & 0x800000) b[i + 4] = static_cast<uint8_t>(~b[i + 4]);
            b[i + 1] = uint8_t(r);
            b[i + 2] = uint8_t(r >> 8);
            b[i + 3] = uint8_t(r >> 16);
        }
        // Steps over the operand even when it was left alone, so an E8 inside it is not taken for
        // an opcode. A decoder has to step the same way to stay aligned.
        i += 5;
    }
}

// A zlib (RFC 1950) stream of the bytes, as split-file pieces are stored.
inline std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& data) {
    // size enters compress2 as the buffer's capacity and comes back as the stream's length, which
    // the resize below relies on.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), data.size(), 9);
    out.resize(size);
    return out;
}

class InnoWriter {
   public:
    // Works from the inside out: it packs the chunks first, since their positions and stored sizes
    // go into the second setup block, then writes both blocks and adds the data. The offset table
    // comes last, when the data offset is known. base gives the names of slice files and does not
    // matter when the data lies in the executable.
    static InnoBuilt Build(const InnoFixture& f, const std::string& base = "setup") {
        int major = 0, minor = 0, patch = 0;
        std::sscanf(f.version.c_str(), "%d.%d.%d", &major, &minor, &patch);
        // Makes versions comparable as numbers: 5.5.7 becomes 50507 and 5.6.1 becomes 50601. The
        // layout choices below depend on it.
        uint32_t version = major * 10000 + minor * 100 + patch;

        // Chunks: the entries' bytes back to back, then compressed.
        std::map<int, std::vector<uint8_t>> plain;
        std::vector<uint64_t> chunk_offsets(f.data.size());
        for (size_t i = 0; i < f.data.size(); ++i) {
            std::vector<uint8_t> bytes = f.data[i].bytes;
            // Runs on a copy and on one entry at a time, so call addresses count from the start of
            // the file and not of the chunk.
            if (f.data[i].call_filter) CallEncode(bytes);
            auto& c = plain[f.data[i].chunk];
            // Taken before the bytes are appended. Entries of 100 and 50 bytes in one chunk get
            // the offsets 0 and 100.
            chunk_offsets[i] = c.size();
            c.insert(c.end(), bytes.begin(), bytes.end());
        }
        std::vector<uint8_t> stream;  // all chunks, as they lie in the data area
        std::map<int, std::pair<uint64_t, uint64_t>> placed;  // chunk -> (position, stored size)
        // The map is sorted by chunk number, so chunks lie in that order in the stream, whatever
        // order the entries are listed in.
        for (auto& [id, bytes] : plain) {
            std::vector<uint8_t> stored;
            bool raw = f.chunk_stored.count(id) && f.chunk_stored.at(id);
            if (raw) {
                stored = bytes;
            } else {
                std::vector<uint8_t> props;
                stored = LzmaRaw(bytes, f.compression == 4, props, f.lzma_preset);
                // Changes the property byte after compression, so the header may disagree with a
                // stream that is itself intact.
                if (f.compression == 4 && f.lzma2_property.count(id))
                    props[0] = static_cast<uint8_t>(f.lzma2_property.at(id));
                stored.insert(stored.begin(), props.begin(), props.end());
            }
            // The position is that of the 4-byte chunk marker added next, while the stored size
            // leaves the marker out but includes the property bytes. The calculation of the last
            // slice depends on this split.
            placed[id] = {stream.size(), stored.size()};
            stream.insert(stream.end(), {'z', 'l', 'b', 0x1A});
            stream.insert(stream.end(), stored.begin(), stored.end());
        }

        // Block 1: header, lists, file entries.
        std::vector<uint8_t> b1;
        Wide(b1, "Mirebrook");
        // The number of header strings after the application name depends on the version: 5.5.7
        // has 31 and 5.6.1 has 33. One too many or too few would shift everything behind them.
        uint32_t skipped = version >= 50601 ? 33 : version >= 50506 ? 31 : 30;
        for (uint32_t i = 0; i < skipped; ++i) Wide(b1, "s" + std::to_string(i));
        // Seven of the sixteen counts are not named and so start at zero. The order is fixed, and
        // the first seven match the shapes written further down.
        uint32_t counts[16] = {f.languages,
                               f.custom_messages,
                               f.permissions,
                               f.types,
                               f.components,
                               f.tasks,
                               f.directories,
                               static_cast<uint32_t>(f.files.size()),
                               static_cast<uint32_t>(f.data.size())};
        for (const auto& [index, value] : f.count_override) counts[index] = value;
        for (uint32_t c : counts) Add32(b1, c);
        // resize fills the fixed header fields with zeros. Their length also depends on the
        // version, 65 bytes from 5.5.7 on and 68 before.
        b1.resize(b1.size() + (version >= 50507 ? 65 : 68), 0);
        Add32(b1, f.slices_per_disk);
        b1.resize(b1.size() + 5, 0);
        b1.push_back(static_cast<uint8_t>(f.compression));
        b1.resize(b1.size() + 18, 0);
        // Entries of these lists carry no data of interest, but a reader has to step over them to
        // reach the files. A language, for example, takes 10 strings and 21 fixed bytes. The
        // counts come from the fixture and not from count_override.
        struct Shape {
            uint32_t count, strings, bytes;
        } shapes[7] = {{f.languages, 10, 21}, {f.custom_messages, 2, 4}, {f.permissions, 1, 0},
                       {f.types, 4, 30},      {f.components, 5, 42},     {f.tasks, 6, 26},
                       {f.directories, 7, 27}};
        for (const Shape& s : shapes)
            for (uint32_t k = 0; k < s.count; ++k) {
                for (uint32_t i = 0; i < s.strings; ++i) Wide(b1, "x");
                b1.resize(b1.size() + s.bytes, 0);
            }
        for (const InnoFileEntry& e : f.files) {
            Wide(b1, e.source);
            Wide(b1, e.destination);
            Wide(b1, "");
            Wide(b1, "");
            Wide(b1, "");  // components
            Wide(b1, "");  // tasks
            Wide(b1, "");  // languages
            // The three script strings are stored as check, after, before, the reverse of their
            // order in InnoFileEntry.
            Wide(b1, e.check);
            Wide(b1, e.after);
            Wide(b1, e.before);
            b1.resize(b1.size() + 20, 0);
            Add32(b1, e.location);
            b1.resize(b1.size() + 19, 0);
        }

        // Wizard images and helper libraries follow the entry lists; none are carried.
        for (int i = 0; i < 2; ++i) Add32(b1, 0);

        // Where each chunk lies: inside the executable, or in slices.
        auto where = [&](uint64_t position, uint32_t& slice, uint32_t& offset) {
            if (f.data_in_exe) {
                slice = 0;
                offset = static_cast<uint32_t>(position);
            } else {
                slice = static_cast<uint32_t>(position / f.slice_capacity);
                offset = static_cast<uint32_t>(12 + position % f.slice_capacity);
            }
        };
        std::vector<uint8_t> b2;
        for (size_t i = 0; i < f.data.size(); ++i) {
            const InnoDataEntry& d = f.data[i];
            // Entries of one chunk repeat its place and stored size, and differ in their offset
            // within the unpacked chunk.
            auto [position, stored] = placed[d.chunk];
            // The chunk's last byte lies at position + 4 + stored - 1, where 4 is the marker. With
            // a capacity of 1000, a chunk at 900 with 200 stored bytes ends at 1103, so it starts
            // in slice 0 and ends in slice 1.
            uint32_t first, last, start, dummy;
            where(position, first, start);
            where(position + 4 + stored - 1, last, dummy);
            Add32(b2, first);
            Add32(b2, last);
            Add32(b2, start);
            Add64(b2, chunk_offsets[i]);
            Add64(b2,
                  d.size_override >= 0 ? static_cast<uint64_t>(d.size_override) : d.bytes.size());
            Add64(b2, stored);
            // Digests the bytes before the call transform, so a reader has to undo the transform
            // before it compares.
            auto sha = mb::InnoSha1(d.bytes.data(), d.bytes.size());
            if (d.bad_sha1) sha[0] ^= 1;
            b2.insert(b2.end(), sha.begin(), sha.end());
            Add64(b2, 0x01D5000000000000ull);  // a file time in 2019
            Add64(b2, 0);
            bool raw = f.chunk_stored.count(d.chunk) && f.chunk_stored.at(d.chunk);
            // A compressed entry with the call transform gets 0x80 + 0x10 = 0x90; a stored one
            // without it gets 0.
            uint16_t flags =
                (raw ? 0 : 0x80) | (d.call_filter ? 0x10 : 0) | (d.encrypted ? 0x40 : 0);
            Add16(b2, flags);
        }

        InnoBuilt built;
        std::vector<uint8_t>& exe = built.exe;
        // Exactly 0x400 bytes, because the setup data is appended next and the table records that
        // offset for it.
        exe.assign(0x400, 0);
        exe[0] = 'M';
        exe[1] = 'Z';
        // The loader's pointer to its offset table, as Windows tools look for it.
        Put32(exe, 0x30, 0x6F6E6E49);
        Put32(exe, 0x34, 0x200);
        // The complement of the pointer lets a reader tell a real pointer from chance bytes: 0x200
        // pairs with 0xFFFFFDFF.
        Put32(exe, 0x38, ~uint32_t{0x200});
        const size_t table = 0x200;
        const size_t setup = 0x400;
        // The suffix is all that the unicode setting changes; strings in the blocks are written as
        // UTF-16 either way.
        std::string header =
            "Inno Setup Setup Data (" + f.version + ")" + (f.unicode ? " (u)" : "");
        // The header field has a fixed width, and the first block begins directly after its 64
        // bytes.
        header.resize(64, '\0');
        exe.insert(exe.end(), header.begin(), header.end());
        Block(exe, b1, f.compress_blocks);
        Block(exe, b2, f.compress_blocks);
        // Stays 0 when the data lies in slices, which is how the table tells the two layouts
        // apart.
        uint32_t data_offset = 0;
        if (f.data_in_exe) {
            data_offset = static_cast<uint32_t>(exe.size());
            exe.insert(exe.end(), stream.begin(), stream.end());
        } else {
            // Rounds up, so 2500 bytes at a capacity of 1000 make three files, the last with 500.
            // An empty stream makes none.
            uint64_t slices = (stream.size() + f.slice_capacity - 1) / f.slice_capacity;
            for (uint64_t s = 0; s < slices; ++s) {
                std::vector<uint8_t> file = {'i', 'd', 's', 'k', 'a', '3', '2', 0x1A};
                uint64_t from = s * f.slice_capacity;
                uint64_t n = std::min<uint64_t>(f.slice_capacity, stream.size() - from);
                // The recorded size is that of the whole file and includes this 12-byte header.
                Add32(file, static_cast<uint32_t>(12 + n));
                file.insert(file.end(), stream.begin() + from, stream.begin() + from + n);
                // InnoSliceNames gives a list of names for a slice, and the file is written under
                // the first.
                built.slices[mb::InnoSliceNames(base, s, f.slices_per_disk)[0]] = file;
            }
        }
        const uint8_t sig[12] = {0x72, 0x44, 0x6C, 0x50, 0x74, 0x53,
                                 0xCD, 0xE6, 0xD7, 0x7B, 0x0B, 0x2A};
        std::copy(sig, sig + 12, exe.begin() + table);
        Put32(exe, table + 12, 1);
        Put32(exe, table + 32, static_cast<uint32_t>(setup));
        Put32(exe, table + 36, data_offset);
        // Covers the first 40 bytes of the table, so it has to follow the other fields; a later
        // change to any of them would make it wrong.
        Put32(exe, table + 40, mb::Crc32(&exe[table], 40));
        return built;
    }

    // Writes a string as UTF-16 after its length in bytes, not characters, so "Ab" has the length
    // 4 and an empty string is just a zero length. The input has to be well-formed UTF-8, since
    // continuation bytes are read without a check.
    static void Wide(std::vector<uint8_t>& out, const std::string& utf8) {
        std::vector<uint8_t> units;
        for (size_t i = 0; i < utf8.size();) {
            uint32_t c = static_cast<uint8_t>(utf8[i]);
            // The lead byte gives the number of continuation bytes, each adding six bits. C3 A9
            // has one: 3 << 6 | 0x29 is 0xE9.
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
            for (int k = 1; k <= extra; ++k) c = c << 6 | (utf8[i + k] & 0x3F);
            i += 1 + extra;
            if (c >= 0x10000) {
                // Characters above 0xFFFF take a surrogate pair: 0x1F600 leaves v = 0xF600, which
                // becomes 0xD83D and 0xDE00.
                uint32_t v = c - 0x10000;
                Add16(units, 0xD800 + (v >> 10));
                Add16(units, 0xDC00 + (v & 0x3FF));
            } else {
                Add16(units, c);
            }
        }
        Add32(out, static_cast<uint32_t>(units.size()));
        out.insert(out.end(), units.begin(), units.end());
    }

    // One setup data block: head with its CRC, contents in 4 KiB sub-blocks each with a CRC.
    static void Block(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, bool compress) {
        std::vector<uint8_t> contents = data;
        if (compress) {
            std::vector<uint8_t> props;
            contents = LzmaRaw(data, false, props);
            // The 5 property bytes become part of the contents, so the sub-block CRCs cover them
            // as well.
            contents.insert(contents.begin(), props.begin(), props.end());
        }
        std::vector<uint8_t> body;
        // The last sub-block may be short, and no length is stored for it: 5000 bytes give 4096
        // and 904, with a body of 5008. A reader has to work out the final length from the size in
        // the head.
        for (size_t at = 0; at < contents.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, contents.size() - at);
            Add32(body, mb::Crc32(contents.data() + at, n));
            body.insert(body.end(), contents.begin() + at, contents.begin() + at + n);
        }
        std::vector<uint8_t> head(9);
        Put32(head, 4, static_cast<uint32_t>(body.size()));
        head[8] = compress ? 1 : 0;
        // Covers the size and the compression flag, so both have to be in place first. The size
        // counts the sub-block CRCs too.
        Put32(head, 0, mb::Crc32(head.data() + 4, 5));
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), body.begin(), body.end());
    }
};

}  // namespace mbtest

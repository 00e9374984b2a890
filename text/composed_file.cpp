/*
 * Serves files that exist as lists of pieces, where a piece is either bytes in memory or a range
 * of a source file. ComposedFile lays pieces end to end and reads across their borders;
 * VirtualFileTable finds such files by normalised path and opens handles with their own stream and
 * position. The callbacks at the end forward to one process-wide table that InstallVirtualFiles
 * sets once. Handles point into their table, so it must outlive them.
 */
#include "text/composed_file.h"

#include <algorithm>
#include <cstring>

namespace mb {

void ComposedFile::AddRange(uint64_t source_offset, uint64_t length) {
    if (length == 0) return;
    pieces.push_back(Piece{size, length, source_offset, {}});
    size += length;
}

void ComposedFile::AddBytes(std::string bytes) {
    // An empty string must not become a piece, because Read takes a piece without bytes for a
    // range of the source.
    if (bytes.empty()) return;
    // The length is taken before the move, which may leave the string empty.
    const uint64_t length = bytes.size();
    pieces.push_back(Piece{size, length, 0, std::move(bytes)});
    size += length;
}

uint64_t ComposedFile::Read(std::istream& stream, uint64_t offset, void* buffer,
                            uint64_t count) const {
    if (pieces.empty() || count == 0) return 0;
    // Finds the first piece that starts after the offset, then steps back to the one that can hold
    // it. With pieces at 0, 100 and 150, offset 120 first finds 150 and goes back to 100, so
    // reading starts 20 bytes in.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                               [](uint64_t value, const Piece& p) { return value < p.offset; });
    if (it != pieces.begin()) --it;
    auto* out = static_cast<char*>(buffer);
    uint64_t done = 0;
    for (; it != pieces.end() && done < count; ++it) {
        const uint64_t position = offset + done;
        if (position >= size) break;
        if (position < it->offset || position >= it->offset + it->length) continue;
        const uint64_t into = position - it->offset;
        const uint64_t take = std::min(it->length - into, count - done);
        if (!it->bytes.empty()) {
            std::memcpy(out + done, it->bytes.data() + into, static_cast<size_t>(take));
        } else {
            // An earlier read that ran into the end leaves the stream failed, and the seek would
            // then fail as well.
            stream.clear();
            stream.seekg(static_cast<std::streamoff>(it->source_offset + into));
            if (!stream) break;
            stream.read(out + done, static_cast<std::streamsize>(take));
            const auto got = static_cast<uint64_t>(std::max<std::streamsize>(stream.gcount(), 0));
            // A short source read still counts what arrived, then stops, so the returned count has
            // no gap before it.
            done += got;
            if (got != take) break;
            continue;
        }
        done += take;
    }
    return done;
}

std::string VirtualFileTable::Key(std::string_view path) {
    std::string key;
    key.reserve(path.size());
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c == '\\' && !key.empty() && key.back() == '\\') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        key += c;
    }
    return key;
}

void VirtualFileTable::Add(std::string_view path, ComposedFile file) {
    // A second file under the same key replaces the first.
    files_[Key(path)] = std::move(file);
}

bool VirtualFileTable::Size(std::string_view path, uint64_t& size_out) const {
    auto it = files_.find(Key(path));
    if (it == files_.end()) return false;
    size_out = it->second.size;
    return true;
}

bool VirtualFileTable::List(std::string_view directory, uint64_t index, std::string& name_out,
                            uint64_t& size_out) const {
    std::string prefix = Key(directory);
    // The closing backslash keeps a folder "c:\game" from matching files in "c:\games".
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    uint64_t n = 0;
    for (const auto& [key, file] : files_) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view rest = std::string_view(key).substr(prefix.size());
        if (rest.find('\\') != std::string_view::npos) continue;
        // Entries are counted in key order from the start on each call, so a caller lists a folder
        // by raising the index from 0 until the result is false.
        if (n++ != index) continue;
        name_out.assign(rest);
        for (char& c : name_out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        size_out = file.size;
        return true;
    }
    return false;
}

VirtualFileTable::Handle* VirtualFileTable::Open(std::string_view path, uint64_t& size_out) const {
    auto it = files_.find(Key(path));
    if (it == files_.end()) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->file = &it->second;
    if (!it->second.source.empty()) {
        handle->stream.open(it->second.source, std::ios::binary);
        if (!handle->stream.is_open()) return nullptr;
    }
    size_out = it->second.size;
    // Until this point the unique_ptr frees the handle if the source cannot be opened. From here
    // the caller owns it and must pass it to Close.
    return handle.release();
}

int64_t VirtualFileTable::Read(Handle* handle, uint64_t offset, void* buffer, uint32_t count) {
    if (!handle || !handle->file) return -1;
    const uint64_t size = handle->file->size;
    if (offset >= size || count == 0) return 0;
    // Clamping to the file's end means that a shorter result can come only from the source, and it
    // is reported as -1. With size 100, offset 90 and count 20, a good read returns 10.
    const uint64_t want = std::min<uint64_t>(count, size - offset);
    const uint64_t got = handle->file->Read(handle->stream, offset, buffer, want);
    return got == want ? static_cast<int64_t>(got) : -1;
}

void VirtualFileTable::Close(Handle* handle) {
    delete handle;
}

int64_t VirtualFileTable::ReadNext(Handle* handle, void* buffer, uint32_t count) {
    if (!handle) return -1;
    const int64_t got = Read(handle, handle->position, buffer, count);
    // At the end or after a failure the position stays where it was.
    if (got > 0) handle->position += static_cast<uint64_t>(got);
    return got;
}

bool VirtualFileTable::Seek(Handle* handle, int64_t offset, Whence whence, uint64_t& position_out) {
    if (!handle || !handle->file) return false;
    int64_t base = 0;
    if (whence == Whence::kCurrent) base = static_cast<int64_t>(handle->position);
    if (whence == Whence::kEnd) base = static_cast<int64_t>(handle->file->size);
    if ((offset < 0 && base + offset < 0)) return false;
    // A position past the end is accepted, and Read then returns 0 there. From kEnd with size 100,
    // an offset of -10 gives 90.
    handle->position = static_cast<uint64_t>(base + offset);
    position_out = handle->position;
    return true;
}

namespace {

std::unique_ptr<VirtualFileTable> g_installed;

void* CbOpen(const char* host_path, uint64_t* size_out) {
    if (!g_installed || !host_path) return nullptr;
    uint64_t size = 0;
    VirtualFileTable::Handle* h = g_installed->Open(host_path, size);
    if (h && size_out) *size_out = size;
    return h;
}

int64_t CbRead(void* handle, uint64_t offset, void* buffer, uint32_t count) {
    return VirtualFileTable::Read(static_cast<VirtualFileTable::Handle*>(handle), offset, buffer,
                                  count);
}

void CbClose(void* handle) {
    VirtualFileTable::Close(static_cast<VirtualFileTable::Handle*>(handle));
}

bool CbSize(const char* host_path, uint64_t* size_out) {
    uint64_t size = 0;
    if (!g_installed || !host_path || !g_installed->Size(host_path, size)) return false;
    if (size_out) *size_out = size;
    return true;
}

bool CbList(const char* host_directory, uint64_t index, char* name_out, size_t name_cap,
            uint64_t* size_out) {
    if (!g_installed || !host_directory) return false;
    std::string name;
    uint64_t size = 0;
    if (!g_installed->List(host_directory, index, name, size)) return false;
    if (name_out) {
        // name_cap includes the closing NUL, so a name of 12 characters needs 13. With a null
        // name_out the name is left out and the size is still reported.
        if (name.size() + 1 > name_cap) return false;
        std::memcpy(name_out, name.c_str(), name.size() + 1);
    }
    if (size_out) *size_out = size;
    return true;
}

const VirtualFileCallbacks kCallbacks{CbOpen, CbRead, CbClose, CbSize, CbList};

}  // namespace

bool InstallVirtualFiles(VirtualFileTable table) {
    if (g_installed) return false;
    g_installed = std::make_unique<VirtualFileTable>(std::move(table));
    return true;
}

const VirtualFileTable* InstalledVirtualFiles() {
    return g_installed.get();
}

const VirtualFileCallbacks& VirtualFileService() {
    return kCallbacks;
}

}  // namespace mb

// Files composed in memory from ranges of an existing file and runs of new bytes, and the
// table from host path to composed file through which the DOS layer serves them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct ComposedFile {
    struct Piece {
        uint64_t offset = 0;
        uint64_t length = 0;
        uint64_t source_offset = 0;
        std::string bytes;  // empty for a range of `source`
    };

    std::filesystem::path source;
    uint64_t size = 0;
    std::vector<Piece> pieces;

    void AddRange(uint64_t source_offset, uint64_t length);
    void AddBytes(std::string bytes);
    // Reads up to `count` bytes at `offset`; range pieces come through `stream` (on `source`).
    uint64_t Read(std::istream& stream, uint64_t offset, void* buffer, uint64_t count) const;
};

class VirtualFileTable {
   public:
    struct Handle {
        const ComposedFile* file = nullptr;
        std::ifstream stream;   // on file->source; unopened when the file is only new bytes
        uint64_t position = 0;  // for sequential reads and seeks (ReadNext, Seek)
    };

    enum class Whence { kSet, kCurrent, kEnd };

    static std::string Key(std::string_view path);

    void Add(std::string_view path, ComposedFile file);
    bool Size(std::string_view path, uint64_t& size_out) const;
    bool List(std::string_view directory, uint64_t index, std::string& name_out,
              uint64_t& size_out) const;
    bool Empty() const { return files_.empty(); }
    size_t Count() const { return files_.size(); }

    Handle* Open(std::string_view path, uint64_t& size_out) const;
    static int64_t Read(Handle* handle, uint64_t offset, void* buffer, uint32_t count);
    static void Close(Handle* handle);

    // Position-keeping conveniences for a DOS file service: read at the handle's position and
    // advance it; move the position (a result before 0 fails and leaves it unchanged).
    static int64_t ReadNext(Handle* handle, void* buffer, uint32_t count);
    static bool Seek(Handle* handle, int64_t offset, Whence whence, uint64_t& position_out);

   private:
    std::map<std::string, ComposedFile> files_;
};

// The process-wide table served to the runtime's DOS layer. Installed once, after a successful
// composition, before the game thread starts; read-only afterwards. A second install is refused
// (false): handles opened on the first table must stay valid.
bool InstallVirtualFiles(VirtualFileTable table);
// The installed table, or null when none was installed.
const VirtualFileTable* InstalledVirtualFiles();

// The callbacks the runtime's DOS layer calls (through its dos32_virtual hook); each forwards
// to the installed table and answers "no such file" when none is installed.
struct VirtualFileCallbacks {
    // Opens a composed file by host path; null when the path has none (open the disk file).
    void* (*open)(const char* host_path, uint64_t* size_out);
    // Reads `count` bytes at `offset`: bytes read, 0 at or past the end, -1 on a source failure.
    int64_t (*read)(void* handle, uint64_t offset, void* buffer, uint32_t count);
    void (*close)(void* handle);
    // Size of the composed file at a host path (false: none).
    bool (*size)(const char* host_path, uint64_t* size_out);
    // Entry `index` directly inside a host folder: DOS-style upper-case name and size.
    bool (*list)(const char* host_directory, uint64_t index, char* name_out, size_t name_cap,
                 uint64_t* size_out);
};
const VirtualFileCallbacks& VirtualFileService();

}  // namespace mb

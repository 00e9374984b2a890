/*
 * Builds save-slot files byte by byte from plain shapes, and moves them to and from disk for the
 * tests. MakeSlot joins the separate builders into a list of named files, WriteSlot puts that list
 * in a folder, and Snapshot reads a folder back in the same form, so before and after can be
 * compared. Numbers are stored low byte first at fixed offsets. The builders and SetCell do no
 * bounds checks, so sizes and coordinates must fit.
 */
#include "saves/fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace mb::save::testing {

namespace {
void Put16(Bytes& b, std::size_t o, int v) {
    b[o] = static_cast<std::uint8_t>(v & 0xFF);
    b[o + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::size_t o, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable string. On
    // failure the path stays empty and the destructor removes nothing.
    std::string tmpl = (fs::temp_directory_path() / "mb-saves-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? fs::path(made) : fs::path();
}

TempDir::~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

Bytes MakeGameInfo(const GameInfoShape& shape) {
    Bytes b(shape.size);
    // The pattern gives bytes that no later step sets a known value, so an unintended change to
    // them shows up.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Put16(b, 0, 1);
    // The two revision texts lie back to back, five bytes each, with V1_05 first.
    const std::uint8_t* rev = kRevisionText + (shape.revision == V1_05 ? 0 : 5);
    std::copy(rev, rev + 5, b.begin() + 2);
    Put16(b, 7, shape.x);
    Put16(b, 9, shape.y);
    Put16(b, 11, shape.facing);
    Put16(b, 13, shape.floor);
    for (int m = 0; m < 4; ++m) {
        const Member& mem = shape.members[m];
        // Records are 1231 bytes apart, so the fourth starts at 15 + 3 * 1231 = 3708. A companion
        // there writes up to offset 4340, so the size must be at least 4341.
        std::size_t base = 15 + 1231 * m;
        Put16(b, base, mem.type);
        for (int a = 0; a < 3; ++a) {
            std::size_t o = base + 289 + 12 * a;
            Put16(b, o, mem.attr[a]);
            Put16(b, o + 2, 17 + a);  // practice points, so copies back can be told apart
            Put16(b, o + 4, 1000);
            Put32(b, o + 8, mem.effect[a]);
        }
        Put16(b, base + 325, mem.hp);
        Put16(b, base + 327, mem.max_hp);
        for (int s = 0; s < 10; ++s) {
            std::size_t o = base + 329 + 6 * s;
            Put16(b, o, mem.skill[s]);
            Put16(b, o + 2, 5 + s);
            Put16(b, o + 4, 77);
        }
        // Only types 8 to 14 have a formula row. With fix_combat off, these two fields keep the
        // fill pattern and so need not match the skills.
        if (mem.type >= 8 && mem.type <= 14 && mem.fix_combat) {
            const int* f = kCompanionFormulas[mem.type - 8];
            Put16(b, base + 629, mem.skill[f[0]]);
            Put16(b, base + 631, mem.skill[f[1]] + mem.skill[f[2]]);
        }
    }
    return b;
}

Bytes MakeLevelFile(unsigned width, unsigned height, SaveRevision revision) {
    // An 11-byte header, 21 bytes per cell and a 40-byte tail: a 12 by 10 grid takes 11 + 2520 +
    // 40 = 2571 bytes. Height is stored before width.
    Bytes b(11 + 21 * width * height + 40, 0);
    Put16(b, 0, 2);
    const std::uint8_t* rev = kRevisionText + (revision == V1_05 ? 0 : 5);
    std::copy(rev, rev + 5, b.begin() + 2);
    Put16(b, 7, static_cast<int>(height));
    Put16(b, 9, static_cast<int>(width));
    for (std::size_t i = 11 + 21 * width * height; i < b.size(); ++i) b[i] = 0xA5;
    return b;
}

void SetCell(Bytes& level, unsigned width, unsigned x, unsigned y, std::uint8_t b0,
             std::uint8_t b2) {
    // Cells run row by row, so width must be the one the level was made with. In a grid 12 wide,
    // cell (8, 4) is number 56 and starts at 11 + 21 * 56 = 1187.
    std::size_t o = 11 + 21 * (y * width + x);
    level[o] = b0;
    level[o + 2] = b2;
}

Bytes MakeSaveName(const std::string& name) {
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    for (int i = 0; i < 300; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const fs::path& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const fs::path& path) {
    // A file that cannot be opened reads as empty bytes, not as an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<SlotFile> MakeSlot(const GameInfoShape& shape, const std::string& name) {
    std::vector<SlotFile> files = {
        {"gameinfo.dat", MakeSaveName(name)},
        {"gameinfo.sav", MakeGameInfo(shape)},
        {"level01.sav", MakeLevelFile(8, 8, shape.revision)},
        {"level07.sav", MakeLevelFile(12, 10, shape.revision)},
    };
    return files;
}

void WriteSlot(const fs::path& folder, const std::vector<SlotFile>& files) {
    fs::create_directories(folder);
    for (const auto& f : files) WriteFile(folder / f.name, f.bytes);
}

std::vector<SlotFile> Snapshot(const fs::path& folder) {
    std::vector<SlotFile> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back({e.path().filename().string(), ReadFile(e.path())});
    // Directory order is unspecified, so sorting makes two snapshots comparable.
    std::sort(out.begin(), out.end(),
              [](const SlotFile& a, const SlotFile& b) { return a.name < b.name; });
    return out;
}

}  // namespace mb::save::testing

/*
 * Builds the temporary game and disc folders for a start-up test, and the bytes of the small data
 * files the guest reads there. The GameFolder constructor fills both folders and hooks the
 * fatal-error box; a test then adds or removes files and hands config() to a run. The formats of
 * fatal errors collect in one list that lasts for the whole process, so a test that counts them
 * has to clear it first.
 */
#include "game_folder.h"

#include <filesystem>
#include <fstream>

#include "game/crt/strings.h"
#include "game/startup/exit.h"
#include "runtime/guest/image.h"
#include "support/game_files.h"
#include "runtime/guest/routine.h"

namespace startup_test {

const char* const kInterfaceGroups[10] = {
    "bookglow.msp", "et_home.msp", "condtion.msp", "compass.msp", "beams.msp",
    "hand_ptr.msp", "rvm.msp",     "rvmrings.msp", "scroll.msp",  "automap.msp"};

namespace {
constexpr u32 kFatalErrorVa = 0x41AF20;

void fatal_hook(recomp_fn) {
    // On entry the return address is at esp, so the first argument, the format, is at esp + 4.
    fatal_formats().push_back(crt::to_host(crt::gstr(rd32(g_esp + 4))));
    startup::game_exit(1);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

std::vector<std::string>& fatal_formats() {
    static std::vector<std::string> formats;
    return formats;
}

std::string master_directory() {
    std::string out = {1, 0};
    std::string name = "GAMMA.DAT";
    name.resize(13, '\0');
    // The braces make a string of the two bytes 24 and 0, not 24 zeros.
    out += name + std::string(5, '\0') + std::string{24, 0};
    return out;
}

GameFolder::GameFolder(const std::string& config) {
    mb::guest::install_hook(kFatalErrorVa, &fatal_hook);
    write("CONFIG", config);
    std::filesystem::create_directories(root() + "/DATA");
    write_cd("DATA/MASTER", master_directory());
    write_cd("DATA/VOICES", guest_test::empty_voices());
    write("PATCH/ccfont.scx", guest_test::caption_font_sheet());
    for (const char* g : kInterfaceGroups) write(std::string("PATCH/") + g, sprite_group({"abcd"}));
}

void GameFolder::write(const std::string& relative, const std::string& bytes) const {
    write_file(root() + "/" + relative, bytes);
}

void GameFolder::write_cd(const std::string& relative, const std::string& bytes) const {
    write_file(cd() + "/" + relative, bytes);
}

bool GameFolder::exists(const std::string& relative) const {
    return std::filesystem::exists(root() + "/" + relative);
}

Dos32Config GameFolder::config(bool real_entry, const char* tail) const {
    Dos32Config c = guest_test::default_config();
    // The config holds bare pointers into this object's strings, so the GameFolder must outlive
    // the run. The next line avoids cd(), whose returned copy would be gone at once.
    c.game_root = root().c_str();
    c.cd_root = cd_.path().c_str();
    c.tail = tail;
    if (real_entry) c.entry = mb::guest::kEntryVa;
    return c;
}

std::string sprite_group(const std::vector<std::string>& elements, uint16_t count_flags) {
    const uint16_t n = static_cast<uint16_t>(elements.size()) | count_flags;
    std::string out;
    auto put16 = [&](uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(n);
    // Data starts after the count word and 6 bytes per element: a lone "abcd" gets offset 8 and
    // size 4.
    uint32_t offset = 2 + 6 * static_cast<uint32_t>(elements.size());
    for (const std::string& e : elements) {
        put32(e.empty() ? 0 : offset);
        put16(static_cast<uint32_t>(e.size()));
        offset += static_cast<uint32_t>(e.size());
    }
    for (const std::string& e : elements) out += e;
    return out;
}

}  // namespace startup_test

/*
 * Runs a test body as a guest program and answers the guest's calls to other modules with host
 * functions that record them in one shared record. Printed text is collected from stdout and
 * painted onto a screen model whenever the cursor moves, the screen clears or a key is awaited.
 * SetUp resets the record and the folders, run() starts the guest, and the test then inspects the
 * record, the screen or the files. The remaining helpers place texts in guest memory and build
 * group and master files in memory.
 */
#include "system_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"

namespace system_test {
namespace {
namespace fs = std::filesystem;
using crt::gstr;

// SetUp replaces the whole record, but a second run() in the same test still sees what the first
// one left unless the test resets it.
Neighbours g_n;
bool g_capturing = false;
u32 g_scratch = 0;
constexpr u32 kScratchBase = 0x00E00000;
// The largest read into this buffer is 65536 bytes, so it ends at 0x90000, still below 1 MiB.
constexpr u32 kLowMemory = 0x00080000;

// Console output is captured from the text mode switch of a box to the key wait that follows
// (or the end of the run), so that test failures reported meanwhile still reach the log.
void take_console(bool again) {
    // A capture can be collected just once, so the flag makes a second stop harmless.
    if (!g_capturing) return;
    const std::string out = testing::internal::GetCapturedStdout();
    g_capturing = false;
    for (char c : out) {
        // Characters outside the 80 by 25 cells are dropped, yet the column still advances. A
        // newline takes a cell like other characters; the row changes only through a clear or a
        // cursor set.
        if (g_n.row >= 0 && g_n.row < 25 && g_n.column >= 0 && g_n.column < 80)
            g_n.screen[g_n.row][g_n.column] = c;
        ++g_n.column;
    }
    if (again) {
        testing::internal::CaptureStdout();
        g_capturing = true;
    }
}

void flush_console() {
    take_console(true);
}
void stop_console() {
    take_console(false);
}

void fake_game_exit(i32 code) {
    // The time has to be noted first, since crt::exit ends the run.
    g_n.exit_time = guest_time;
    crt::exit(code);
}
void fake_video_mode_restore(i16 mode, i16 force) {
    g_n.video_restores.emplace_back(mode, force);
}
i32 fake_kbd_get_key() {
    // Capture stays off after a key wait until the next text mode set, so the on_key hook and the
    // failure below can print to the log.
    stop_console();
    g_n.last_box.clear();
    for (const auto& row : g_n.screen) {
        // Spaces and 0xBA bytes are stripped from both ends of a row, and a row of nothing else is
        // skipped. Each kept row ends in a newline.
        const auto end = row.find_last_not_of(" \xBA");
        const auto start = row.find_first_not_of(" \xBA");
        if (end != std::string::npos && start != std::string::npos && start <= end)
            g_n.last_box += row.substr(start, end + 1 - start) + "\n";
    }
    g_n.key_time = guest_time;
    // The hook gets a zero-based prompt number and runs before the queue is checked, so it may
    // still push the key this wait will return.
    const int prompt = g_n.key_waits++;
    if (g_n.on_key) g_n.on_key(prompt);
    if (g_n.keys.empty()) {
        ADD_FAILURE() << "a key was waited for that the test does not give";
        crt::exit(99);
    }
    const i32 k = g_n.keys.front();
    g_n.keys.pop_front();
    return k;
}
void fake_text_screen_clear() {
    // Pending text belongs to the old screen; flushed after the clear, it would be painted onto
    // the blank one.
    flush_console();
    ++g_n.screen_clears;
    g_n.screen.assign(25, std::string(80, ' '));
    g_n.column = 1, g_n.row = 1;
}
void fake_bios_cursor_set(i32 column, i32 row) {
    // Text printed so far must land at the old cursor, so the flush comes before the move.
    flush_console();
    g_n.cursor_sets.emplace_back(column, row);
    g_n.column = column, g_n.row = row;
}
void fake_text_mode_set() {
    flush_console();
    // The flush restarts a capture that was already running. This branch serves the first switch
    // and the one after a key wait, when none is.
    if (!g_capturing) {
        testing::internal::CaptureStdout();
        g_capturing = true;
    }
    ++g_n.text_mode_sets;
}
void fake_interval_timer_start(i32 slot, u32 period, i32 mode) {
    g_n.timers.push_back({static_cast<u32>(slot), period, static_cast<u32>(mode)});
}
u32 fake_dos_mem_alloc(u32, u32 selector_at) {
    // Failure returns 0 and leaves the selector word untouched. Success gives the same fixed
    // address whatever size is asked for.
    if (g_n.dos_memory_fails) return 0;
    wr16(selector_at, 0x1234);
    return kLowMemory;
}
u32 fake_dos_mem_free(u32) {
    return 1;
}
void fake_file_cache_close_all() {
    ++g_n.cache_closes;
}
void fake_file_copy_remaining(u32 destination, u32 source) {
    ++g_n.copies;
    bool first = true;
    for (;;) {
        const u32 got = crt::fread(sys::low_memory, 1, 65536, source);
        if (!got) break;
        // One byte of the first chunk is changed, once per copy. Flipping bits with 0x55 always
        // alters the byte, so an additive checksum of the copy changes too. An empty source uses
        // up no corruption.
        if (first && g_n.corrupt_copies > 0) {
            wr8(sys::low_memory, rd8(sys::low_memory) ^ 0x55);
            --g_n.corrupt_copies;
        }
        first = false;
        crt::fwrite(sys::low_memory, 1, got, destination);
    }
}
u32 fake_file_list_copy(gstr path) {
    const u32 f = crt::fopen(path, gstr(text("rb")));
    if (!f) return 0;
    Bytes all;
    for (u32 got; (got = crt::fread(sys::low_memory, 1, 65536, f)) > 0;)
        all.insert(all.end(), dos32_mem(sys::low_memory), dos32_mem(sys::low_memory) + got);
    crt::fclose(f);
    if (all.size() < 4) return 0;
    u32 sum = 0, stored;
    // The sum covers all bytes from the start except the last four, which store it: 1, 2, 3, then
    // 6 as 32 bits returns 6. Writing the test as i + 4 < size avoids an unsigned wrap. Zero also
    // stands for failure, so a file whose bytes add up to 0 looks like a bad one.
    for (std::size_t i = 0; i + 4 < all.size(); ++i) sum += all[i];
    std::memcpy(&stored, all.data() + all.size() - 4, 4);
    return sum == stored ? sum : 0;
}
u32 fake_file_read_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    return sys::file_read(buffer, size, count, stream);
}
u32 fake_file_open_retry(gstr name, gstr mode) {
    return sys::file_open(name, mode);
}
i32 fake_attack_rating(i32 member, i32 hand, i32 flag) {
    g_n.attack_ratings.push_back(
        {static_cast<u32>(member), static_cast<u32>(hand), static_cast<u32>(flag)});
    return 17;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(sys::ext::kGameExit, fake_game_exit, Watcom);
MB_GUEST_ROUTINE(sys::ext::kVideoModeRestore, fake_video_mode_restore, Watcom);
MB_GUEST_ROUTINE(sys::ext::kKbdGetKey, fake_kbd_get_key, Watcom);
MB_GUEST_ROUTINE(sys::ext::kTextScreenClear, fake_text_screen_clear, Watcom);
MB_GUEST_ROUTINE(sys::ext::kBiosCursorSet, fake_bios_cursor_set, Watcom);
MB_GUEST_ROUTINE(sys::ext::kTextModeSet, fake_text_mode_set, Watcom);
MB_GUEST_ROUTINE(sys::ext::kIntervalTimerStart, fake_interval_timer_start, Watcom);
MB_GUEST_ROUTINE(sys::ext::kDosMemAlloc, fake_dos_mem_alloc, Watcom);
MB_GUEST_ROUTINE(sys::ext::kDosMemFree, fake_dos_mem_free, Watcom);
MB_GUEST_ROUTINE(sys::ext::kFileCacheCloseAll, fake_file_cache_close_all, Watcom);
MB_GUEST_ROUTINE(sys::ext::kFileCopyRemaining, fake_file_copy_remaining, Watcom);
MB_GUEST_ROUTINE(sys::ext::kFileListCopy, fake_file_list_copy, Watcom);
MB_GUEST_ROUTINE(sys::ext::kFileReadRetry, fake_file_read_retry, Watcom);
MB_GUEST_ROUTINE(sys::ext::kFileOpenRetry, fake_file_open_retry, Watcom);
MB_GUEST_ROUTINE(sys::ext::kPartyMemberAttackRating, fake_attack_rating, Watcom);

}  // namespace

Neighbours& neighbours() {
    return g_n;
}

bool box_shows(const std::string& t) {
    // Rows are joined by newlines, so a text that wraps over two rows is not found as one string.
    return g_n.last_box.find(t) != std::string::npos;
}

void SystemTest::SetUp() {
    g_n = Neighbours{};
    config.game_root = disk.path().c_str();
    config.cd_root = cd.path().c_str();
    fs::create_directories(cdp("DATA"));
}

void SystemTest::TearDown() {}

int SystemTest::run(const std::function<void()>& body) {
    // Each run hands out scratch addresses from the base again, so addresses from an earlier run
    // may be overwritten.
    g_scratch = kScratchBase;
    const int code = guest_test::run_guest(
        [&] {
            crt::streams_init();
            body();
        },
        config);
    // A run can end without a key wait, which would leave the capture on and swallow later failure
    // messages.
    stop_console();
    return code;
}

fs::path SystemTest::hd(const std::string& rel) const {
    return fs::path(disk.path()) / rel;
}
fs::path SystemTest::cdp(const std::string& rel) const {
    return fs::path(cd.path()) / rel;
}

void SystemTest::write(const fs::path& p, const Bytes& bytes) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
void SystemTest::write_text(const fs::path& p, const std::string& t) const {
    write(p, Bytes(t.begin(), t.end()));
}
Bytes SystemTest::read(const fs::path& p) const {
    // A missing file reads as empty, so callers cannot tell the two apart here.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void set_paths() {
    crt::from_host(gstr(sys::kCdDataPath), "D:\\DATA\\");
    crt::from_host(gstr(sys::kDiskDataPath), "DATA\\");
    crt::from_host(gstr(sys::kPatchPath), "PATCH\\");
    sys::low_memory = kLowMemory;
}

const std::vector<std::string>& screen() {
    // This also ends the capture: what the guest prints next is not painted until another text
    // mode set.
    stop_console();
    return g_n.screen;
}

u32 text(const std::string& s) {
    const u32 at = g_scratch;
    crt::from_host(gstr(at), s);
    // Rounding down to a multiple of 8 after adding 16 leaves at least nine bytes beyond the text,
    // enough for its terminator. A 2-character text takes 16 bytes, an 8-character one 24.
    g_scratch += static_cast<u32>(s.size() + 16) & ~7u;
    return at;
}

std::string host_text(u32 at) {
    return crt::to_host(gstr(at));
}

u32 byte_sum(const Bytes& b) {
    u32 s = 0;
    for (u8 c : b) s += c;
    return s;
}

namespace {
void put32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
void put_name(Bytes& b, const std::string& name) {
    // The field is 13 bytes, zero-padded. A longer name is cut, and one of exactly 13 has no
    // terminator.
    for (std::size_t i = 0; i < 13; ++i)
        b.push_back(i < name.size() ? static_cast<u8>(name[i]) : 0);
}
u8 xor_hash(const std::string& name) {
    u8 h = 0;
    // Repeated letters cancel out: "END.END" hashes to 0x2E, the dot alone.
    for (char c : name) h ^= static_cast<u8>(c);
    return h;
}
}  // namespace

Bytes group_file(const std::vector<Member>& members) {
    const u32 count = static_cast<u32>(members.size()) + 1;
    // An entry is 13 name bytes, 1 hash byte and two 32-bit words, 22 in all, and the count
    // includes the end entry.
    const u32 header = 2 + 22 * count;
    Bytes out = {static_cast<u8>(count), static_cast<u8>(count >> 8)};
    Bytes data;
    for (std::size_t i = 0; i <= members.size(); ++i) {
        const std::string name = i < members.size() ? members[i].name : "END.END";
        put_name(out, name);
        out.push_back(xor_hash(name));
        // Offsets count from the start of the file. With one 5-byte member the header is 2 + 22 *
        // 2 = 46, so the member lies at 46 and the end entry points to 51, where the checksum
        // begins.
        put32(out, header + static_cast<u32>(data.size()));
        put32(out, 0xA5A5A5A5);  // not read
        if (i < members.size())
            data.insert(data.end(), members[i].data.begin(), members[i].data.end());
    }
    // Taken before the sum is appended, and over member data only; the header is left out.
    const u32 sum = byte_sum(data);
    put32(data, sum);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes master_file(const std::vector<std::pair<std::string, u16>>& records) {
    // The count here is the plain number of records, with no end entry. Each record has 13 name
    // bytes, 5 filler bytes and a 16-bit group, low byte first: 20 in all.
    Bytes out = {static_cast<u8>(records.size()), static_cast<u8>(records.size() >> 8)};
    for (const auto& [name, group] : records) {
        put_name(out, name);
        for (int i = 0; i < 5; ++i) out.push_back(0xCC);
        out.push_back(static_cast<u8>(group));
        out.push_back(static_cast<u8>(group >> 8));
    }
    return out;
}

}  // namespace system_test

// A guest run for the system services: a hard-disk game folder and a CD folder the test fills,
// and stand-ins for the routines of other guest modules that the services call (start-up and
// shutdown, the keyboard queue, the BIOS text helpers, saved-game file helpers). The text-mode
// helpers keep a model of the 80 by 25 text screen; console output lands at its cursor.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/guest_fixture.h"

namespace system_test {

using Bytes = std::vector<u8>;

// What the stand-ins saw and what they answer.
struct Neighbours {
    std::deque<i32> keys;  // kbd_get_key answers; none left ends the run with code 99
    std::function<void(int prompt)> on_key;  // runs before the key of each wait is handed out
    int key_waits = 0;
    std::string last_box;
    double key_time = 0, exit_time = 0;  // guest time at the last key wait and at game_exit  // the
                                         // screen rows, trimmed, as they stood at the last key wait
    std::vector<std::pair<int, int>> video_restores;
    std::vector<std::vector<u32>> timers;
    int cache_closes = 0;
    int copies = 0;
    int corrupt_copies = 0;  // the next copies get one byte wrong
    bool dos_memory_fails = false;
    std::vector<std::vector<u32>> attack_ratings;
    // the text screen
    std::vector<std::string> screen = std::vector<std::string>(25, std::string(80, ' '));
    int column = 0, row = 0;
    int text_mode_sets = 0, screen_clears = 0;
    std::vector<std::pair<int, int>> cursor_sets;
};

Neighbours& neighbours();

class SystemTest : public testing::Test {
   protected:
    guest_test::TempDir disk, cd;
    Dos32Config config = guest_test::default_config();

    void SetUp() override;
    void TearDown() override;
    // Runs body as the guest program (console output captured onto the text screen model).
    int run(const std::function<void()>& body);

    std::filesystem::path hd(const std::string& rel) const;
    std::filesystem::path cdp(const std::string& rel) const;
    void write(const std::filesystem::path& p, const Bytes& bytes) const;
    void write_text(const std::filesystem::path& p, const std::string& text) const;
    Bytes read(const std::filesystem::path& p) const;
};

// Sets the start-up's paths ("D:\DATA\", "DATA\", "PATCH\") and a low-memory buffer.
void set_paths();

// The screen rows as drawn so far (flushes pending console output).
const std::vector<std::string>& screen();

// True when the box shown at the last key wait holds the text.
bool box_shows(const std::string& text);

// A guest text at a scratch address of its own, kept for the run.
u32 text(const std::string& s);
std::string host_text(u32 at);

// Group and master files built byte by byte from their formats.
struct Member {
    std::string name;
    Bytes data;
};
// A group file: the members in order, then the end entry; its checksum follows the data.
Bytes group_file(const std::vector<Member>& members);
Bytes master_file(const std::vector<std::pair<std::string, u16>>& records);
u32 byte_sum(const Bytes& b);

}  // namespace system_test

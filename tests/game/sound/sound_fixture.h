// A guest run for the sound glue: a temporary game folder, the whole program linked, and the
// message prompt answered from a queue of keys the test gives (each prompt's text recorded).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/guest_fixture.h"

namespace sound_test {

struct Prompts {
    std::deque<i32> answers;                 // none left answers 'N'
    std::vector<std::string> shown;          // the format, with a %s argument filled in
    std::function<void(int)> before_answer;  // runs before the answer of prompt n is given
};
Prompts& prompts();

class SoundTest : public testing::Test {
   protected:
    guest_test::TempDir disk;
    Dos32Config config = guest_test::default_config();

    void SetUp() override;
    void TearDown() override;
    // Runs body as the guest program with sound effects on and an empty party of member 0.
    int run(const std::function<void()>& body);
    std::filesystem::path hd(const std::string& rel) const;
    void write(const std::string& rel, const std::string& bytes) const;
    std::string read(const std::string& rel) const;
};

// A guest text at a scratch address, kept for the run.
u32 text(const std::string& s);

// A handle word of the test's own (16-bit words from a scratch block).
u32 word(int n);

}  // namespace sound_test

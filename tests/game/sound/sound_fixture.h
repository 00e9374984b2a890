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

// One request the sound module holds.
struct Request {
    i16 id;
    u8 kind;
    i16 x, y, sub_x, sub_y;
    bool operator==(const Request&) const = default;
};
// The requests the sound module holds, in handle order; each is stopped, so the next call
// sees only what was asked for since.
std::vector<Request> requests_taken();

// Answers, for as long as the object lives, the neighbouring routines that sounds placed at a
// party member and the background sounds call at their guest addresses: each member's place
// in the party's cell and the music manager's ambience flag.
class NeighbourAnswers {
   public:
    NeighbourAnswers();
    ~NeighbourAnswers();
    NeighbourAnswers(const NeighbourAnswers&) = delete;
    NeighbourAnswers& operator=(const NeighbourAnswers&) = delete;
    static i16 sub_x(i32 member) { return static_cast<i16>(1 + member); }
    static i16 sub_y(i32 member) { return static_cast<i16>(-2 - member); }
    void set_ambience(i32 flag);

   private:
    recomp_fn (*saved_)(u32);
};

}  // namespace sound_test

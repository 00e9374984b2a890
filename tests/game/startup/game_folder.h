// A game folder for the start-up tests, made by the test: CONFIG, an empty DATA folder and a
// disc folder with the interface sprite groups, and the run description that starts the guest
// program from its real entry in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/run.h"
#include "support/guest_fixture.h"

namespace startup_test {

class GameFolder {
   public:
    // CONFIG, the MASTER directory and VOICES in the disc's DATA folder, and the interface
    // groups and the caption font in the PATCH folder of the game folder.
    explicit GameFolder(const std::string& config = "CD=D:\\\r\nREVERSE=0\r\nFULL=0\r\n");

    const std::string& root() const { return root_.path(); }
    std::string cd() const { return cd_.path(); }
    void write(const std::string& relative, const std::string& bytes) const;
    void write_cd(const std::string& relative, const std::string& bytes) const;
    bool exists(const std::string& relative) const;

    // A run description for this folder; entry selects the real program entry or the test's.
    Dos32Config config(bool real_entry, const char* tail = "") const;

   private:
    guest_test::TempDir root_;
    guest_test::TempDir cd_;
    std::string tail_;
};

// A sprite-group file: the count word, then one offset and size per element and the data.
// An element given as empty takes offset 0.
std::string sprite_group(const std::vector<std::string>& elements, uint16_t count_flags = 0);

// The interface groups that the game system initialisation loads.
extern const char* const kInterfaceGroups[10];

// A MASTER directory of the group files with one name in it.
std::string master_directory();

// The formats of the fatal errors of the runs so far. A hook on the fatal-error box (installed
// by every GameFolder) records the format and ends the program as the box would, without the
// box and its key wait.
std::vector<std::string>& fatal_formats();

}  // namespace startup_test

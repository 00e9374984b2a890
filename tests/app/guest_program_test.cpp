// Everything the program links registers without conflict: one routine per guest address, guest
// data that agrees wherever two modules declare the same bytes, and an entry point.
#include <gtest/gtest.h>

#include "runtime/guest/image.h"
#include "runtime/guest/routine_registry.h"

namespace {

TEST(GuestProgram, RegistrationsFormOneDispatchTableAndOneImage) {
    std::vector<recomp_dispatch_entry> table;
    std::string error;
    ASSERT_TRUE(mb::guest::build_dispatch_table(mb::guest::registered_routines(), table, error))
        << error;
    std::vector<u8> image;
    ASSERT_TRUE(mb::guest::compose_image(mb::guest::registered_data(), mb::guest::kImageBase,
                                         mb::guest::kImageSize, image, error))
        << error;
    bool has_entry = false;
    for (const auto& e : table) has_entry |= e.va == mb::guest::kEntryVa;
    EXPECT_TRUE(has_entry) << "no routine at the program's entry point";
}

}  // namespace

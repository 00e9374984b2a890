/*
 * Checks how separate data declarations are merged into one guest image: gaps become zero,
 * overlaps pass only if their bytes agree, and data outside the image is refused with an error
 * naming the culprit. The last test pins the size and end address of the registered image.
 */
#include <gtest/gtest.h>

#include "runtime/guest/image.h"

namespace {
using mb::guest::compose_image;
using mb::guest::DataDecl;

DataDecl decl(u32 addr, std::vector<u8> bytes, const char* name) {
    return {addr, std::move(bytes), name};
}

TEST(GuestImage, ComposesDeclarationsIntoAZeroFilledImage) {
    // The alias repeats bytes 1 and 2 of "a" at the same addresses, so the overlap is accepted.
    // "last" fills the final byte, offset 0x1F of 0x20.
    const std::vector<DataDecl> decls = {decl(0x400010, {1, 2, 3}, "a"),
                                         decl(0x400011, {2, 3}, "alias_of_a"),
                                         decl(0x40001F, {9}, "last")};
    std::vector<u8> image;
    std::string error;
    ASSERT_TRUE(compose_image(decls, 0x400000, 0x20, image, error)) << error;
    ASSERT_EQ(image.size(), 0x20u);
    EXPECT_EQ(image[0x0F], 0);
    EXPECT_EQ(image[0x10], 1);
    EXPECT_EQ(image[0x12], 3);
    EXPECT_EQ(image[0x1F], 9);
}

TEST(GuestImage, RefusesDisagreeingOverlapsAndDataOutsideTheImage) {
    std::vector<u8> image;
    std::string error;
    // Address 0x400012 already holds 3 from "first", so the 4 from "second" contradicts it. The
    // error must give both names and the address.
    EXPECT_FALSE(compose_image(std::vector<DataDecl>{decl(0x400010, {1, 2, 3}, "first"),
                                                     decl(0x400012, {4}, "second")},
                               0x400000, 0x20, image, error));
    EXPECT_NE(error.find("first"), std::string::npos);
    EXPECT_NE(error.find("second"), std::string::npos);
    EXPECT_NE(error.find("0x00400012"), std::string::npos);

    // One byte before the start, a block whose second byte falls at offset 0x20 just past the end,
    // and a block wholly outside.
    for (const DataDecl& d : {decl(0x3FFFFF, {1}, "below"), decl(0x40001F, {1, 2}, "across_end"),
                              decl(0x500000, {1}, "beyond")}) {
        EXPECT_FALSE(compose_image(std::vector<DataDecl>{d}, 0x400000, 0x20, image, error))
            << d.name;
        // The same string serves all calls, so each failure has to write its own message into it.
        EXPECT_NE(error.find(d.name), std::string::npos);
    }
}

TEST(GuestImage, TheRegisteredImageHasTheGuestSize) {
    EXPECT_EQ(mb::guest::recomp_image().size(), mb::guest::kImageSize);
    EXPECT_EQ(mb::guest::kImageEnd, 0x6A5D30u);
}

}  // namespace

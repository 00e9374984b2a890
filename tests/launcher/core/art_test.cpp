// The header painting (decoding, area resampling, placement, strips) and the page icons.
#include <gtest/gtest.h>

#include "launcher/mb/header_art.h"
#include "launcher/mb/page_icons.h"

namespace mbtest {
namespace {

TEST(HeaderArt, TheEmbeddedPaintingDecodes) {
    mb::HeaderArtImage image;
    ASSERT_TRUE(mb::LoadHeaderArt(image));
    // The check is on the aspect ratio, 80 / 9 or about 8.889, with a tolerance of 0.01, so the
    // painting may be stored at another resolution without breaking the test.
    EXPECT_NEAR(float(image.width) / float(image.height), 80.0f / 9.0f, 0.01f);
    EXPECT_EQ(image.rgba.size(), size_t(image.width) * image.height * 4);
    EXPECT_EQ(image.rgba[3], 0);                                  // left edge transparent
    EXPECT_EQ(image.rgba[size_t(image.width - 1) * 4 + 3], 255);  // right edge opaque
    const mb::EmbeddedFile other[] = {{"other.png", image.rgba.data(), 4}, {nullptr, nullptr, 0}};
    EXPECT_FALSE(mb::LoadHeaderArtFrom(other, image));
    // A failed load has to empty the image, which still held the painting from the first call; a
    // caller that ignored the result would otherwise draw stale pixels.
    EXPECT_TRUE(image.rgba.empty());
    EXPECT_FALSE(mb::DecodeHeaderArt(nullptr, 0, image));
}

TEST(HeaderArt, ResamplingWeighsColourByAlpha) {
    const uint8_t two[] = {255, 0, 0, 255, 0, 0, 255, 0};
    // Alpha is the plain average, (255 + 0) / 2 = 127.5, rounded to 128. Colour is averaged by
    // alpha, so the transparent blue pixel has weight 0 and the red stays at 255 instead of
    // turning purple.
    EXPECT_EQ(mb::ScaleArtRgba(two, 2, 1, 1, 1), (std::vector<uint8_t>{255, 0, 0, 128}));
    const uint8_t one[] = {10, 20, 30, 200};
    const std::vector<uint8_t> big = mb::ScaleArtRgba(one, 1, 1, 3, 2);
    ASSERT_EQ(big.size(), 24u);
    for (size_t i = 0; i < big.size(); i += 4)
        EXPECT_EQ((std::vector<uint8_t>(big.begin() + i, big.begin() + i + 4)),
                  (std::vector<uint8_t>{10, 20, 30, 200}));
    const uint8_t same[] = {1, 2, 3, 4, 9, 9, 9, 0};
    // Even at an unchanged size the pixels pass through the weighing: the fully transparent pixel
    // has no colour weight, so its 9, 9, 9 becomes 0, 0, 0.
    EXPECT_EQ(mb::ScaleArtRgba(same, 2, 1, 2, 1), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_TRUE(mb::ScaleArtRgba(one, 1, 1, 0, 1).empty());
    EXPECT_TRUE(mb::ScaleArtRgba(nullptr, 1, 1, 1, 1).empty());
}

TEST(HeaderArt, PlacementStripsAndPixelSizes) {
    // The height 144.3 is rounded up to 145, and 145 * 8.888889 gives a width of 1289. The
    // painting is aligned to the right edge at 1280, so the surplus hangs out on the left: 1280 -
    // 1289 = -9.
    const mb::HeaderArtRect r = mb::PlaceHeaderArt(0, 1280, 144.3f, 8.888889f);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 145);
    EXPECT_EQ(r.right - r.left, 1289);
    EXPECT_EQ(r.left, -9);
    // Strips are 128 wide: ten of them cover 1280 of the 1289, and the eleventh takes the
    // remaining 9.
    const auto strips = mb::SplitHeaderArt(r);
    ASSERT_EQ(strips.size(), 11u);
    EXPECT_FLOAT_EQ(strips[0].u1, 128.0f / 1289.0f);
    EXPECT_FLOAT_EQ(strips[10].right - strips[10].left, 9);
    int w = 0, h = 0;
    mb::HeaderArtPixels(r, 1, w, h);
    EXPECT_EQ(w, 1289);
    EXPECT_EQ(h, 145);
    mb::HeaderArtPixels(r, 2, w, h);
    EXPECT_EQ(w, 2578);
    EXPECT_EQ(h, 290);
    // A scale below 1 counts as 1, so the pixel size does not drop under the size of the placed
    // rectangle.
    mb::HeaderArtPixels(r, 0.5f, w, h);
    EXPECT_EQ(w, 1289);
}

TEST(PageIcons, WhiteSilhouettesOfTheAskedSize) {
    for (int page = 0; page <= 8; ++page) {
        const std::vector<uint8_t> icon = mb::RenderPageIcon(static_cast<mb::PageId>(page), 21);
        ASSERT_EQ(icon.size(), 21u * 21 * 4) << page;
        bool drawn = false;
        for (size_t i = 0; i < icon.size(); i += 4) {
            EXPECT_EQ(icon[i], 255);
            drawn = drawn || icon[i + 3] > 0;
        }
        EXPECT_TRUE(drawn) << page;
        // Rendering the same page again must give identical bytes, so no state may carry over from
        // one call to the next.
        EXPECT_EQ(icon, mb::RenderPageIcon(static_cast<mb::PageId>(page), 21)) << page;
    }
    EXPECT_TRUE(mb::RenderPageIcon(static_cast<mb::PageId>(9), 21).empty());
    EXPECT_TRUE(mb::RenderSponsorHeart(0).empty());
    // The accepted sizes end at 1024: both 0 and 1025 give an empty result, not a clamped size.
    EXPECT_TRUE(mb::RenderSponsorHeart(1025).empty());
    EXPECT_EQ(mb::RenderSponsorHeart(1024).size(), 1024u * 1024 * 4);
}

TEST(PageIcons, ADrawingTwiceAsWideAsHighIsCentred) {
    const char svg[] =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 40'>"
        "<rect x='5' y='10' width='20' height='10' fill='#000'/></svg>";
    // The drawing is fitted by its own bounds, not by the view box: 20 x 10 grows until its longer
    // side fills 0.9 of 100, giving 90 x 45. That leaves 5 columns on each side and 27.5 rows
    // above and below. The length leaves out the string's closing zero.
    const std::vector<uint8_t> icon =
        mb::RasterizeIcon(reinterpret_cast<const unsigned char*>(svg), sizeof svg - 1, 0.9f, 100);
    ASSERT_EQ(icon.size(), 100u * 100 * 4);
    auto alpha = [&](int x, int y) { return icon[(size_t(y) * 100 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(50, 50), 255);
    EXPECT_EQ(alpha(50, 26), 0);  // rows above the drawing are empty
    EXPECT_EQ(alpha(50, 73), 0);  // and below it
    EXPECT_EQ(alpha(4, 50), 0);   // 5 pixels of margin either side
    EXPECT_EQ(alpha(6, 50), 255);
    const char invisible[] =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
        "<rect x='1' y='1' width='5' height='5' fill='none'/></svg>";
    // A shape with no fill paints nothing, so there are no bounds to fit and the result is empty
    // instead of a blank square.
    EXPECT_TRUE(mb::RasterizeIcon(reinterpret_cast<const unsigned char*>(invisible),
                                  sizeof invisible - 1, 0.9f, 32)
                    .empty());
}

}  // namespace
}  // namespace mbtest

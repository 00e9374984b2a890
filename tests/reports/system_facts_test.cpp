/*
 * Checks the texts that describe the player's machine, using small files written in place of the
 * system's own and a hand-made monitor list. Files that are missing or lack the wanted line must
 * still give a usable text, such as "Linux" or "Unknown".
 */
#include "reports/system_facts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/reports/temp_folder.h"

namespace mb {
namespace {

TEST(SystemFacts, OperatingSystem) {
    test::TempFolder temp;
    auto os = temp.path() / "os-release", vendor = temp.path() / "vendor",
         product = temp.path() / "product";
    struct Case {
        std::string os, vendor, product, text;
    };
    // Steam Deck needs the exact vendor Valve with product Jupiter or Galileo. Trailing spaces and
    // newlines are ignored, but a tab or a lower-case v is not. Double quotes around the name are
    // removed and single quotes stay.
    const Case cases[] = {
        {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n", "Valve  \n", "Jupiter\n",
         "Steam Deck: Debian GNU/Linux 12"},
        {"PRETTY_NAME='Arch'\n", "Valve", "Galileo", "Steam Deck: 'Arch'"},
        {"NAME=x\n", "Valve", "Other", "Linux"},
        {"PRETTY_NAME=SteamOS\n", "valve", "Jupiter", "Linux: SteamOS"},
        {"PRETTY_NAME=SteamOS\n", "Valve", "Jupiter\t", "Linux: SteamOS"},
    };
    for (const auto& c : cases) {
        test::WriteFile(os, c.os);
        test::WriteFile(vendor, c.vendor);
        test::WriteFile(product, c.product);
        EXPECT_EQ(OperatingSystemTextFrom(os, vendor, product), c.text) << c.os;
    }
    EXPECT_EQ(OperatingSystemTextFrom(temp.path() / "none", vendor, product), "Linux");
}

TEST(SystemFacts, ProcessorMemoryDisplays) {
    test::TempFolder temp;
    auto f = temp.path() / "f";
    // The first model name line decides even when it is blank; the later "Other" is not used.
    test::WriteFile(f, "processor\t: 0\nmodel name\t:  \nmodel name\t: Other\n");
    EXPECT_EQ(CpuTextFrom(f), "");
    test::WriteFile(f, "processor\t: 0\nmodel name\t: Ryzen 7\n");
    EXPECT_EQ(CpuTextFrom(f), "Ryzen 7");
    test::WriteFile(f, "Hardware: x\n");
    EXPECT_EQ(CpuTextFrom(f), "Unknown");
    // The unit counts as 1024 bytes: 16000000 / 1048576 is 15.26, shown as 15.3.
    test::WriteFile(f, "MemTotal:       16000000 kB\n");
    EXPECT_EQ(RamTextFrom(f), "15.3 GiB");
    EXPECT_EQ(RamTextFrom(temp.path() / "none"), "Unknown");
    mb_monitor_t a{}, b{};
    a.bounds = {0, 0, 1920, 1080};
    a.primary = 1;
    std::strcpy(a.name, "DP-1");
    // Bounds are left, top, right and bottom, so the width is 3200 - 1920 = 1280. The name stays
    // empty, and the text then has no name part.
    b.bounds = {1920, 0, 3200, 1024};
    std::vector<mb_monitor_t> list = {a, b};
    EXPECT_EQ(DisplayResolutionText(1, list), "1920 x 1080 (primary), DP-1");
    EXPECT_EQ(DisplayResolutionText(2, list), "1280 x 1024");
    // Settings count from 1; values outside the list fall back to the primary display.
    for (int setting : {0, -1, 3})
        EXPECT_EQ(DisplayResolutionText(setting, list), "1920 x 1080 (primary), DP-1");
    EXPECT_EQ(DisplayResolutionText(1, {}), "Unknown");
    EXPECT_EQ(DisplayScaleText(0), "Unknown");
    EXPECT_EQ(DisplayScaleText(1.0f), "100% (96 DPI)");
    // 96 DPI is 100%, so 1.25 gives 120.
    EXPECT_EQ(DisplayScaleText(1.25f), "125% (120 DPI)");
    EXPECT_EQ(DisplayScaleText(1.5f), "150% (144 DPI)");
    EXPECT_EQ(GatherSystemSummary("", 1, list, 1.0f).gpu, "Unknown");
}

}  // namespace
}  // namespace mb

/*
 * Runs the graphics card selection against a fake Vulkan library whose device list the tests set.
 * mb_gpu_list turns devices into entries with unique labels, mb_gpu_find and mb_gpu_resolve look a
 * label up, and mb_gpu_prepare steers the choice of card through environment variables. The
 * environment belongs to the whole process, so the fixture wipes these variables before and after
 * a test; a leftover one could pass for the user's own selection and stop mb_gpu_prepare.
 */
#include "present/gpu_select.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Vulkan packs a version as major << 22 | minor << 12, so this is 1.3.
constexpr uint32_t kApi = 1u << 22 | 3u << 12;
constexpr uint32_t kCpu = 4, kDiscrete = 2;

struct Card {
    const char* name;
    uint32_t vendor, device, driver, api, type;
};

const char* const kSteering[] = {"MESA_VK_DEVICE_SELECT",
                                 "MESA_VK_DEVICE_SELECT_FORCE_DEFAULT_DEVICE",
                                 "DRI_PRIME",
                                 "__NV_PRIME_RENDER_OFFLOAD",
                                 "__VK_LAYER_NV_optimus",
                                 "VK_LOADER_DEVICE_SELECT",
                                 "__GLX_VENDOR_LIBRARY_NAME"};

class GpuSelect : public ::testing::Test {
   protected:
    void* lib = nullptr;
    void (*set_devices)(const char* const*, const uint32_t*, uint32_t, int) = nullptr;
    int (*instances)() = nullptr;
    void SetUp() override {
        // Opening the same path again yields the library already loaded, so a device list set
        // through this handle is the one the code under test meets.
        lib = dlopen(FAKE_VULKAN_PATH, RTLD_NOW);
        ASSERT_NE(lib, nullptr) << dlerror();
        set_devices = reinterpret_cast<decltype(set_devices)>(dlsym(lib, "fake_vk_set_devices"));
        instances = reinterpret_cast<decltype(instances)>(dlsym(lib, "fake_vk_instances"));
        mb_gpu_set_loader(FAKE_VULKAN_PATH);
        for (const char* v : kSteering) unsetenv(v);
    }
    void TearDown() override {
        mb_gpu_set_loader(nullptr);
        for (const char* v : kSteering) unsetenv(v);
        // lib is null when the assertion in SetUp failed; TearDown still runs then.
        if (lib) dlclose(lib);
    }
    // Flattens the cards into the layout the fake takes: names in one array and five numbers per
    // card in the other. A fail of 1 makes instance creation fail.
    void cards(const std::vector<Card>& list, int fail = 0) {
        std::vector<const char*> names;
        std::vector<uint32_t> ids;
        for (const Card& c : list) {
            names.push_back(c.name);
            ids.insert(ids.end(), {c.vendor, c.device, c.driver, c.api, c.type});
        }
        set_devices(names.data(), ids.data(), uint32_t(list.size()), fail);
    }
    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        // Keeps a variable that is set to an empty text apart from one that is not set.
        return v ? v : "<unset>";
    }
};

// Entries keep the position of their device, so a CPU device or one with too low an API version
// stays in the list with empty text. Numbering runs over the trimmed names of the others: X, X (2)
// and X (3) sit at indexes 0, 2 and 4.
TEST_F(GpuSelect, LabelsAreUniqueAndCpuDevicesUnnamed) {
    cards({{"X  ", 0x1002, 1, 0, kApi, kDiscrete},
           {"llvmpipe", 0x10005, 0, 0, kApi, kCpu},
           {"X", 0x1002, 2, 0, kApi, kDiscrete},
           {"old", 0x1002, 3, 0, 1u << 12, kDiscrete},
           {"X", 0x1002, 4, 0, kApi, kDiscrete}});
    mb_gpu_entry_t e[16];
    ASSERT_EQ(mb_gpu_list(e, 16), 5);
    EXPECT_STREQ(e[0].label, "X");  // trailing spaces removed
    EXPECT_STREQ(e[1].label, "");
    EXPECT_STREQ(e[2].label, "X (2)");
    EXPECT_STREQ(e[3].name, "");
    EXPECT_STREQ(e[4].label, "X (3)");
    EXPECT_EQ(instances(), 0);  // every instance destroyed again
    EXPECT_EQ(mb_gpu_list(e, 2), 2);
    EXPECT_EQ(mb_gpu_resolve(e, 5, "X (3)"), 4);
    EXPECT_EQ(mb_gpu_resolve(e, 5, "gone"), 0);
    EXPECT_EQ(mb_gpu_resolve(e, 5, nullptr), 0);
    EXPECT_EQ(mb_gpu_find(e, 5, "gone"), -1);
    // Entries 1 and 3 have an empty label, but an empty search text must not match them.
    EXPECT_EQ(mb_gpu_find(e, 5, ""), -1);
    EXPECT_EQ(mb_gpu_find(e, 5, "X (2)"), 2);
}

TEST_F(GpuSelect, MoreThanSixteenDevicesShowTheFirstSixteen) {
    std::vector<Card> many(20, Card{"Same", 0x1002, 9, 0, kApi, kDiscrete});
    cards(many);
    mb_gpu_entry_t e[20];
    // The buffer has room for 20, so the limit of 16 comes from mb_gpu_list itself.
    EXPECT_EQ(mb_gpu_list(e, 20), 16);
    EXPECT_STREQ(e[15].label, "Same (16)");
}

TEST_F(GpuSelect, NoLoaderOrFailedInstanceGivesNothing) {
    mb_gpu_set_loader("/nonexistent/libvulkan.so.1");
    mb_gpu_entry_t e[4];
    EXPECT_EQ(mb_gpu_list(e, 4), 0);
    EXPECT_EQ(mb_gpu_memory_mb(""), 0u);
    mb_gpu_set_loader(FAKE_VULKAN_PATH);
    cards({{"A", 1, 2, 0, kApi, kDiscrete}}, 1);
    EXPECT_EQ(mb_gpu_list(e, 4), 0);
    // Filled beforehand to show that a failure empties it.
    char label[144] = "x";
    mb_gpu_prepare("A", label, sizeof label);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "<unset>");
}

TEST_F(GpuSelect, PrepareSteersOnlyCardsAfterTheFirst) {
    cards({{"Intel", 0x8086, 0x46a6, 0, kApi, 1}, {"NV", 0x10de, 0x2520, 0, kApi, kDiscrete}});
    char label[144];
    // Empty setting: nothing set, the first card's label reported.
    mb_gpu_prepare("", label, sizeof label);
    EXPECT_STREQ(label, "Intel");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "<unset>");
    // The first card chosen: left to the drivers' default.
    mb_gpu_prepare("Intel", label, sizeof label);
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "<unset>");
    testing::internal::CaptureStderr();
    mb_gpu_prepare("NV", label, sizeof label);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(label, "NV");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "10de:2520");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT_FORCE_DEFAULT_DEVICE"), "1");
    EXPECT_EQ(env("DRI_PRIME"), "10de:2520");
    EXPECT_EQ(env("__NV_PRIME_RENDER_OFFLOAD"), "1");
    EXPECT_EQ(env("__VK_LAYER_NV_optimus"), "NVIDIA_only");
    EXPECT_EQ(env("__GLX_VENDOR_LIBRARY_NAME"), "nvidia");
    EXPECT_EQ(log, "[gpu] graphics card \"NV\" selected through the Vulkan loader (10de:2520)\n");
    // A second call finds the selection in force and leaves it.
    mb_gpu_prepare("Intel", label, sizeof label);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "10de:2520");
}

TEST_F(GpuSelect, UserSelectionStandsAndEmptyCountsAsUnset) {
    // AMD is the first card with a label yet sits at index 1, and the index decides: it doesn't
    // count as the drivers' default, so it has to be steered.
    cards({{"", 0x1002, 1, 0, kApi, kCpu}, {"AMD", 0x1002, 0x73bf, 0, kApi, kDiscrete}});
    char label[144];
    setenv("DRI_PRIME", "1", 1);
    mb_gpu_prepare("AMD", label, sizeof label);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "<unset>");
    setenv("DRI_PRIME", "", 1);
    testing::internal::CaptureStderr();
    mb_gpu_prepare("AMD", label, sizeof label);  // index 1 behind an unnamed device
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "1002:73bf");
    EXPECT_EQ(env("__NV_PRIME_RENDER_OFFLOAD"), "<unset>");
}

TEST_F(GpuSelect, NothingIsSetOnceOtherThreadsRun) {
    cards({{"A", 0x1002, 1, 0, kApi, kDiscrete}, {"B", 0x1002, 2, 0, kApi, kDiscrete}});
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Keeps a second thread alive across mb_gpu_prepare, because changing the environment is not
    // thread-safe while others may read it. No fatal assertion may stand before the join: leaving
    // the test with a joinable thread would end the process.
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
    });
    char label[144];
    testing::internal::CaptureStderr();
    mb_gpu_prepare("B", label, sizeof label);
    std::string log = testing::internal::GetCapturedStderr();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    other.join();
    EXPECT_EQ(env("MESA_VK_DEVICE_SELECT"), "<unset>");
    EXPECT_NE(log.find("not selected: other threads already run"), std::string::npos);
}

TEST_F(GpuSelect, DriverVersionAndMemory) {
    // NVIDIA packs its driver version as 10, 8, 8 and 6 bits, while the usual Vulkan split is at
    // bits 22 and 12. The same v1 therefore reads 535.113.1 for vendor 10de and 535.452.64 for
    // another one, since 113 << 14 equals 452 << 12 and 1 << 6 is 64.
    uint32_t v1 = 535u << 22 | 113u << 14 | 1u << 6;
    uint32_t v2 = 23u << 22 | 2u << 12 | 1u;
    cards({{"NV", 0x10de, 1, v1, kApi, kDiscrete},
           {"Other", 0x1002, 2, v1, kApi, kDiscrete},
           {"Mesa", 0x8086, 3, v2, kApi, kDiscrete}});
    char out[32];
    mb_gpu_driver("NV", out, sizeof out);
    EXPECT_STREQ(out, "535.113.1");
    mb_gpu_driver("Other", out, sizeof out);
    EXPECT_STREQ(out, "535.452.64");
    mb_gpu_driver("Mesa", out, sizeof out);
    EXPECT_STREQ(out, "23.2.1");
    // The fake's second device has 513 and its first 512, which tells whose memory was read.
    EXPECT_EQ(mb_gpu_memory_mb("Other"), 513u);
    EXPECT_EQ(mb_gpu_memory_mb("gone"), 512u);  // the first offered card
}

}  // namespace

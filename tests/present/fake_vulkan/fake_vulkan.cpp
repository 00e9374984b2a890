// A stand-in Vulkan loader for the graphics-card tests: it reports the devices a test
// describes through fake_vk_set_devices, with the loader's entry points and layouts.
#include <cstdint>
#include <cstring>

namespace {

struct Device {
    char name[256];
    uint32_t vendor, device, driver, api;
    int32_t type;
    uint64_t local_heap, other_heap;
};

// A pointer into this table serves as the physical-device handle, so a later fake_vk_set_devices
// changes what handles already given out report.
Device g_devices[32];
uint32_t g_count;
int g_fail_create;
// Counts instances created and not yet destroyed. Its address doubles as the instance handle,
// which only has to be non-null.
int g_instances;

using VkResult = int32_t;
using Fn = void (*)();

// Follows the field order of the start of VkPhysicalDeviceProperties; the caller's larger
// structure has further fields that stay unwritten.
struct Props {
    uint32_t apiVersion, driverVersion, vendorID, deviceID;
    int32_t deviceType;
    char deviceName[256];
    uint8_t uuid[16];
};
struct MemType {
    uint32_t flags, heap;
};
struct MemHeap {
    uint64_t size;
    uint32_t flags;
};
// The array sizes 32 and 16 are Vulkan's fixed limits and decide the offsets: heapCount lies at
// byte 4 + 32 * 8 = 260 and the heaps start at 264.
struct MemProps {
    uint32_t typeCount;
    MemType types[32];
    uint32_t heapCount;
    MemHeap heaps[16];
};

VkResult create_instance(const void*, const void*, void** inst) {
    // -3 is VK_ERROR_INITIALIZATION_FAILED. The counter and the output handle stay untouched on
    // this path.
    if (g_fail_create) return -3;
    ++g_instances;
    *inst = &g_instances;
    return 0;
}
void destroy_instance(void*, const void*) {
    --g_instances;
}
// Expects an array with room for *count handles. With three devices and *count = 2 it writes two
// handles, leaves 2 in *count and returns 5.
VkResult enumerate(void*, uint32_t* count, void** devs) {
    uint32_t n = g_count < *count ? g_count : *count;
    for (uint32_t i = 0; i < n; ++i) devs[i] = &g_devices[i];
    // Has to be worked out before *count is overwritten with the number written.
    VkResult r = g_count > *count ? 5 : 0;  // VK_INCOMPLETE
    *count = n;
    return r;
}
void properties(void* dev, Props* p) {
    const Device* d = static_cast<const Device*>(dev);
    p->apiVersion = d->api;
    p->driverVersion = d->driver;
    p->vendorID = d->vendor;
    p->deviceID = d->device;
    p->deviceType = d->type;
    std::memcpy(p->deviceName, d->name, sizeof d->name);
}
// Fills the heaps only; the memory types are left as the caller had them. Flag 1 marks the heap as
// device-local.
void memory(void* dev, MemProps* m) {
    const Device* d = static_cast<const Device*>(dev);
    m->heapCount = 2;
    m->heaps[0] = {d->local_heap, 1};
    m->heaps[1] = {d->other_heap, 0};
}

}  // namespace

extern "C" {

// ids holds five numbers per device: vendor, device, driver, api and type, so device 2 starts at
// ids[10].
__attribute__((visibility("default"))) void fake_vk_set_devices(const char* const* names,
                                                                const uint32_t* ids, uint32_t count,
                                                                int fail_create) {
    g_count = count;
    g_fail_create = fail_create;
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        Device& d = g_devices[i];
        std::memset(&d, 0, sizeof d);
        // The cleared last byte is never copied over, so a long name is cut to 255 characters and
        // stays terminated.
        std::strncpy(d.name, names[i], sizeof d.name - 1);
        d.vendor = ids[i * 5 + 0];
        d.device = ids[i * 5 + 1];
        d.driver = ids[i * 5 + 2];
        d.api = ids[i * 5 + 3];
        d.type = int32_t(ids[i * 5 + 4]);
        // Local heaps differ by one MiB per device, 512 MiB for the first and 515 for the fourth,
        // so a test can tell whose memory was reported.
        d.local_heap = uint64_t(512 + i) << 20;
        d.other_heap = uint64_t(4096) << 20;
    }
}

__attribute__((visibility("default"))) int fake_vk_instances() {
    return g_instances;
}

// As in Vulkan, a null instance resolves only global functions, here just vkCreateInstance. Other
// names give null.
__attribute__((visibility("default"))) Fn vkGetInstanceProcAddr(void* inst, const char* name) {
    if (!inst) return std::strcmp(name, "vkCreateInstance") == 0 ? Fn(create_instance) : nullptr;
    if (!std::strcmp(name, "vkEnumeratePhysicalDevices")) return Fn(enumerate);
    if (!std::strcmp(name, "vkGetPhysicalDeviceProperties")) return Fn(properties);
    if (!std::strcmp(name, "vkGetPhysicalDeviceMemoryProperties")) return Fn(memory);
    if (!std::strcmp(name, "vkDestroyInstance")) return Fn(destroy_instance);
    return nullptr;
}
}

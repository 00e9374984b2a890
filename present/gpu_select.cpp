/*
 * Asks the Vulkan loader which graphics cards exist and points the drivers at one of them through
 * environment variables. Each query goes through enumerate, which opens the loader, fills one
 * record per device and closes it again, so no Vulkan state survives a call. build_entries turns
 * the records into labelled entries, and find_device resolves a label to a record for
 * mb_gpu_prepare, mb_gpu_driver and mb_gpu_memory_mb. mb_gpu_prepare has to run before other
 * threads start, because it writes the environment. The loader path and the last resolved label
 * are plain globals without a lock.
 */
#include "present/gpu_select.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The few Vulkan declarations the enumeration needs; the loader is opened at run time.
using VkResult = int32_t;
using VkInstance = struct VkInstance_T*;
using VkPhysicalDevice = struct VkPhysicalDevice_T*;
using PFN_vkVoidFunction = void (*)();
using PFN_vkGetInstanceProcAddr = PFN_vkVoidFunction (*)(VkInstance, const char*);

// The loader reads these structs straight from memory, so field order, widths and padding must
// stay as Vulkan defines them.
struct VkApplicationInfo {
    int32_t sType;  // 0
    const void* pNext;
    const char* pApplicationName;
    uint32_t applicationVersion;
    const char* pEngineName;
    uint32_t engineVersion;
    uint32_t apiVersion;
};
struct VkInstanceCreateInfo {
    int32_t sType;  // 1
    const void* pNext;
    uint32_t flags;
    const VkApplicationInfo* pApplicationInfo;
    uint32_t enabledLayerCount;
    const char* const* ppEnabledLayerNames;
    uint32_t enabledExtensionCount;
    const char* const* ppEnabledExtensionNames;
};

// VkPhysicalDeviceProperties up to the name; the rest (limits, sparse properties) is
// read into spare room.
struct VkPhysicalDeviceProperties {
    uint32_t apiVersion;
    uint32_t driverVersion;
    uint32_t vendorID;
    uint32_t deviceID;
    int32_t deviceType;
    char deviceName[256];
    uint8_t pipelineCacheUUID[16];
    uint8_t rest[1024];
};
struct VkMemoryType {
    uint32_t propertyFlags;
    uint32_t heapIndex;
};
struct VkMemoryHeap {
    uint64_t size;
    uint32_t flags;
};
// The driver fills the whole struct, so the array lengths 32 and 16 are part of the binary layout
// and not limits to tune.
struct VkPhysicalDeviceMemoryProperties {
    uint32_t memoryTypeCount;
    VkMemoryType memoryTypes[32];
    uint32_t memoryHeapCount;
    VkMemoryHeap memoryHeaps[16];
};

using PFN_vkCreateInstance = VkResult (*)(const VkInstanceCreateInfo*, const void*, VkInstance*);
using PFN_vkEnumeratePhysicalDevices = VkResult (*)(VkInstance, uint32_t*, VkPhysicalDevice*);
using PFN_vkGetPhysicalDeviceProperties = void (*)(VkPhysicalDevice, VkPhysicalDeviceProperties*);
using PFN_vkGetPhysicalDeviceMemoryProperties = void (*)(VkPhysicalDevice,
                                                         VkPhysicalDeviceMemoryProperties*);
using PFN_vkDestroyInstance = void (*)(VkInstance, const void*);

// Bounds the stack arrays here; devices past the sixteenth are not seen.
constexpr int kMaxDevices = 16;
constexpr int32_t kDeviceTypeCpu = 4;
// Vulkan keeps the major version from bit 22 up, so this is version 1.0. It is both the version
// requested and the lowest one a device must report to get a name.
constexpr uint32_t kApi10 = 1u << 22;

std::string s_loader = "libvulkan.so.1";
char s_selected[144];

// Fills records[0] onwards in the loader's device order and returns how many were written. Each
// failure, from a missing library to a missing entry point, gives 0, which callers see as having
// no cards.
int enumerate(mb_gpu_info_t* records, int max) {
    void* lib = dlopen(s_loader.c_str(), RTLD_NOW);
    if (!lib) return 0;
    auto gipa = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(lib, "vkGetInstanceProcAddr"));
    // With a null instance only global commands such as vkCreateInstance can be looked up; the
    // others need the instance made below.
    auto create =
        gipa ? reinterpret_cast<PFN_vkCreateInstance>(gipa(nullptr, "vkCreateInstance")) : nullptr;
    if (!create) {
        dlclose(lib);
        return 0;
    }
    VkApplicationInfo app{0, nullptr, "Mirebrook Ravudiduze", 0, nullptr, 0, kApi10};
    VkInstanceCreateInfo info{1, nullptr, 0, &app, 0, nullptr, 0, nullptr};
    VkInstance inst = nullptr;
    if (create(&info, nullptr, &inst) != 0) {
        dlclose(lib);
        return 0;
    }
    auto enumdev =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(gipa(inst, "vkEnumeratePhysicalDevices"));
    auto props = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        gipa(inst, "vkGetPhysicalDeviceProperties"));
    auto memprops = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
        gipa(inst, "vkGetPhysicalDeviceMemoryProperties"));
    auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(gipa(inst, "vkDestroyInstance"));
    if (!enumdev || !props || !memprops) {
        if (destroy) destroy(inst, nullptr);
        dlclose(lib);
        return 0;
    }
    VkPhysicalDevice devs[kMaxDevices];
    uint32_t n = kMaxDevices;
    VkResult r = enumdev(inst, &n, devs);
    int filled = 0;
    // Negative results are errors. A positive one such as VK_INCOMPLETE still leaves valid handles
    // in devs, so it is accepted.
    if (r >= 0 && n > 0 && max > 0) {
        for (uint32_t i = 0; i < n && i < uint32_t(kMaxDevices) && int(i) < max; ++i) {
            mb_gpu_info_t& rec = records[i];
            std::memset(&rec, 0, sizeof rec);
            VkPhysicalDeviceProperties p;
            std::memset(&p, 0, sizeof p);
            VkPhysicalDeviceMemoryProperties m;
            std::memset(&m, 0, sizeof m);
            props(devs[i], &p);
            memprops(devs[i], &m);
            rec.vendor_id = p.vendorID;
            rec.device_id = p.deviceID;
            rec.driver_version = p.driverVersion;
            rec.api_version = p.apiVersion;
            rec.is_cpu = p.deviceType == kDeviceTypeCpu ? 1 : 0;
            // Bit 0 of the heap flags marks device-local memory; several such heaps are added up.
            for (uint32_t h = 0; h < m.memoryHeapCount && h < 16; ++h)
                if (m.memoryHeaps[h].flags & 1) rec.device_local_bytes += m.memoryHeaps[h].size;
            // Software devices and those below 1.0 keep an empty name. They hold their place, so
            // indexes still match the loader's order, but they get no label and cannot be chosen.
            if (!rec.is_cpu && rec.api_version >= kApi10) {
                std::snprintf(rec.name, sizeof rec.name, "%.127s", p.deviceName);
                size_t len = std::strlen(rec.name);
                while (len > 0 && rec.name[len - 1] == ' ') rec.name[--len] = 0;
            }
            ++filled;
        }
    }
    // The instance goes before the library, since destroy points into code that dlclose may unmap.
    if (destroy) destroy(inst, nullptr);
    dlclose(lib);
    return filled;
}

void copy_cut(char* dst, size_t size, const char* src);

int build_entries(mb_gpu_info_t* infos, mb_gpu_entry_t* entries, int max) {
    int n = enumerate(infos, max);
    for (int i = 0; i < n; ++i) copy_cut(entries[i].name, sizeof entries[i].name, infos[i].name);
    mb_gpu_assign_labels(entries, n);
    return n;
}

// Returns the card's index in loader order, or -1 with info_out untouched. An unknown or empty
// label falls back to the first labelled card, so label_out may differ from label.
int find_device(const char* label, mb_gpu_info_t* info_out, char* label_out, int size) {
    mb_gpu_info_t infos[kMaxDevices];
    mb_gpu_entry_t entries[kMaxDevices];
    int n = build_entries(infos, entries, kMaxDevices);
    int i = mb_gpu_resolve(entries, n, label);
    if (i < 0) return -1;
    *info_out = infos[i];
    if (label_out && size > 0) copy_cut(label_out, size_t(size), entries[i].label);
    return i;
}

// Copies a text into a buffer, cut to size - 1 characters.
void copy_cut(char* dst, size_t size, const char* src) {
    // size must be at least 1, because size - 1 would wrap at zero. With size 4, "abcdef" becomes
    // "abc".
    size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool set_by_user(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

void mb_gpu_set_loader(const char* path) {
    s_loader = path ? path : "libvulkan.so.1";
}

const char* mb_gpu_selected_label() {
    return s_selected;
}

int mb_process_threads() {
    // Each thread has one numbered directory here; skipping names that start with a dot leaves out
    // "." and "..".
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    int n = 0;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

// Numbers repeated names by counting equal ones before them: "A", "B", "A" become "A", "B", "A
// (2)". Nameless entries get an empty label, which the lookups below skip.
void mb_gpu_assign_labels(mb_gpu_entry_t* e, int count) {
    for (int i = 0; i < count; ++i) {
        e[i].label[0] = 0;
        if (!e[i].name[0]) continue;
        int k = 1;
        for (int j = 0; j < i; ++j)
            if (std::strcmp(e[j].name, e[i].name) == 0) ++k;
        if (k == 1)
            std::snprintf(e[i].label, sizeof e[i].label, "%s", e[i].name);
        else
            std::snprintf(e[i].label, sizeof e[i].label, "%s (%d)", e[i].name, k);
    }
}

// Prefers an exact label match, then the first labelled entry, and gives -1 only when no entry has
// a label.
int mb_gpu_resolve(const mb_gpu_entry_t* e, int count, const char* label) {
    if (label && *label && count > 0)
        for (int i = 0; i < count; ++i)
            if (e[i].label[0] && std::strcmp(e[i].label, label) == 0) return i;
    for (int i = 0; i < count; ++i)
        if (e[i].label[0]) return i;
    return -1;
}

// Same match as mb_gpu_resolve but without the fallback, so a caller can tell that a label no
// longer names a card.
int mb_gpu_find(const mb_gpu_entry_t* e, int count, const char* text) {
    if (!text || !*text || count <= 0) return -1;
    for (int i = 0; i < count; ++i)
        if (e[i].label[0] && std::strcmp(e[i].label, text) == 0) return i;
    return -1;
}

int mb_gpu_list(mb_gpu_entry_t* entries, int capacity) {
    int limit = capacity < kMaxDevices ? capacity : kMaxDevices;
    mb_gpu_info_t infos[kMaxDevices];
    return build_entries(infos, entries, limit);
}

void mb_gpu_prepare(const char* label, char* label_out, int size) {
    if (label_out && size > 0) label_out[0] = 0;
    s_selected[0] = 0;
    // A choice already in the environment wins and leaves the selected label empty. Variables set
    // by an earlier call count too, so a repeated call stops here.
    for (const char* v : {"MESA_VK_DEVICE_SELECT", "DRI_PRIME", "__NV_PRIME_RENDER_OFFLOAD",
                          "VK_LOADER_DEVICE_SELECT"})
        if (set_by_user(v)) return;
    mb_gpu_info_t info;
    char resolved[144] = "";
    int i = find_device(label, &info, resolved, sizeof resolved);
    if (i >= 0) {
        std::snprintf(s_selected, sizeof s_selected, "%s", resolved);
        if (label_out && size > 0) std::snprintf(label_out, size_t(size), "%s", resolved);
    }
    // Index 0 is the loader's first device, so nothing is steered for it. An empty label still
    // reports the resolved card above but sets no variables.
    if (!label || !*label || i <= 0) return;
    // setenv is not safe while other threads may read the environment.
    if (mb_process_threads() != 1) {
        std::fprintf(stderr, "[gpu] graphics card \"%s\" not selected: other threads already run\n",
                     resolved);
        return;
    }
    char ids[32];
    // Vendor and device as hex, for example 0x10de and 0x2684 give "10de:2684".
    std::snprintf(ids, sizeof ids, "%04x:%04x", info.vendor_id, info.device_id);
    setenv("MESA_VK_DEVICE_SELECT", ids, 1);
    setenv("MESA_VK_DEVICE_SELECT_FORCE_DEFAULT_DEVICE", "1", 1);
    // The presenter draws with OpenGL: Mesa's OpenGL drivers take the card from DRI_PRIME.
    setenv("DRI_PRIME", ids, 1);
    if (info.vendor_id == 0x10de) {
        setenv("__NV_PRIME_RENDER_OFFLOAD", "1", 1);
        setenv("__VK_LAYER_NV_optimus", "NVIDIA_only", 1);
        setenv("__GLX_VENDOR_LIBRARY_NAME", "nvidia", 1);
    }
    std::fprintf(stderr, "[gpu] graphics card \"%s\" selected through the Vulkan loader (%s)\n",
                 label_out ? label_out : label, ids);
}

void mb_gpu_driver(const char* label, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    mb_gpu_info_t info;
    if (find_device(label, &info, nullptr, 0) < 0) return;
    // The packing depends on the vendor. For 0x10de the fields are 10, 8 and 8 bits wide, so
    // 2246066368 reads 535.129.3; otherwise the usual Vulkan 10, 10 and 12 bits apply, so 96473092
    // reads 23.1.4.
    uint32_t v = info.driver_version;
    if (info.vendor_id == 0x10de)
        std::snprintf(out, size_t(size), "%u.%u.%u", v >> 22, (v >> 14) & 0xff, (v >> 6) & 0xff);
    else
        std::snprintf(out, size_t(size), "%u.%u.%u", v >> 22, (v >> 12) & 0x3ff, v & 0xfff);
}

uint64_t mb_gpu_memory_mb(const char* label) {
    mb_gpu_info_t info;
    if (find_device(label, &info, nullptr, 0) < 0) return 0;
    // Bytes to units of 1048576, rounded down: 8589934592 gives 8192.
    return info.device_local_bytes >> 20;
}

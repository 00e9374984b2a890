/*
 * Reserves the guest's 32-bit address range as inaccessible host memory and opens three windows in
 * it, each placed at its guest address above g_mem_base. Video memory is a separate zeroed heap
 * block, allocated once and freed on its own.
 */
#include "runtime/guest_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu_state.h"

u8* vga_mem = nullptr;

namespace {
constexpr u64 kAddressSpace = 1ull << 32;

bool open_window(u8* base, u32 start, u32 size, std::string& error) {
    if (mprotect(base + start, size, PROT_READ | PROT_WRITE) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

bool dos32_reserve_memory(std::string& error) {
    // PROT_NONE makes an access outside the windows fault instead of reading stray data.
    void* p = mmap(nullptr, kAddressSpace, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        error = std::strerror(errno);
        return false;
    }
    u8* base = static_cast<u8*>(p);
    // The chain stops at the first failing window, so error keeps that window's text.
    if (!open_window(base, 0, kLowWindowSize, error) ||
        !open_window(base, kFrameBufferBase, kFrameBufferSize, error) ||
        !open_window(base, kHostVectorArea, kHostVectorAreaSize, error)) {
        munmap(p, kAddressSpace);
        return false;
    }
    g_mem_base = base;
    return true;
}

void dos32_release_memory() {
    if (g_mem_base) munmap(g_mem_base, kAddressSpace);
    g_mem_base = nullptr;
}

void dos32_alloc_vga() {
    if (!vga_mem) vga_mem = static_cast<u8*>(std::calloc(1, kVgaMemorySize));
}

void dos32_free_vga() {
    std::free(vga_mem);
    vga_mem = nullptr;
}

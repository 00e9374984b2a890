// The reservation of the guest's 4 GiB address space with its three usable windows.
#pragma once
#include <string>

#include "runtime/types.h"

constexpr u32 kLowWindowSize = 0x10000000;     // 256 MiB from guest address 0
constexpr u32 kFrameBufferBase = 0xE0000000;   // VESA linear frame buffer window
constexpr u32 kFrameBufferSize = 0x400000;     // 4 MiB
constexpr u32 kHostVectorArea = 0xFFF00000;    // host vector area
constexpr u32 kHostVectorAreaSize = 0x10000;   // 64 KiB
constexpr u32 kVgaMemorySize = 0x400000;       // 4 MiB of video memory

// Reserves the address space and opens the windows; sets g_mem_base. On failure returns false
// and puts the host's error text in error.
bool dos32_reserve_memory(std::string& error);
// Releases the whole reservation; g_mem_base becomes null.
void dos32_release_memory();

// The emulated adapter's video memory, allocated by the run call.
extern u8* vga_mem;
void dos32_alloc_vga();
void dos32_free_vga();

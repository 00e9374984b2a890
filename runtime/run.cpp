/*
 * Builds a guest in memory, calls its entry point as a native function and turns its end into an
 * exit code. The first call captures the registered runtime state before it builds anything; later
 * calls restore that capture and reserve guest memory again, so runs can follow one another in one
 * process. Both kinds then share one path: image, descriptors, environment, PSP, BIOS bytes,
 * registers, entry. The guest ends by returning or by a GuestExit that unwinds to the catch here.
 */
#include "runtime/run.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/cpu_state.h"
#include "runtime/dos_files.h"
#include "runtime/fault.h"
#include "runtime/flags.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/mouse.h"
#include "runtime/ports.h"
#include "runtime/snapshot.h"

int exit_code = 0;
const void* run_frame = nullptr;

namespace {
// Points at the caller's object, not at a copy, and stays set after the run, so the description
// must outlive later uses of dos32_config().
const Dos32Config* config_ptr = nullptr;
dos32::RuntimeSnapshot power_on;
bool watch_faults = false;

constexpr u32 kEnvSelector = 0x002C;
constexpr u32 kPspSelector = 0x0024;

void set_descriptor(u32 selector, u32 base, u32 limit) {
    descriptor& d = descriptor_of(selector);
    d.base = base;
    d.limit = limit;
    d.present = 1;
}

// The count byte covers the leading blank but not the closing carriage return: the tail "-x"
// becomes 03h, a blank, "-x", 0Dh.
void write_tail(u32 at, const char* tail, std::size_t n) {
    wr8(at, static_cast<u8>(n + 1));
    wr8(at + 1, ' ');
    std::memcpy(dos32_mem(at + 2), tail, n);
    wr8(at + 2 + static_cast<u32>(n), 0x0D);
}

// Step 2 of a later run: everything back to the power-on state, under both locks.
void restore_power_on() {
    // The mutexes are recursive, so this can lock again what dos32_run already holds, in the same
    // order, input before video.
    std::lock_guard<std::recursive_mutex> in(input_lock());
    std::lock_guard<std::recursive_mutex> vid(video_lock());
    power_on.restore();
    dos32_files_close_guest_handles();
    dos32_release_memory();
    dos32_free_vga();
    g_if = 1;
    in_irq = 0;
    dos32_input_reset();
    dos32_ports_reset_counters();
    exit_code = 0;
}
}  // namespace

const Dos32Config* dos32_config() { return config_ptr; }

void dos32_terminate(int code) {
    exit_code = code;
    throw dos32::GuestExit{code};
}

int dos32_run(const Dos32Config& config) {
    // Only the address matters: state saves and loads measure native stack depth from it, so it
    // has to be a local of this call.
    int frame_marker = 0;
    run_frame = &frame_marker;
    config_ptr = &config;
    recomp_select_dispatch(config.dispatch, config.dispatch_count);
    recomp_select_modules(config.modules, config.module_count);
    g_cs_base = 0;

    const bool first_run = power_on.empty();
    if (!first_run) {
        // The presenter may read the screen at any moment: it must never see the guest memory
        // half released, so the whole re-reservation below happens under the video lock too.
        std::lock_guard<std::recursive_mutex> in(input_lock());
        std::lock_guard<std::recursive_mutex> vid(video_lock());
        restore_power_on();
        std::string error;
        if (!dos32_reserve_memory(error)) {
            std::fprintf(stderr, "dos32: cannot reserve guest memory (%s)\n", error.c_str());
            return 255;
        }
        dos32_alloc_vga();
    } else {
        input_lock();
        video_lock();
        // Captured ahead of the set-up below, because later runs copy these bytes back as their
        // starting state.
        power_on.capture();
        std::string error;
        if (!dos32_reserve_memory(error)) {
            std::fprintf(stderr, "dos32: cannot reserve guest memory (%s)\n", error.c_str());
            return 255;
        }
        dos32_alloc_vga();
    }

    if (config.image && config.image_size)
        std::memcpy(dos32_mem(config.image_base), config.image, config.image_size);

    set_descriptor(kPspSelector, 0x100, 0xFF);
    set_descriptor(kEnvSelector, 0, 0x7F);
    set_descriptor(0x0040, 0x400, 0xFFFF);
    set_descriptor(kFlatCodeSelector, 0, 0xFFFFFFFF);
    set_descriptor(kFlatDataSelector, 0, 0xFFFFFFFF);
    // Vectors lie 16 bytes apart, so the address tells the number: vector 21h is at
    // kHostVectorBase + 210h.
    for (u32 n = 0; n < 256; ++n) pmvec[n] = {kFlatCodeSelector, kHostVectorBase + 16 * n};

    // The three strings take 44 bytes, 00h to 2Bh. The zero at 2Ch ends the list, the word 1 at
    // 2Dh announces one more string, and the program path starts at 2Fh.
    static const char env[] = "PATH=C:\\\0DOS4G=QUIET\0COMSPEC=C:\\COMMAND.COM\0";
    std::memcpy(dos32_mem(0), env, sizeof env - 1);
    wr8(0x2C, 0);
    wr16(0x2D, 1);
    const char* program = config.program ? config.program : "";
    const std::size_t plen = std::strlen(program);
    // 80 characters and their zero fill 2Fh to 7Fh exactly, and 7Fh is the limit of the
    // environment descriptor.
    if (plen > 80) {
        std::fprintf(stderr, "dos32: environment longer than 128 bytes\n");
        return 255;
    }
    std::memcpy(dos32_mem(0x2F), program, plen + 1);

    // The PSP at 100h begins with CD 20, the INT 20h instruction; the word at its offset 2Ch names
    // the environment selector.
    wr8(0x100, 0xCD);
    wr8(0x101, 0x20);
    wr16(0x12C, kEnvSelector);
    const char* tail = config.tail ? config.tail : "";
    const std::size_t tlen = std::min<std::size_t>(std::strlen(tail), 126);
    write_tail(0x180, tail, tlen);
    write_tail(0x080, tail, tlen);
    // BIOS data area: video mode 3 at 449h and the colour CRTC's port base at 463h.
    wr8(0x449, 3);
    wr16(0x463, 0x03D4);

    dos32_files_start(config.start_dir);
    mouse_reset_range();
    dos32_clock_start(first_run);
    recomp_yield_hook = yield_hook;

    g_seg_cs = kFlatCodeSelector;
    g_seg_ss = g_seg_ds = kFlatDataSelector;
    g_ds_base = 0;
    g_seg_es = kPspSelector;
    g_es_base = 0x100;
    g_seg_fs = g_seg_gs = 0;
    g_fs_base = g_gs_base = sel[0].base;
    g_flag_k = kFlagStored, g_flag_a = 0x202, g_flag_b = 0, g_flag_cf = 0;
    // The stack starts with a return address on top, as if the entry point had been called.
    g_esp = config.stack_top - 4;
    wr32(g_esp, kReturnMarker);

    // watch_faults stays true between runs, so the handlers are installed once per process.
    if (!watch_faults) {
        watch_faults = true;
        dos32_install_fault_handlers();
        if (std::getenv("DOS32_BREAK")) std::fprintf(stderr, "dos32: DOS32_BREAK is Windows only\n");
    }

    recomp_fn entry = recomp_table_search(config.dispatch ? config.dispatch : recomp_dispatch_table,
                                          config.dispatch ? config.dispatch_count
                                                          : recomp_dispatch_count,
                                          config.entry);
    if (!entry) {
        std::fprintf(stderr, "dos32: entry 0x%08X not lifted\n", config.entry);
        return 255;
    }

    // A plain return leaves exit_code as it stands; a GuestExit replaces it with the code it
    // carries.
    try {
        entry();
        std::fprintf(stderr, "dos32: program returned from its entry point\n");
    } catch (const dos32::GuestExit& e) {
        exit_code = e.code;
    }

    if (config.trace) dos32_ports_trace_counts();
    std::fflush(stdout);
    return exit_code;
}

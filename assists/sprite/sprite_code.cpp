/*
 * Replaces the sprite drawer's machine-code templates with one-byte host codes and interprets the
 * routines built from them. The image is patched first; later, an indirect call to an address past
 * the image that holds such a code resolves to sprite_call, which copies the guest registers in,
 * runs the interpreter and copies the results back. Memory accesses are checked against the guest
 * size and the run is limited in steps, so a damaged routine ends with a fault code and the
 * address where it stopped. An optional tracer sees each store.
 */
#include "assists/sprite/sprite_code.h"

#include <cstdio>
#include <cstring>

#include "assists/hooks/gfx_hooks.h"
#include "assists/hooks/host_calls.h"
#include "runtime/cpu_state.h"

namespace {

// Only the first length bytes of both arrays count. The replacement has the template's length, so
// operands that follow it stay at the same offsets.
struct Patch {
    u32 address;
    u8 expected[14];
    u8 replacement[14];
    u32 length;
};

// The instruction templates of the sprite drawer and the host codes that replace them.
const Patch k_patches[11] = {
    {0x418500, {0x8A, 0x9E}, {0xA1, 0x00}, 2},  // mov bl, [esi+disp32]
    {0x418508, {0x8A, 0x5E}, {0xA2, 0x00}, 2},  // mov bl, [esi+disp8]
    {0x418514, {0x8A, 0x03}, {0xA3, 0x00}, 2},  // mov al, [ebx]
    {0x41851C, {0x88, 0xC4}, {0xA4, 0x00}, 2},  // mov ah, al
    {0x418524,  // and eax, 0xFF; mov ah, al; mov edx, eax; shl eax, 16; or eax, edx
     {0x25, 0xFF, 0x00, 0x00, 0x00, 0x88, 0xC4, 0x89, 0xC2, 0xC1, 0xE0, 0x10, 0x09, 0xD0},
     {0xA5},
     14},
    {0x418538, {0x88, 0x87}, {0xA6, 0x00}, 2},                          // mov [edi+disp32], al
    {0x418540, {0x66, 0x89, 0x87, 0x00}, {0xA7, 0x00, 0x00, 0x00}, 4},  // mov [edi+disp32], ax
    {0x418548, {0x89, 0x87}, {0xA8, 0x00}, 2},                          // mov [edi+disp32], eax
    {0x418550, {0x88, 0x47}, {0xA9, 0x00}, 2},                          // mov [edi+disp8], al
    {0x418568, {0xC3}, {0xAC}, 1},                                      // ret
    {0x4E48F0, {0x80, 0xE3}, {0xAD, 0x00}, 2},                          // and bl, imm8
};

// The most codes one run may execute before it is given up as endless.
constexpr u32 kStepBudget = 0x400000;

u32 g_image_end = 0x6A5D30;
u32 g_guest_size = 0x10000000;
mb_sprite_trace_fn g_trace = nullptr;
bool g_reported = false;
void (*g_log)(const char*) = nullptr;

// Calling functions already named in the log.
constexpr int kMaxNoted = 16;
// Callers are remembered so that each is logged once; when all 16 places are taken, further
// callers go unlogged.
u32 g_noted[kMaxNoted];
int g_noted_count = 0;

void note_unfollowed_run(u32 caller, u32 dest) {
    if (g_noted_count >= kMaxNoted) return;
    for (int i = 0; i < g_noted_count; ++i)
        if (g_noted[i] == caller) return;
    g_noted[g_noted_count++] = caller;
    char line[160];
    std::snprintf(line, sizeof line,
                  "gfx: generated sprite code run by 0x%08X outside the traced blit, destination "
                  "0x%08X",
                  caller, dest);
    if (g_log)
        g_log(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

inline i32 d32_at(const u8* memory, u32 at) {
    i32 v;
    // Displacements sit at arbitrary offsets in the code, so they are copied out instead of read
    // through a possibly misaligned pointer.
    std::memcpy(&v, memory + at, 4);
    return v;
}

// The host call that runs generated code at EDX.
void sprite_call() {
    if (!gfx_inside_draw_sprite()) note_unfollowed_run(g_cur_func, g_edx);
    mb_sprite_regs regs{g_eax, g_ebx, g_edx, g_esi, g_edi};
    u32 stop = 0;
    const int result = mb_sprite_execute(g_mem_base, g_guest_size, g_edx, &regs, &stop);
    // Only the first fault is printed; later ones are silent, since a broken sprite could fail on
    // every draw.
    if (result != kSpriteDone && !g_reported) {
        g_reported = true;
        std::fprintf(stderr, "mirebrook: sprite code fault %d at 0x%08X (called from 0x%08X)\n",
                     result, stop, g_cur_func);
    }
    // ESI and EDI are not copied back because the interpreter only reads them.
    g_eax = regs.eax;
    g_ebx = regs.ebx;
    g_edx = regs.edx;
    // Pops the return address, as the routine's own RET would have done.
    g_esp += 4;
}

// Hands the resolver and its range set-up to the host-call table.
struct Connect {
    // Runs during static initialisation. The two pointers start as constant nulls, which are set
    // before any constructor runs, so the order of the source files doesn't matter.
    Connect() {
        mb_sprite_resolver = mb_sprite_resolve;
        mb_sprite_configurer = mb_sprite_configure;
    }
} g_connect;

}  // namespace

int mb_sprite_patch_image(u8* image, u32 image_base, u32 image_size) {
    // All templates are checked before any is written, so a mismatch leaves the image untouched.
    // An image that is already patched also fails here, as its bytes no longer match.
    for (const Patch& p : k_patches) {
        if (p.address < image_base) return -1;
        const u32 at = p.address - image_base;
        // Testing the offset first keeps the subtraction from wrapping below zero.
        if (at > image_size || image_size - at < p.length) return -1;
        if (std::memcmp(image + at, p.expected, p.length) != 0) return -1;
    }
    for (const Patch& p : k_patches)
        std::memcpy(image + (p.address - image_base), p.replacement, p.length);
    return 0;
}

void mb_sprite_configure(u32 image_end, u32 guest_size) {
    g_image_end = image_end;
    g_guest_size = guest_size;
}

int mb_sprite_is_code(const u8* memory, u32 length, u32 position) {
    return position < length && memory[position] >= 0xA1 && memory[position] <= 0xAD ? 1 : 0;
}

recomp_fn mb_sprite_resolve(u32 address) {
    // Addresses below the image's end belong to the program itself and are never taken for
    // generated code, even if their first byte looks like a code.
    if (address < g_image_end) return nullptr;
    return mb_sprite_is_code(g_mem_base, g_guest_size, address) ? sprite_call : nullptr;
}

void mb_sprite_set_trace(mb_sprite_trace_fn callback) {
    g_trace = callback;
}

void mb_sprite_set_log(void (*log)(const char*)) {
    g_log = log;
}

int mb_sprite_execute(u8* memory, u32 length, u32 start, mb_sprite_regs* regs, u32* stop) {
    // The registers live in locals while the routine runs: stores into memory cannot alias them.
    u32 eax = regs->eax, ebx = regs->ebx, edx = regs->edx;
    const u32 esi = regs->esi, edi = regs->edi;
    const mb_sprite_trace_fn tracer = g_trace;
    u32 off = start;
    u32 src = 0;
    u32 budget = kStepBudget;
    int result = kSpriteDone;
    // src keeps the address of the last load, so a store reports where its pixel came from even
    // after remapping or widening.
    auto traced = [&](u32 dst, u32 count) {
        if (tracer) tracer(src, static_cast<u8>(ebx), static_cast<u8>(eax), dst, count);
    };
    for (;;) {
        // Seven bytes is the most that a code reads, namely the two-byte store with its
        // displacement at offset 3. A return code within the last six bytes is refused too: with a
        // length of 100, offset 94 leaves only 6.
        if (off > length || length - off < 7) {
            result = kSpriteOutOfRange;
            break;
        }
        u32 size;
        const u8 code = memory[off];
        // A normal end leaves *stop unwritten, so callers set it beforehand if they print it.
        if (code == kSpriteReturn) {
            regs->eax = eax;
            regs->ebx = ebx;
            regs->edx = edx;
            return kSpriteDone;
        }
        switch (code) {
            case kSpriteLoadLong:
                // The displacement is signed and the sum wraps at 32 bits, so a negative one
                // reaches below ESI; the bounds check follows the wrap.
                src = esi + static_cast<u32>(d32_at(memory, off + 2));
                if (src >= length) goto out_of_range;
                ebx = (ebx & ~0xFFu) | memory[src];
                size = 6;
                break;
            case kSpriteLoadShort:
                src = esi + static_cast<u32>(static_cast<i32>(static_cast<i8>(memory[off + 2])));
                if (src >= length) goto out_of_range;
                ebx = (ebx & ~0xFFu) | memory[src];
                size = 3;
                break;
            case kSpriteRemap:
                // EBX is a whole address: its upper 24 bits pick a 256-byte table and the loaded
                // pixel is the index. With 0x00123400 in EBX, pixel 0x5A reads 0x0012345A.
                if (ebx >= length) goto out_of_range;
                eax = (eax & ~0xFFu) | memory[ebx];
                size = 2;
                break;
            case kSpriteWiden2:
                eax = (eax & ~0xFF00u) | ((eax & 0xFFu) << 8);
                size = 2;
                break;
            case kSpriteWiden4:
                // Multiplying copies the low byte into all four: 0x5A gives 0x5A5A5A5A. EDX gets
                // 0x5A5A, the value the replaced instructions would leave there.
                eax = (eax & 0xFFu) * 0x01010101u;
                edx = eax & 0xFFFFu;
                // Skips the whole template of five instructions, which the single code and its
                // zero padding still fill.
                size = 14;
                break;
            case kSpriteStore1: {
                const u32 dst = edi + static_cast<u32>(d32_at(memory, off + 2));
                if (dst >= length) goto out_of_range;
                memory[dst] = static_cast<u8>(eax);
                traced(dst, 1);
                size = 6;
                break;
            }
            case kSpriteStore2: {
                const u32 dst = edi + static_cast<u32>(d32_at(memory, off + 3));
                // The first test keeps the subtraction from wrapping, and the second makes sure
                // both bytes fit.
                if (dst > length || length - dst < 2) goto out_of_range;
                memory[dst] = static_cast<u8>(eax);
                memory[dst + 1] = static_cast<u8>(eax >> 8);
                traced(dst, 2);
                size = 7;
                break;
            }
            case kSpriteStore4: {
                const u32 dst = edi + static_cast<u32>(d32_at(memory, off + 2));
                if (dst > length || length - dst < 4) goto out_of_range;
                std::memcpy(memory + dst, &eax, 4);
                traced(dst, 4);
                size = 6;
                break;
            }
            case kSpriteStore1Short: {
                const u32 dst =
                    edi + static_cast<u32>(static_cast<i32>(static_cast<i8>(memory[off + 2])));
                if (dst >= length) goto out_of_range;
                memory[dst] = static_cast<u8>(eax);
                traced(dst, 1);
                size = 3;
                break;
            }
            case kSpriteMask:
                // Only the low byte is masked, so the table address above it survives: 0x9C with
                // mask 0x0F becomes 0x0C.
                ebx &= 0xFFFFFF00u | memory[off + 2];
                size = 3;
                break;
            default:
                result = kSpriteBadCode;
                goto failed;
        }
        off += size;
        // The offset has already advanced here, so a step-limit stop names the next code, while
        // the other faults name the one that failed.
        if (--budget == 0) {
            result = kSpriteStepLimit;
            break;
        }
        continue;
    out_of_range:
        result = kSpriteOutOfRange;
        break;
    }
// Registers are written back after a fault as well, and stores made before it stay in memory.
failed:
    *stop = off;
    regs->eax = eax;
    regs->ebx = ebx;
    regs->edx = edx;
    return result;
}

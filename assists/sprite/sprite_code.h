// Generated sprite code. The game's scaled sprite drawer assembles small row routines in heap
// memory from instruction templates in its own image and calls them. Before the guest starts,
// the templates are rewritten into one-byte host codes (operands stay where the instructions had
// them), and a guest call into such a routine is interpreted here.
#pragma once
#include "runtime/dispatch.h"

// Host codes that replace the first bytes of the templates.
enum : u8 {
    kSpriteLoadLong = 0xA1,     // bl = [esi + d32]
    kSpriteLoadShort = 0xA2,    // bl = [esi + d8]
    kSpriteRemap = 0xA3,        // al = [ebx]
    kSpriteWiden2 = 0xA4,       // ah = al
    kSpriteWiden4 = 0xA5,       // eax = al in four bytes, edx = al in two
    kSpriteStore1 = 0xA6,       // [edi + d32] = al
    kSpriteStore2 = 0xA7,       // [edi + d32] = ax (displacement one byte later)
    kSpriteStore4 = 0xA8,       // [edi + d32] = eax
    kSpriteStore1Short = 0xA9,  // [edi + d8] = al
    kSpriteReturn = 0xAC,
    kSpriteMask = 0xAD,  // bl &= i8
};

// The register record of one execution: a copy of the guest registers the routines use.
struct mb_sprite_regs {
    u32 eax, ebx, edx, esi, edi;
};

// Result codes of mb_sprite_execute.
enum : int {
    kSpriteDone = 0,
    kSpriteBadCode = -1,
    kSpriteOutOfRange = -2,
    kSpriteStepLimit = -3,
};

// Checks every template record of the image copy, then rewrites them all; 0 when done, -1 (and
// nothing written) when any record lies outside the image or differs from what is expected.
int mb_sprite_patch_image(u8* image, u32 image_base, u32 image_size);

// Sets the range in which generated code is recognised: [image_end, guest_size).
void mb_sprite_configure(u32 image_end, u32 guest_size);

// 1 when position < length and the byte there is a host code (0xA1..0xAD).
int mb_sprite_is_code(const u8* memory, u32 length, u32 position);

// The host call for a guest address holding generated code, or null.
recomp_fn mb_sprite_resolve(u32 address);

// Interprets host codes from memory[start] until the return; *stop gets the offset of a failure.
int mb_sprite_execute(u8* memory, u32 length, u32 start, mb_sprite_regs* regs, u32* stop);

// The store trace: called after each store with the last source address loaded into bl, bl, al,
// the destination address and the byte count (1, 2 or 4). Null removes it.
using mb_sprite_trace_fn = void (*)(u32 source, u8 bl, u8 al, u32 dest, u32 count);
void mb_sprite_set_trace(mb_sprite_trace_fn callback);

// Where the notes about generated code run outside the followed draw go (the session log);
// standard error until the session host sets it.
void mb_sprite_set_log(void (*log)(const char* line));

// The instruction forms of the column programs, laid in the image where the drawer's code holds
// them; the builders copy each form's bytes from there (the host codes, once the image is
// patched) and write its operand.
#include "game/graphics/blit_templates.h"

#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/image.h"

namespace gfx {
namespace {

using u8x105 = u8[0x69];
// clang-format off
MB_GUEST_DATA(kBlitTemplates, u8x105, blit_template_code, {
    /* 0x418500 long load */  0x8A, 0x9E, 0, 0, 0, 0, 0, 0,
    /* 0x418508 short load */ 0x8A, 0x5E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x418514 remap */      0x8A, 0x03, 0, 0, 0, 0, 0, 0,
    /* 0x41851C widen 2 */    0x88, 0xC4, 0, 0, 0, 0, 0, 0,
    /* 0x418524 widen 4 */    0x25, 0xFF, 0x00, 0x00, 0x00, 0x88, 0xC4, 0x89, 0xC2, 0xC1, 0xE0,
                              0x10, 0x09, 0xD0, 0, 0, 0, 0, 0, 0,
    /* 0x418538 store 1 */    0x88, 0x87, 0, 0, 0, 0, 0, 0,
    /* 0x418540 store 2 */    0x66, 0x89, 0x87, 0, 0, 0, 0, 0,
    /* 0x418548 store 4 */    0x89, 0x87, 0, 0, 0, 0, 0, 0,
    /* 0x418550 short st 1 */ 0x88, 0x47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x418568 return */     0xC3,
});
// clang-format on

using u8x4 = u8[4];
MB_GUEST_DATA(kMaskTemplate, u8x4, mask_template, {0x80, 0xE3, 0x00, 0x00});

// Where each form lies and how long it is, in the order of Form.
struct FormPlace {
    u32 address;
    u32 length;
};
constexpr FormPlace kForms[] = {{0x418500, 6},  {0x418508, 3}, {0x418514, 2},     {0x41851C, 2},
                                {0x418524, 14}, {0x418538, 6}, {0x418540, 7},     {0x418548, 6},
                                {0x418550, 3},  {0x418568, 1}, {kMaskTemplate, 3}};

}  // namespace

u32 template_address(Form f) {
    return kForms[static_cast<u32>(f)].address;
}
u32 template_length(Form f) {
    return kForms[static_cast<u32>(f)].length;
}

}  // namespace gfx

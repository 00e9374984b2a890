// The program's last act at exit: the display put back as the start-up found it, the text screen
// cleared, and the ending or one of five death texts printed.
#include <array>
#include <cstring>

#include "game/crt/dos_call.h"
#include "game/crt/rand.h"
#include "game/crt/streams.h"
#include "game/loop/main_loop.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
constexpr u32 kEndTextsVa = 0x434632;
constexpr u32 kDeathTexts = 0x43431F;
constexpr u32 kDeathSlot = 80;
constexpr u32 kDeathSlots = 5;
constexpr u32 kEndingLines[] = {0x4E13D0, 0x4E1403, 0x4E1446, 0x4E1486, 0x4E14C4};

// The goddess and the villain of the story, as the texts name them (the villain's name fills
// the room that the ending lines leave it: ten characters).
#define MB_GODDESS "The Goddess"
#define MB_VILLAIN "Shadowlord"

using DeathTable = std::array<std::array<char, kDeathSlot>, kDeathSlots>;
MB_GUEST_DATA(kDeathTexts, DeathTable, death_texts,
              {{{"\n" MB_GODDESS " will try and keep the Shadows at bay until you return.\n"},
                {"\nThe " MB_VILLAIN " awaits your next attempt...\n"},
                {"\nEven the bravest of heroes must rest sometime.\n"},
                {"\nYour soul is chilled at the thought of facing more creatures of Shadow.\n"},
                {"\nIf you don't return to Mirebrook, " MB_GODDESS " will never be freed!\n"}}});
MB_GUEST_TEXT(0x4E13D0, ending_line_1, "\nAnd thus ends this part of the Mirebrook legend.\n");
MB_GUEST_TEXT(0x4E1403, ending_line_2,
              "The " MB_VILLAIN " has been banished, and the restoration of Mirebrook");
MB_GUEST_TEXT(0x4E1446, ending_line_3,
              "begins.  It will not be an easy road, and there are still other");
MB_GUEST_TEXT(0x4E1486, ending_line_4,
              "stories to be told.  The Mirebrook tale is not yet done... \n\n");
MB_GUEST_TEXT(0x4E14C4, ending_line_5, "Thank you for playing!\n\n\n\n\n\n");

// The hook sites inside the routine: the death texts after their copy, each ending line before
// its print, with the line's address as the print's argument in EAX.
const mb::guest::InlineSite death_site{0x434823};
const mb::guest::InlineSite ending_site{0x434831};

void clear_real_mode_regs() {
    for (u32 i = 0; i < 50; ++i) wr8(kRealModeRegs + i, 0);
}

void real_mode_int10() {
    const u16 saved_es = g_seg_es;
    recomp_set_seg(kSegES, kFlatDataSelector);
    crt::DosRegs r;
    r.eax = 0x0300;
    r.ebx = 0x10;
    r.edi = kRealModeRegs;
    crt::int_call(0x31, r);
    recomp_set_seg(kSegES, saved_es);
}
}  // namespace

void end_texts_show() {
    mb::guest::FuncScope f(kEndTextsVa);
    crt::DosRegs r;
    r.eax = startup_video_mode;
    crt::int_call(0x10, r);
    if (video_state_held != 0) {
        clear_real_mode_regs();
        wr32(kRealModeRegs + 0x1C, 0x1C02);
        wr32(kRealModeRegs + 0x18, 7);
        wr16(kRealModeRegs + 0x22, static_cast<u16>(video_state_block >> 4));
        wr32(kRealModeRegs + 0x10, video_state_block & 0x0F);
        real_mode_int10();
    }
    if (startup_text_rows >= 35) {
        r = {};
        r.eax = 0x1112;
        r.ebx = 0;
        crt::int_call(0x10, r);
    }
    clear_real_mode_regs();
    wr32(kRealModeRegs + 0x1C, 0x1002);
    wr16(kRealModeRegs + 0x22, static_cast<u16>(palette_block >> 4));
    wr32(kRealModeRegs + 0x14, palette_block & 0x0F);
    real_mode_int10();
    gfx::text_screen_clear();

    TextFrame t;
    const u32 copy = t.alloc(kDeathSlot * kDeathSlots);
    for (u32 i = 0; i < kDeathSlot * kDeathSlots; ++i) wr8(copy + i, rd8(kDeathTexts + i));
    death_site();
    if (loop::game_won != 0) {
        for (const u32 line : kEndingLines) {
            // the print's argument is in EAX, where the hook may replace it
            g_eax = line;
            ending_site();
            crt::puts(crt::gstr(g_eax));
        }
        return;
    }
    const i32 n = crt::rand() % 5;
    crt::puts(crt::gstr(copy + kDeathSlot * static_cast<u32>(n)));
}

void video_mode_restore(i16 mode, i16 force) {
    mb::guest::FuncScope f(0x499AD0);
    video_mode_code = mode;
    if (mode != 200 || force == 0) return;
    gfx::palette_fill_colour({rd8(kColourBlack), rd8(kColourBlack + 1), rd8(kColourBlack + 2), 0});
    crt::DosRegs r;
    r.eax = 0x0013;
    crt::int_call(0x10, r);
    gfx::cursor_place(-1000, -1000);
    gfx::palette_set_all(gfx::kGamePalette);
}

MB_GUEST_ROUTINE(kEndTextsVa, end_texts_show, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x499AD0, video_mode_restore, mb::guest::Watcom);

}  // namespace startup

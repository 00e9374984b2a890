// The start-up module's own globals at their fixed guest addresses: the start-up words, the data
// paths, the display state kept for the exit, the held DOS blocks and the interface groups.
#pragma once
#include "runtime/guest/memory_view.h"

namespace startup {

using mb::guest::Global;
using mb::guest::GlobalArray;

// Start-up words set by main.
constexpr Global<i16> os_kind{0x4E4CEF};
constexpr Global<u32> old_vga_forced{0x4E4FBC};
constexpr Global<u32> conventional_memory_free{0x638658};
constexpr Global<i16> kbd_handler_installed{0x623F24};
constexpr Global<i16> full_install{0x6231B0};
constexpr Global<i16> kbd_hook_installed{0x4E4FB4};

// Data paths: 144-byte DOS texts.
constexpr u32 kPathBytes = 144;
constexpr Global<char> cd_root_path{0x623D74};
constexpr Global<char> cd_data_path{0x623C54};
constexpr Global<char> patch_path{0x623E04};
constexpr Global<char> voices_path{0x4ECBE5};
constexpr Global<char> movies_path{0x4ECC75};
constexpr Global<char> disk_data_path{0x623CE4};

// What the start-up checks keep of the display and the machine.
constexpr Global<u16> vga_info_block_sel{0x6386A8};
constexpr Global<i16> vga_info_block_held{0x4E4FB6};
constexpr Global<u16> startup_video_mode{0x6386A2};
constexpr Global<u16> startup_text_rows{0x6386A4};
constexpr Global<u32> video_state_block{0x63865C};
constexpr Global<u16> video_state_block_sel{0x6386A6};
constexpr Global<i16> video_state_held{0x4E4FB8};
constexpr Global<u32> palette_block{0x638660};
constexpr Global<u16> palette_block_sel{0x6386AA};
constexpr Global<i16> palette_block_held{0x4E4FBA};
constexpr u32 kRealModeRegs = 0x638670;  // the 50-byte DPMI real-mode call structure
constexpr u32 kDiskFreeInfo = 0x638650;  // total, available, sectors per cluster, bytes per sector
constexpr Global<u32> disk_cluster_bytes{0x63866C};
constexpr Global<u32> extended_memory_free{0x638664};
constexpr Global<i32> spare_extended_memory{0x638668};

// Game system initialisation.
constexpr Global<u32> backflash_regs{0x699DD8};
constexpr GlobalArray<u16, 256> row_offsets{0x673470};
constexpr Global<u32> sprite_group_size{0x699DCC};
constexpr Global<i16> video_mode_code{0x69C49A};
constexpr u32 kColourBlack = 0x4ECBB0;

// Guards of the exit routine against a second pass (see game_exit).
// (in the module's own data, outside every address the game uses)
constexpr u32 kStartupDataBase = 0x00EFF000;
constexpr Global<u16> exit_pass_count{kStartupDataBase + 0};

}  // namespace startup

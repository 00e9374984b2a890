// The modal list that offers several found installations and reports the one chosen.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "launcher/qrv/theme.h"

namespace mb {

struct ChooserEntry {
    std::string title;
    std::string languages;
    std::string versions;
    std::string location;
    std::string detail;
    bool ready = false;
};

struct InstallChooser {
    bool open = false;
    bool popup_requested = false;
    bool focus_pending = false;
    int selected = -1;
    std::string source;
    std::vector<ChooserEntry> entries;

    void Open(std::vector<ChooserEntry> rows, std::string searched);
    // The chosen row and true in the frame the player chooses; (0, false) otherwise.
    std::pair<uint64_t, bool> Draw(ImFont* font, float size, const qrv::Theme& theme);
};

}  // namespace mb

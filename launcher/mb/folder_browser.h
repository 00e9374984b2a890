// The launcher's own file and folder browser: places, a filtered folder listing and a modal
// dialog for mouse, keyboard and gamepad.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/qrv/theme.h"

namespace mb {

struct FolderEntry {
    std::string name;
    bool is_folder = false;
};

struct FolderListing {
    std::filesystem::path folder;
    std::vector<FolderEntry> entries;
    bool readable = false;
};

struct Place {
    std::string label;
    std::filesystem::path path;
};

FolderListing ListFolders(const std::filesystem::path& folder, bool show_hidden,
                          bool include_files);
std::vector<Place> StandardPlaces(const std::filesystem::path& program_folder);
// Folders first; names compared case-insensitively, then as they are.
bool EntryBefore(const FolderEntry& a, const FolderEntry& b);

struct FolderBrowser {
    bool open = false;
    bool popup_requested = false;
    bool focus_first = false;
    bool allow_files = false;
    std::string title;
    std::filesystem::path current;
    std::vector<Place> places;
    FolderListing listing;

    void Open(const std::filesystem::path& start, std::string title, bool allow_files);
    void Go(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> Draw(ImFont* font, float font_size,
                                              const qrv::Theme& theme);
};

}  // namespace mb

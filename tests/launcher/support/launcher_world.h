// A private data layout for one test: prepared games, user folder, settings and logs under a
// fresh temporary folder, a catalogue override file, HOME pointing inside it.
#pragma once

#include <filesystem>
#include <string>

#include "host/platform/layout.h"

namespace mbtest {

class LauncherWorld {
   public:
    LauncherWorld();
    ~LauncherWorld();
    LauncherWorld(const LauncherWorld&) = delete;
    LauncherWorld& operator=(const LauncherWorld&) = delete;

    std::filesystem::path root;
    std::filesystem::path sources;  // where test installations are written
    std::filesystem::path versions_file;
    mb::Layout layout;

    std::string ReadSettings() const;

   private:
    std::string saved_home_;
    bool had_home_ = false;
};

}  // namespace mbtest

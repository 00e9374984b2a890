/*
 * Gives one test a folder tree of its own and points the process at it while the object lives. The
 * constructor makes the tree, writes a two-release override file and redirects HOME and the
 * launcher's layout; the destructor undoes this and deletes the tree. Environment and layout
 * belong to the whole process, so two of these objects must not overlap.
 */
#include "launcher_world.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fixture_library.h"

namespace fs = std::filesystem;

namespace mbtest {

LauncherWorld::LauncherWorld() {
    std::string pattern = (fs::temp_directory_path() / "mb-launcher-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, so the pattern has to be a
    // writable string.
    root = mkdtemp(pattern.data());
    layout.mode = mb::LayoutMode::Portable;
    layout.root = root / "program";
    layout.game = root / "program" / "game";
    layout.prepared = layout.game / "prepared";
    layout.user = root / "user";
    layout.settings = layout.user / "mirebrook.ini";
    layout.config = layout.user / "config";
    layout.saves = layout.user / "saves";
    layout.cache = root / "cache";
    layout.logs = root / "logs";
    fs::create_directories(layout.root);
    sources = root / "home" / "Games";
    fs::create_directories(sources);
    versions_file = root / "versions.ini";
    WriteVersionsFile(versions_file, {{"gog-en", "Mirebrook (GOG, English) v1.2"},
                                      {"gog-fr", "Mirebrook (GOG, French) v1.2"}});
    setenv("MIREBROOK_VERSIONS_FILE", versions_file.c_str(), 1);
    // The value is copied because setenv may invalidate the pointer from getenv.
    if (const char* home = std::getenv("HOME")) {
        had_home_ = true;
        saved_home_ = home;
    }
    setenv("HOME", (root / "home").c_str(), 1);
    mb::SetLayoutForTesting(&layout);
}

LauncherWorld::~LauncherWorld() {
    // The layout is a member, so the pointer to it is withdrawn before the object goes away.
    mb::SetLayoutForTesting(nullptr);
    unsetenv("MIREBROOK_VERSIONS_FILE");
    if (had_home_)
        setenv("HOME", saved_home_.c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string LauncherWorld::ReadSettings() const {
    // A settings file that does not exist yet reads as an empty string.
    std::ifstream in(layout.settings, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
}

}  // namespace mbtest

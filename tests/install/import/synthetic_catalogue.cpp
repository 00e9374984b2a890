#include "synthetic_catalogue.h"

#include <unistd.h>

namespace mbtest {

const SyntheticGame& Game() {
    static const SyntheticGame game;
    return game;
}

namespace {

// Runs at start-up, before any test can build the release list.
struct CatalogueFile {
    CatalogueFile() {
        path =
            fs::temp_directory_path() / ("mbtest-catalogue-" + std::to_string(getpid()) + ".ini");
        WriteText(path, Game().Catalogue());
        setenv("MIREBROOK_VERSIONS_FILE", path.c_str(), 1);
    }
    ~CatalogueFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
} g_catalogue;

}  // namespace

}  // namespace mbtest

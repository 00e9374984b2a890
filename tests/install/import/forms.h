// The player's game in each form the discovery driver accepts, built from the synthetic game:
// a hard-disk install with its CD folder and the patch ZIP, a CD image with the patch, a ZIP of
// an installation, a store installer, and an install beside a folder of the patch's files.
#pragma once

#include <string>

#include "../inno_test_util.h"
#include "synthetic_catalogue.h"

namespace mbtest {

inline InnoFixture InstallerOf(const Tree& tree) {
    InnoFixture f;
    uint32_t n = 0;
    for (const auto& [path, bytes] : tree) {
        std::string destination = "{app}\\" + path;
        for (char& c : destination)
            if (c == '/') c = '\\';
        f.data.push_back(DataOf(bytes));
        f.files.push_back(AppFile(destination, n++));
    }
    return f;
}

struct Form {
    const char* name;
    std::string selection;  // relative to the folder the form is written into
    std::string release;    // expected release id
    bool patched;           // the candidate needs the separate patch
};

inline const std::vector<Form>& Forms() {
    static const std::vector<Form> forms = {
        {"hard disk with CD folder", "", "t-retail", true},
        {"CD image only", "", "t-retail", true},
        {"ZIP", "store.zip", "t-store", false},
        {"installer", "setup.exe", "t-store", false},
        {"patch folder", "", "t-retail", true},
    };
    return forms;
}

inline void WriteForm(const Form& form, const TempDir& dir) {
    const SyntheticGame& g = Game();
    std::string name = form.name;
    if (name == "hard disk with CD folder") {
        WriteTree(dir / "Games/Mirebrook", g.Install(false));
        WriteFile(dir / "MB_P12.ZIP", TreeToZip(g.Patch(), "PATCH/"));
    } else if (name == "CD image only") {
        WriteFile(dir / "images/mirebrook.iso", TreeToIso(g.Cd(false)));
        WriteFile(dir / "mb_p12.zip", TreeToZip(g.Patch()));
    } else if (name == "ZIP") {
        WriteFile(dir / "store.zip", TreeToZip(g.Install(true), "Mirebrook/"));
    } else if (name == "installer") {
        WriteInstaller(dir, InnoWriter::Build(InstallerOf(g.Install(true))), "setup.exe");
    } else if (name == "patch folder") {
        WriteTree(dir / "Mirebrook", g.Install(false));
        WriteTree(dir / "Patch 1.2", g.Patch());
    }
}

}  // namespace mbtest

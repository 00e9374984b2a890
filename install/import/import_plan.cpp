/*
 * Turns the roots of an installation into a list of source and destination pairs, together with
 * the release identity that validation reports. Validation runs first and its result fills the
 * plan's header fields; the executable, CONFIG, script fixes and data folders then go through one
 * Planner, where the first claim on a destination wins. No game file is copied here, though CONFIG
 * may be generated in memory. A failure can leave the plan partly filled, so its contents count
 * only when true is returned.
 */
#include "install/import/import_plan.h"

#include <set>

#include "host/platform/paths.h"
#include "install/media/installer_config.h"
#include "install/media/path_rules.h"
#include "install/versions/catalogue.h"
#include "install/versions/script_fixes.h"
#include "install/versions/validation.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

class Planner {
   public:
    explicit Planner(ImportPlan& plan) : plan_(plan) {}

    // Returns false both for a source that was not found and for a destination already taken, and
    // then leaves the list and the byte total untouched.
    bool Add(const fs::path& destination, const SourceFile& source) {
        if (!source.found) return false;
        std::string key;
        // Folds ASCII letters only, so "DATA/A.DAT" and "data/a.dat" share one key and the second
        // is dropped; the plan keeps the first spelling.
        for (char c : destination.generic_string())
            key += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        if (!keys_.insert(key).second) return false;
        plan_.files.push_back({source, destination});
        plan_.bytes += source.size;
        return true;
    }

   private:
    ImportPlan& plan_;
    std::set<std::string> keys_;
};

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool BuildImportPlan(const InstallRoots& roots, ImportPlan* plan, std::string* error) {
    if (!plan) return false;
    *plan = ImportPlan{};
    InstallCheck check = ValidateRoots(roots);
    if (!check.ok)
        return Fail(error,
                    check.message.empty() ? "the installation is incomplete" : check.message);
    plan->version = check.id;
    plan->name = check.label;
    plan->original_version = check.version;
    plan->prepared_version = check.prepared_version;
    plan->exe_sha256 = check.exe_sha256;
    plan->official_patch_added = check.official_patch_added;
    plan->cd_from_image = check.cd_from_image;
    plan->hd_from_cd = check.hd_from_cd;
    plan->scripts_derived = check.scripts_derived;
    const GameVersion* release = FindVersion(plan->version);

    SourceSet set(roots);
    Planner planner(*plan);
    SourceFile config = set.Find("CONFIG");
    // Without a hard disk installation CONFIG is built from the release's captions. The path,
    // image and entry are cleared so that the source carries only the bytes in memory.
    if (release && plan->hd_from_cd) {
        std::string text = InstallerConfig(release->captions);
        config.data = std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
        config.size = static_cast<int64_t>(text.size());
        config.path.clear();
        config.image.reset();
        config.entry = nullptr;
        config.sha256.clear();
        config.offset = 0;
        config.found = true;
    }
    const std::string& run_as = check.run_as;
    if (!planner.Add(PathFromUtf8(run_as), set.Find(run_as)) || !planner.Add("CONFIG", config))
        return Fail(error, "the selected installation is missing " + run_as + " or CONFIG");

    if (release) {
        // An unknown script revision stops the plan; of the other states, only the two below add a
        // file.
        for (const ScriptCheck& s : CheckScriptFixes(*release, set)) {
            if (s.state == ScriptState::UnknownRevision) return Fail(error, s.message);
            if (s.state == ScriptState::InPatch || s.state == ScriptState::MadeFromRelease)
                planner.Add("PATCH/" + s.fix->script, s.file);
        }
    }
    for (const char* folder : {"DATA", "CD/DATA", "CD/MOVIES"}) {
        std::vector<SourceEntry> listed;
        std::string list_error;
        if (!set.List(folder, listed, &list_error)) return Fail(error, list_error);
        bool cd_data = std::string(folder) == "CD/DATA";
        for (const SourceEntry& e : listed) {
            // Matches on the file name alone, in any letter case, so a copy of the executable
            // listed here stays out of the plan.
            if (cd_data && media::AsciiLower(PathToUtf8(e.name.filename())) == "mb.exe") continue;
            planner.Add(e.name, e.file);
        }
    }
    return true;
}

bool BuildImportPlan(const fs::path& root, ImportPlan* plan, std::string* error) {
    return BuildImportPlan(RootsOf(root), plan, error);
}

}  // namespace mb

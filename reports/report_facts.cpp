/*
 * Fills the record of facts for a bug report, reached by two routes that meet in
 * CurrentReportFacts. One caller hands over a live settings store and a finished installation
 * check; GatherReportFacts builds both from a settings document and a game folder, then makes the
 * same call, so labels and fallbacks agree between the routes. Small helpers turn stored settings
 * into words a reader understands.
 */
#include "reports/report_facts.h"

#include "host/platform/settings.h"
#include "host/session/session_state.h"
#include "install/versions/validation.h"
#include "launcher/mb/ini_settings_store.h"
#include "launcher/mb/settings_pages.h"
#include "text/language_choice.h"

namespace mb {
namespace {

// The fallback decides what an unset key shows, so it has to be the default that the setting has
// elsewhere.
const char* Switch(const qrv::SettingsStore& settings, std::string_view key, bool fallback) {
    return settings.GetBool(key, fallback) ? "On" : "Off";
}

// The label of the stored word in a choice table; the default word's row when the stored
// word is not in the table.
template <size_t N>
std::string ChoiceLabel(const qrv::SettingsStore& settings, const char* key,
                        const mb_choice_t (&table)[N], const char* default_word) {
    // The index goes into the table unchecked, so ChoiceIndex has to answer with a row of this
    // same table. Passing the table as an array reference keeps its size known here.
    return table[settings::ChoiceIndex(table, settings.Get(key, ""), default_word)].label;
}

// Lists just the cheats that differ from normal play, joined by commas: with health and clipping
// switched on the result is "Infinite Health, No Clip". With nothing to list it is "None", so the
// line in the report is not blank.
std::string Cheats(const qrv::SettingsStore& settings) {
    std::string list;
    auto add = [&list](const std::string& name) {
        if (!list.empty()) list += ", ";
        list += name;
    };
    if (settings.GetBool(settings::kInfiniteHealth, false)) add("Infinite Health");
    if (settings.GetBool(settings::kUnlockAllDoors, false)) add("Unlock All Doors");
    if (settings.GetBool(settings::kUnarmedDamage, false)) add("Unarmed Damage");
    if (settings.GetBool(settings::kNoClip, false)) add("No Clip");
    // The stored text as it is, also when it is not one of the offered multipliers; only the
    // plain default leaves the list.
    std::string multiplier =
        settings.Get(settings::kDamageMultiplier, settings::kDefaultDamageMultiplier);
    // A key stored with no text counts as the default; otherwise the list would show a multiplier
    // without a number.
    if (multiplier.empty()) multiplier = settings::kDefaultDamageMultiplier;
    // This compares text, not numbers, so another spelling of the default value is listed as well.
    if (multiplier != settings::kDefaultDamageMultiplier)
        add("Damage Multiplier " + multiplier + "x");
    return list.empty() ? "None" : list;
}

// The settings document read through the launcher's own store rules, so that a report shows
// each switch as the launcher's pages do.
class DocumentSettings : public qrv::SettingsStore {
   public:
    // Only a reference to the document is kept, so the document has to outlive this store.
    explicit DocumentSettings(const IniFile& file) : file_(file) {
        true_word_ = "1";
        false_word_ = "0";
    }
    // The dotted key is split by the launcher's own rule, so both stores look up the same section
    // and name.
    std::string Get(std::string_view key, std::string_view fallback) const override {
        std::string section, name;
        IniSettingsStore::SplitKey(key, section, name);
        return file_.Get(section, name, std::string(fallback));
    }
    // Writing is switched off: Set drops the value and Save answers false, so making a report
    // cannot alter the settings document.
    void Set(std::string_view, std::string) override {}
    bool Save() override { return false; }

   private:
    const IniFile& file_;
};

// Carries a validation result over to the type the launcher's library uses. Three fields change
// their names on the way: id becomes version_id, label becomes name and version becomes
// original_version.
games::InstallCheck ReleaseFacts(const InstallCheck& c) {
    games::InstallCheck out;
    out.ok = c.ok;
    out.version_id = c.id;
    out.name = c.label;
    out.edition = c.edition;
    out.original_version = c.version;
    out.prepared_version = c.prepared_version;
    out.text_language = c.text_language;
    out.voice_language = c.voice_language;
    out.message = c.message;
    out.exe_sha256 = c.exe_sha256;
    return out;
}

}  // namespace

ReportFacts CurrentReportFacts(const qrv::SettingsStore& settings, const games::InstallCheck& check,
                               std::string_view edition_language, const SystemSummary& summary,
                               const std::vector<std::string>& controllers) {
    ReportFacts f;
    f.project = session::kTitle;
    f.launcher_version = session::kVersion;
    f.build = session::BuildStamp();

    // Without a passed check the build reads "Not installed" and the other release fields keep
    // their initial values, so details of a failed check do not reach the report.
    f.game_build = check.ok ? check.name : "Not installed";
    if (check.ok) {
        f.game_version = check.original_version;
        f.game_edition = check.edition;
        f.original_language = check.text_language;
        f.voice_language = check.voice_language;
        f.exe_sha256 = check.exe_sha256;
    }
    // The stored choice is resolved together with the edition's language, so the report names the
    // language in force even when no choice was stored.
    f.text_language =
        LanguageLabel(ResolveLanguage(settings.Get(settings::kLanguage, ""), edition_language));

    f.operating_system = OperatingSystemText();
    f.cpu = summary.cpu;
    f.ram = summary.ram;
    f.gpu = summary.gpu;
    f.gpu_driver = summary.gpu_driver;
    f.resolution = summary.resolution;
    f.dpi = summary.dpi;

    f.renderer =
        ChoiceLabel(settings, settings::kRenderer, mb_renderers, settings::kDefaultRenderer);
    f.render_resolution = ChoiceLabel(settings, settings::kRenderResolution, mb_render_resolutions,
                                      settings::kDefaultRenderResolution);
    f.filter = ChoiceLabel(settings, settings::kFilter, mb_filters, settings::kDefaultFilter);
    // This text is fixed and not read from the settings, so it has to be edited by hand when the
    // audio parts change.
    f.audio =
        "The game's own CONFIG volumes; music FluidSynth (GeneralUser GS); speech SDL3_mixer; "
        "output SDL3";

    // The first piece is made a std::string because two plain character pointers cannot be joined
    // with +.
    f.gameplay =
        std::string("Frame rate in title: ") + Switch(settings, settings::kFpsInTitle, false) +
        "; Render resolution in title: " + Switch(settings, settings::kResolutionInTitle, false) +
        "; Frame counter: " + Switch(settings, settings::kFrameCounter, false) +
        "; Show Enemy Health: " + Switch(settings, settings::kShowEnemyHealth, false);
    f.cheats = Cheats(settings);
    f.navigation = std::string("Compass: ") + Switch(settings, settings::kCompass, false) +
                   "; Minimap: " + Switch(settings, settings::kMinimap, false) +
                   "; Reveal Full Map: " + Switch(settings, settings::kRevealMap, false) +
                   "; Waypoints: " + Switch(settings, settings::kWaypoints, false) +
                   "; Waypoint Route: " + Switch(settings, settings::kWaypointRoute, false) +
                   "; Objective Text: " + Switch(settings, settings::kObjectiveText, false);
    // Subtitles, like the controller switch below, fall back to on, unlike the other switches in
    // this record.
    f.video_subtitles = Switch(settings, settings::kVideoSubtitles, true);
    f.skip_dialogue = Switch(settings, settings::kSkipDialogue, false);
    f.controller = std::string("Controller: ") + Switch(settings, settings::kController, true) +
                   "; connected: " + ControllersText(controllers);
    return f;
}

ReportFacts GatherReportFacts(const IniFile& settings, const std::filesystem::path& game_folder,
                              const SystemSummary& summary,
                              const std::vector<std::string>& controllers) {
    games::InstallCheck check;
    // With an empty folder the check stays as constructed and nothing on disk is validated.
    if (!game_folder.empty()) check = ReleaseFacts(ValidateInstalled(game_folder));
    // The temporary store lives until this call has returned, which is long enough because the
    // settings are read during the call.
    return CurrentReportFacts(DocumentSettings(settings), check, EditionLanguage(check.version_id),
                              summary, controllers);
}

}  // namespace mb

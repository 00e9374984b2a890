/*
 * Fills the table of services the launcher window works with, runs the window and translates its
 * answer for the session host. The callbacks outlive the statements that create them, so they hold
 * their state through shared pointers: the report page, its cached facts and the game-folder
 * getter for bug reports, and one controller for all update callbacks. The launcher supplies the
 * folder getter through the attached callback, and later draws of the report page use it.
 */
#include "host/entry/launcher_hand_off.h"

#include <memory>

#include "host/entry/install_library.h"
#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/session/session_state.h"
#include "launcher/mb/run_launcher.h"
#include "reports/bug_report_page.h"
#include "reports/report_facts.h"
#include "saves/editor_slot.h"
#include "reports/system_facts.h"
#include "launcher/mb/settings_pages.h"
#include "present/monitors.h"
#include "update/update_banner.h"
#include "update/update_config.h"
#include "update/update_controller.h"

namespace mb::entry {
namespace {
// Asks for at most 16 monitors. A result of zero or below gives an empty list; a negative count
// would otherwise put the end of the range before its start.
std::vector<mb_monitor_t> MonitorList() {
    mb_monitor_t records[16];
    const int n = mb_list_monitors(records, 16);
    return std::vector<mb_monitor_t>(records, records + (n > 0 ? n : 0));
}
}  // namespace

mb::session::LauncherResult RunLauncherWindow() {
    // services keeps only a raw pointer to this object, so it has to live until RunLauncher has
    // returned.
    InstallLibrary library;
    LauncherServices services;
    services.library = &library;
    services.save_editor = MakeSaveEditorSlot();

    // A shared box around the getter: draw is created before the getter is known, and attached
    // fills the same box later.
    auto game_folder = std::make_shared<std::function<std::filesystem::path()>>();
    BugReportPage::Places places;
    places.logs_dir = LogsDir();
    places.session_log = Log().log_path;
    places.user_dir = UserDataDir();
    places.private_roots = {InstallDir(), UserDataDir(), LogsDir()};
    places.log = [](const std::string& line) { Log().Write("info", line); };
    auto page = std::make_shared<BugReportPage>(places);
    // The facts a report carries: the settings as saved, the game folder in use, the system;
    // gathered again at most every two seconds while the page is shown (validating the folder
    // reads its files).
    struct FactsCache {
        ReportFacts facts;
        // Ten seconds before zero, so the first draw gathers facts at once even when the clock has
        // just started.
        double at = -10;
    };
    auto cache = std::make_shared<FactsCache>();
    services.bug_report.draw = [page, cache, game_folder](qrv::Ui& ui) {
        const double now = SDL_GetTicks() / 1000.0;
        if (now - cache->at >= 2.0) {
            // Stamped before the gathering, so the two seconds run from its start: facts gathered
            // at 5.0 serve a draw at 6.9 and are renewed by one at 7.0.
            cache->at = now;
            IniFile settings;
            settings.Load(mb::session::g_settings_path);
            const SystemSummary summary =
                GatherSystemSummary(settings.Get("display", "graphics_card"),
                                    settings.GetInt("display", "monitor", 1), MonitorList(), 1.0f);
            // Until attached has supplied a getter the box holds an empty function, and calling
            // that would throw.
            cache->facts = GatherReportFacts(settings, *game_folder ? (*game_folder)() : "",
                                             summary, ConnectedControllers());
        }
        page->Draw(ui, cache->facts);
    };
    services.bug_report.attached = [game_folder](std::function<std::filesystem::path()> folder) {
        *game_folder = std::move(folder);
    };

    // The self-update: one controller for the launcher's run, checked once at start.
    auto updates = std::make_shared<qrv::update::UpdateController>(MakeUpdateConfig(ExecutableDir()));
    updates->StartCheck(false);
    services.updates.poll = [updates] { updates->Poll(); };
    services.updates.banner = [updates](const qrv::Theme& theme, const qrv::Fonts& fonts) {
        return static_cast<int>(qrv::update::DrawUpdateBanner(updates->snapshot(), theme, fonts));
    };
    // The optional is filled on every call, as the callback itself keeps the controller alive.
    services.updates.snapshot = [updates]() -> std::optional<UpdateView> {
        const qrv::update::UpdateSnapshot& s = updates->snapshot();
        UpdateView v;
        v.state = static_cast<int>(s.state);
        v.installed_version = s.current_version;
        v.latest_version = s.latest_version;
        v.release_notes = s.release_notes_url;
        v.error = s.message;
        v.reason = s.disabled_reason;
        v.fraction = s.progress;
        v.can_install = s.install_available;
        v.can_retry = s.can_retry;
        v.connection_failure = s.check_failed;
        v.no_release = s.no_release;
        return v;
    };
    // Only an install can return true, with BeginInstall's own answer; the other actions, and
    // numbers not listed here, return false.
    services.updates.act = [updates](int action) {
        switch (action) {
            case kUpdateCheck: updates->StartCheck(true); return false;
            case kUpdateDownload: updates->StartDownload(); return false;
            case kUpdateRetry: updates->Retry(); return false;
            case kUpdateInstall: return updates->BeginInstall();
            case kUpdateCancel: updates->Cancel(); return false;
            default: return false;
        }
    };
    // Has the same effect as the kUpdateCancel action.
    services.updates.stop = [updates] { updates->Cancel(); };

    const LauncherResult r = RunLauncher(services);
    mb::session::LauncherResult out;
    out.play = r.play;
    out.failed = r.failed;
    out.detailed_logging = r.detailed_logging;
    out.game_folder = r.game_dir;
    return out;
}

}  // namespace mb::entry

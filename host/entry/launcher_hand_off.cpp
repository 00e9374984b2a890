#include "host/entry/launcher_hand_off.h"

#include <memory>

#include "host/entry/install_library.h"
#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/session/session_state.h"
#include "launcher/mb/run_launcher.h"
#include "reports/bug_report_page.h"
#include "reports/system_facts.h"

namespace mb::entry {

mb::session::LauncherResult RunLauncherWindow() {
    InstallLibrary library;
    LauncherServices services;
    services.library = &library;

    auto game_folder = std::make_shared<std::function<std::filesystem::path()>>();
    BugReportPage::Places places;
    places.logs_dir = LogsDir();
    places.session_log = Log().log_path;
    places.user_dir = UserDataDir();
    places.private_roots = {InstallDir(), UserDataDir(), LogsDir()};
    places.log = [](const std::string& line) { Log().Write("info", line); };
    auto page = std::make_shared<BugReportPage>(places);
    ReportFacts facts;
    facts.project = "Mirebrook";
    facts.launcher_version = mb::session::kVersion;
    facts.build = mb::session::BuildStamp();
    facts.operating_system = OperatingSystemText();
    services.bug_report.draw = [page, facts](qrv::Ui& ui) { page->Draw(ui, facts); };
    services.bug_report.attached = [game_folder](std::function<std::filesystem::path()> folder) {
        *game_folder = std::move(folder);
    };

    const LauncherResult r = RunLauncher(services);
    mb::session::LauncherResult out;
    out.play = r.play;
    out.failed = r.failed;
    out.detailed_logging = r.detailed_logging;
    out.game_folder = r.game_dir;
    return out;
}

}  // namespace mb::entry

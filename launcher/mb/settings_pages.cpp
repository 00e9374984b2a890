/*
 * Defines page functions with empty bodies: calling one draws no rows and reads none of its
 * arguments.
 */
#include "launcher/mb/settings_pages.h"

#include "launcher/mb/launcher_app.h"

namespace mb {

void DisplayRows(qrv::Ui&) {}
void GraphicsRows(qrv::Ui&) {}
void GameplayRows(qrv::Ui&, const std::vector<qrv::Option>&, const char*) {}
void CheatsRows(qrv::Ui&) {}
void ControlsRows(qrv::Ui&) {}
void AboutRows(qrv::Ui&, LauncherApp&) {}

}  // namespace mb

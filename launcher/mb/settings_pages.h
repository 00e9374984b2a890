// The launcher's settings pages, each drawn from the settings store through the widget kit.
#pragma once

#include <vector>

#include "launcher/qrv/ui.h"

namespace mb {

class LauncherApp;

void DisplayRows(qrv::Ui& ui);
void GraphicsRows(qrv::Ui& ui);
void GameplayRows(qrv::Ui& ui, const std::vector<qrv::Option>& languages,
                  const char* default_language);
void CheatsRows(qrv::Ui& ui);
void ControlsRows(qrv::Ui& ui);
void AboutRows(qrv::Ui& ui, LauncherApp& app);

}  // namespace mb

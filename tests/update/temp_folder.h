// The shared temporary folder, under this suite's names.
#pragma once
#include "support/temp_folder.h"

namespace qrv::update::test {
using test_support::TempFolder;
}  // namespace qrv::update::test

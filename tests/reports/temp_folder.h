// The shared temporary folder and file helpers, under this suite's names.
#pragma once
#include "support/temp_folder.h"

namespace mb::test {
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;
}  // namespace mb::test

// The synthetic game that every test of this binary uses, and its catalogue, installed as the
// override file before any test runs.
#pragma once

#include "../game_fixture.h"

namespace mbtest {

const SyntheticGame& Game();

}  // namespace mbtest

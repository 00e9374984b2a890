// The injected clock that paces the plain mixer in these tests: it stands still until a test
// moves it, so no thread mixes behind a test's back.
#pragma once
#include "runtime/types.h"

namespace audio_test {
void advance_plain_clock(i64 ns);
}

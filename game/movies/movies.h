// The movie player as far as the start-up relies on it. Until the movie module lands a movie
// is passed over as if its file were missing.
#pragma once
#include "runtime/guest/memory_view.h"

namespace movies {

void movie_play(i32 n);

}  // namespace movies

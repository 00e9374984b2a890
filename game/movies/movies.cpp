/*
 * Accepts a movie number and returns at once, showing nothing.
 */
#include "game/movies/movies.h"

#include "runtime/guest/routine.h"

namespace movies {

void movie_play(i32) {}

MB_GUEST_ROUTINE(0x46A560, movie_play, mb::guest::Watcom);

}  // namespace movies

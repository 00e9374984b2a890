// The runtime's path-mapping hook: redirects the game's own writable files into the user's
// folders and notes the movie the game opens.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>

namespace mb::session {

const char* MapSavePath(const char* host_path, int op, char* out, std::size_t capacity);

// The movie file the game opened last while no movie was playing.
extern std::mutex g_movie_lock;
extern std::string g_movie_file;
extern unsigned g_movie_open_generation;

}  // namespace mb::session

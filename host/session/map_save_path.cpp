/*
 * Decides where a file the game touches really lives: a path redirected by MapGamePath is copied
 * into the caller's buffer, and null is returned when there is none. Along the way it records the
 * movie being opened, under g_movie_lock.
 */
#include "host/session/map_save_path.h"

#include <atomic>
#include <cstring>

#include "assists/hooks/host_calls.h"
#include "host/platform/logger.h"
#include "host/platform/path_mapping.h"
#include "host/session/session_state.h"

namespace mb::session {

std::mutex g_movie_lock;
std::string g_movie_file;
unsigned g_movie_open_generation = 0;

namespace {
std::atomic<int> unclassified{0};

bool ends_with_mve(const std::string& p) {
    if (p.size() < 4) return false;
    const std::string tail = p.substr(p.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so .MVE and .mve both match.
    return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'v' &&
           (tail[3] | 0x20) == 'e';
}

bool is_writing(PathOp op) {
    return op == PathOp::Modify || op == PathOp::Create || op == PathOp::MakeDirectory ||
           op == PathOp::Delete;
}
}  // namespace

const char* MapSavePath(const char* host_path, int op_value, char* out, std::size_t capacity) {
    const std::string path = host_path ? host_path : "";
    const PathOp op = static_cast<PathOp>(op_value);
    if (op == PathOp::Read && ends_with_mve(path) && mb_movie_clock().running == 0) {
        std::lock_guard<std::mutex> lock(g_movie_lock);
        g_movie_file = path;
        // Counting the opens lets a reader notice that the same file was opened again.
        ++g_movie_open_generation;
    }
    std::string mapped, message;
    const bool is_mapped = MapGamePath(g_save_roots, path, op, mapped, &message);
    if (!message.empty()) Log().Write("warn", "files: " + message);
    if (is_mapped) {
        // The terminator needs a byte too: a 10-character path requires a capacity of 11.
        if (mapped.size() + 1 > capacity) return nullptr;
        std::memcpy(out, mapped.c_str(), mapped.size() + 1);
        return out;
    }
    if (is_writing(op)) {
        const std::string relative = RelativeToGame(g_save_roots.game, path);
        // The load stops the counter from growing once it has reached 16; the test on the
        // increment settles races between threads, so at most 16 warnings appear.
        if (!relative.empty() && unclassified.load() < 16 && ++unclassified <= 16)
            Log().Write("warn", "files: the game writes " + relative + " in its own folder");
    }
    return nullptr;
}

}  // namespace mb::session

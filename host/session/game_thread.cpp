/*
 * Runs dos32_run on its own detached thread and passes the result to other threads through
 * g_game_exit, where a negative value means the game has not ended.
 */
#include "host/session/game_thread.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "host/platform/logger.h"
#include "host/session/session_state.h"
#include "runtime/guest_time.h"

namespace mb::session {

void (*g_on_game_ended)() = nullptr;

namespace {
void* GameThread(void*) {
    const int result = dos32_run(g_config);
    // Published before the callback runs, so g_on_game_ended can already read the exit code.
    g_game_exit.exchange(result);
    Log().Write("info", "runtime: dos32_run returned " + std::to_string(result));
    if (g_on_game_ended) g_on_game_ended();
    return nullptr;
}

void sleep_20ms() {
    timespec left{0, 20 * 1000 * 1000};
    // nanosleep stores the unslept time in left, so after a signal the loop sleeps just the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
}  // namespace

bool StartGameThread() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, 0x10000000) == 0;
    pthread_t thread;
    ok = ok && pthread_create(&thread, &attr, GameThread, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (ok) pthread_detach(thread);
    return ok;
}

int WaitForGame(int steps) {
    // The wait ends early once an exit code appears; 50 steps make about one second.
    for (int i = 0; i < steps && g_game_exit.load() < 0; ++i) sleep_20ms();
    return g_game_exit.load();
}

int StopAndWait(int steps) {
    dos32_quit = 1;
    return WaitForGame(steps);
}

}  // namespace mb::session

/*
 * Host calls must be registered after this, because clearing the table drops those of the previous
 * test.
 */
#include "guest_fixture.h"

#include "assists/hooks/host_calls.h"

namespace audio_test {

void install_host_calls() {
    mb_host_calls_clear();
    mb_host_calls_install(0x6A5D30, 0);
}

}  // namespace audio_test

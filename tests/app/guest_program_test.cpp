// Everything the program links registers without conflict: one routine per guest address, guest
// data that agrees wherever two modules declare the same bytes, and an entry point.
#include <gtest/gtest.h>

#include "runtime/guest/image.h"
#include "runtime/guest/routine_registry.h"

namespace {

TEST(GuestProgram, RegistrationsFormOneDispatchTableAndOneImage) {
    std::vector<recomp_dispatch_entry> table;
    std::string error;
    ASSERT_TRUE(mb::guest::build_dispatch_table(mb::guest::registered_routines(), table, error))
        << error;
    std::vector<u8> image;
    ASSERT_TRUE(mb::guest::compose_image(mb::guest::registered_data(), mb::guest::kImageBase,
                                         mb::guest::kImageSize, image, error))
        << error;
    bool has_entry = false;
    for (const auto& e : table) has_entry |= e.va == mb::guest::kEntryVa;
    EXPECT_TRUE(has_entry) << "no routine at the program's entry point";
}

}  // namespace

#include <SDL.h>

namespace {

// The audio device runs on a thread that SDL starts with a small stack; whatever the whole
// program keeps in thread-local storage comes out of that stack, so it must still start.
TEST(WholeProgram, TheAudioDeviceThreadStarts) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    EXPECT_NE(dev, 0u) << SDL_GetError();
    if (dev) SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

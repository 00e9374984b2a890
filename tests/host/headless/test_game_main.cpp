// The program entry of the test build: the real session host, no launcher and no sound. The
// test build has no graphics module, so the sprite drawer's templates are put into the built-in
// image here, as the real program image holds them; MB_TEST_BREAK_TEMPLATES then changes one
// byte of them, as a damaged or unexpected image would have it.
#include <cstdlib>
#include <cstring>

#include "assists/sprite/sprite_code.h"
#include "host/session/session_services.h"
#include "runtime/guest/image.h"

int main(int argc, char** argv) {
    auto& image = const_cast<std::vector<u8>&>(mb::guest::recomp_image());
    u32 count = 0;
    const mb_sprite_template* templates = mb_sprite_templates(&count);
    for (u32 i = 0; i < count; ++i)
        std::memcpy(&image[templates[i].address - mb::guest::kImageBase], templates[i].bytes,
                    templates[i].length);
    if (std::getenv("MB_TEST_BREAK_TEMPLATES")) image[templates[0].address - mb::guest::kImageBase] ^= 0xFF;
    mb::session::SessionServices services;
    return mb::session::RunMain(argc, argv, services);
}

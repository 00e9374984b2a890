/*
 * Captures the current guest screen into a Picture whose pixels start as 0xDEADBEEF, exposing
 * unwritten ones.
 */
#include "pc_fixture.h"

#include "runtime/screen_readout.h"

namespace pc_test {

Picture frame(int max_w, int max_h) {
    Picture p;
    p.px.assign(static_cast<size_t>(max_w) * max_h, 0xDEADBEEF);
    p.ok = dos32_frame(p.px.data(), max_w, max_h, &p.w, &p.h);
    return p;
}

}  // namespace pc_test

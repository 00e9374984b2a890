// Two small routines of the start-up module: the request to rebuild the grid of visible cells,
// and the removal of the files that a wildcard search names.
#include "game/crt/dos_files.h"
#include "game/startup/startup.h"
#include "game/startup/startup_addresses.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
constexpr mb::guest::Global<i16> view_grid_rebuild{0x69C3D2};
}  // namespace

void view_redraw_request() {
    view_grid_rebuild = 1;
}

// Each match is removed under its bare name, so the removal addresses the current directory,
// not the folder of the pattern.
void files_delete_matching(u32 pattern) {
    mb::guest::FuncScope f(kFilesDeleteMatchingVa);
    TextFrame t;
    const auto record = mb::guest::GuestPtr<crt::FindRecord>(t.alloc(sizeof(crt::FindRecord)));
    for (u32 r = crt::dos_findfirst(crt::gstr(pattern), 0, record); r == 0;
         r = crt::dos_findnext(record)) {
        crt::remove(crt::gstr(record.addr() + 30));
    }
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x420DC0, view_redraw_request, Watcom);
MB_GUEST_ROUTINE(kFilesDeleteMatchingVa, files_delete_matching, Watcom);

}  // namespace startup

#include "saves/editor_page.h"

namespace mb::save {

// The digest of the 1.2 executable, whose save format the editor writes; the built-in
// catalogue of known releases gives the same digest as every release's code digest. The
// value below is a stand-in of the right form until the catalogue's digest is shared here.
const char* const kProvenExeSha256 =
    "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace mb::save

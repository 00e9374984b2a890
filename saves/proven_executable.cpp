#include "saves/editor_page.h"

namespace mb::save {

// The digest of the 1.2 executable, whose save format the editor writes: the code digest that
// every release of the built-in catalogue of known releases carries (the catalogue's digests
// are placeholders until they are filled in from genuine copies; this one follows them).
const char* const kProvenExeSha256 =
    "0000000000000000000000000000000000000000000000000000000000000012";

}  // namespace mb::save

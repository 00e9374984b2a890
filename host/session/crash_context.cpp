/*
 * Formats the session's state into a caller-supplied buffer for crash reports, cutting text that
 * does not fit.
 */
#include "host/session/crash_context.h"

#include <cstdio>

#include "host/session/session_state.h"
#include "runtime/fault.h"

namespace mb::session {

// The last-melee description comes from the combat hooks once they exist; until then it is
// empty.
const char* (*g_combat_describe_last)() = nullptr;

const char* CrashOriginal() { return g_original_build.empty() ? nullptr : g_original_build.c_str(); }

int CrashContext(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    char guest[1024];
    if (dos32_describe_context(guest, sizeof guest) <= 0) guest[0] = 0;
    // The hook may be unset and its result may be null; both cases print as an empty string.
    const char* combat = g_combat_describe_last ? g_combat_describe_last() : "";
    const int n = std::snprintf(buffer, size, "%s\nSettings: %s\nGuest: %s\nCombat: %s\n",
                                g_layout_summary.c_str(), g_settings_path_text, guest,
                                combat ? combat : "");
    if (n < 0) return 0;
    // snprintf returns the length the whole text would need, so cut text is reported as size - 1:
    // 50 needed in a 10-byte buffer gives 9.
    return static_cast<std::size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

void CrashContextHook(char* buffer, std::size_t size) { CrashContext(buffer, size); }

}  // namespace mb::session

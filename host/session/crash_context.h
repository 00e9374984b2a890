// What crash reports say about the session: the identified game build and a context text.
#pragma once
#include <cstddef>

namespace mb::session {

// The identification of the game build, or null before the game was identified.
const char* CrashOriginal();
// Layout summary, settings path, guest context; no allocation and no lock (it runs inside the
// fatal-signal handling). Returns the length written, at most size - 1.
int CrashContext(char* buffer, std::size_t size);
void CrashContextHook(char* buffer, std::size_t size);

}  // namespace mb::session

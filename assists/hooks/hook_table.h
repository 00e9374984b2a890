// The table of every hook the translated guest program reaches: wrapped guest functions by
// their guest address and inline sites by the address of the instruction they precede.
#pragma once
#include "runtime/types.h"

// Connects every hook of the table whose guest routine or site exists in this build; returns
// how many were connected.
int mb_hooks_install();

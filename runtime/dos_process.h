// DOS process services of INT 21h.
#pragma once
#include "runtime/guest_call.h"
#include "runtime/run.h"

void dos32_int21(dos32_regs& r);

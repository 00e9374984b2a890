// CD audio through the CD-ROM extension's multiplex interface (INT 2Fh AH=15h): one drive D:
// with a fake device driver and a play-position model that advances with guest time at 75
// sectors per second. The sound itself is left to an optional host hook.
#pragma once
#include "runtime/guest_call.h"

// Called when play starts (track, offset in sectors from the track's start, length in sectors)
// and with (0, 0, 0) when it stops. Null here.
extern void (*dos32_cd_play)(int track, u32 offset, u32 length);

// Sets the track table from the track lengths in sectors.
void dos32_cd_tracks(int count, const int* lengths);

void cd_start_play();
void cd_stop();

void dos32_mscdex(dos32_regs& r);

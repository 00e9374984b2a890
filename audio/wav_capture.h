// The WAV capture of everything the producer sends to the device: 48 kHz 16-bit stereo PCM
// behind a 44-byte RIFF header whose sizes are rewritten when the capture closes.
#pragma once
#include <cstdio>

#include "runtime/types.h"

// Writes the 44-byte header for data_bytes of PCM at the file's start.
void wav_write_header(std::FILE* file, u32 data_bytes);
// Float sample to the capture's 16-bit value: x 32767, capped at 32767, floored at -32768,
// truncated toward zero.
i16 wav_sample(float s);

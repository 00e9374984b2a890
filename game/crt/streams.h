// Buffered streams of the run-time library over DOS file handles. A stream is a record in
// guest memory; the guest holds its guest address as the handle.
#pragma once
#include "game/crt/strings.h"

namespace crt {

#pragma pack(push, 1)
struct Stream {
    i32 handle;   // DOS handle, -1 while the slot is free
    u32 flags;    // kStream* bits
    u32 buffer;   // guest address of the stream's buffer
    u32 pos;      // read position in the buffer
    u32 count;    // bytes in the buffer (read) or waiting to be written
    i32 ungot;    // pushed-back character, -1 for none
    u32 reserved[2];
};
#pragma pack(pop)
MB_RECORD_SIZE(Stream, 32);

enum : u32 {
    kStreamRead = 1u << 0,
    kStreamWrite = 1u << 1,
    kStreamAppend = 1u << 2,
    kStreamText = 1u << 3,
    kStreamEof = 1u << 4,
    kStreamError = 1u << 5,
    kStreamWriting = 1u << 6,  // the buffer holds output
};

constexpr u32 kMaxStreams = 20;
constexpr i32 kEof = -1;

u32 stream_stdin();
u32 stream_stdout();
u32 stream_stderr();

// Sets up the three standard streams (the library's start-up does this).
void streams_init();

u32 fopen(gstr name, gstr mode);
i32 fclose(u32 stream);
u32 fread(u32 dst, u32 size, u32 n, u32 stream);
u32 fwrite(u32 src, u32 size, u32 n, u32 stream);
i32 fgetc(u32 stream);
gstr fgets(gstr buf, i32 size, u32 stream);
i32 fputc(i32 c, u32 stream);
i32 fputs(gstr s, u32 stream);
i32 ungetc(i32 c, u32 stream);
i32 fseek(u32 stream, i32 offset, i32 whence);
i32 ftell(u32 stream);
i32 fflush(u32 stream);
i32 feof(u32 stream);
i32 puts(gstr s);
i32 vfprintf(u32 stream, gstr fmt, u32 va_list);
i32 vfscanf(u32 stream, gstr fmt, u32 va_list);

// Typed callers: crt::fprintf(stream, fmt, {a, b}).
i32 fprintf(u32 stream, gstr fmt, std::initializer_list<u32> args = {});

// Flushes and closes every open stream (program exit).
void streams_close_all();

}  // namespace crt

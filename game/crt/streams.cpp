/*
 * Implements buffered guest streams on top of DOS handle calls. The records and their buffers lie
 * in the library's guest data, and the guest names a stream by the address of its record. Input
 * runs from DOS through raw_get, which refills the buffer, to get_char, which handles pushed-back
 * characters and text mode; output runs through put_char and raw_put into the buffer and leaves by
 * flush_output and write_raw. One buffer serves both directions, and kStreamWriting tells which
 * one it holds at the moment.
 */
#include "game/crt/streams.h"

#include <cstring>

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "game/crt/format.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
// The table has 0x1000 bytes before the buffers begin, so kMaxStreams records must fit in that;
// behind it each slot owns 4096 bytes.
constexpr u32 kStreamTable = kDataBase + 0x1000;
constexpr u32 kBuffers = kDataBase + 0x2000;
constexpr u32 kBufferSize = 4096;
constexpr u32 kInitFlag = kDataBase + 0x0F00;

mb::guest::GuestPtr<Stream> slot(u32 i) {
    return mb::guest::GuestPtr<Stream>(kStreamTable + i * sizeof(Stream));
}

// The stream record of a handle the guest passed, or null when it is not an open stream.
Stream* open_stream(u32 stream) {
    // The address must be the exact start of a record inside the table; an address in the middle
    // of a record is refused, as is a slot whose handle is -1.
    if (stream < kStreamTable || stream >= kStreamTable + kMaxStreams * sizeof(Stream)) return nullptr;
    if ((stream - kStreamTable) % sizeof(Stream)) return nullptr;
    Stream* s = mb::guest::GuestPtr<Stream>(stream).operator->();
    return s->handle >= 0 ? s : nullptr;
}

void ensure_init() {
    // The flag lives in guest memory, so a stream call made before the start-up code still finds a
    // valid table.
    if (!rd32(kInitFlag)) streams_init();
}

bool write_raw(Stream* s, u32 src, u32 n) {
    // Append mode moves to the end of the file before each write of the buffer, so the data lands
    // there even after an fseek elsewhere.
    if (s->flags & kStreamAppend) {
        DosRegs seek;
        seek.eax = 0x4202;
        seek.ebx = static_cast<u32>(s->handle);
        dos(seek);
    }
    // DOS may write fewer bytes than asked, so the rest is tried again. A successful call that
    // wrote 0 bytes (a full disk) counts as an error; otherwise the loop would never end.
    while (n) {
        DosRegs r;
        r.eax = 0x4000;
        r.ebx = static_cast<u32>(s->handle);
        r.ecx = n;
        r.edx = src;
        if (!dos(r) || (r.eax & 0xFFFF) == 0) {
            s->flags |= kStreamError;
            return false;
        }
        const u32 wrote = r.eax & 0xFFFF;
        src += wrote;
        n -= wrote;
    }
    return true;
}

bool flush_output(Stream* s) {
    if (!(s->flags & kStreamWriting)) return true;
    const bool ok = write_raw(s, s->buffer, s->count);
    // The buffer is emptied even when the write failed: those bytes are given up, and a later
    // flush does not try them again.
    s->count = 0;
    s->flags &= ~kStreamWriting;
    return ok;
}

// Gives back what was read ahead, so that the handle's position is the stream's position.
void drop_read_ahead(Stream* s) {
    if (s->flags & kStreamWriting) return;
    // With 4096 bytes buffered and 100 consumed, DOS stands 3996 bytes too far on. The seek by
    // -3996 from the current position goes out as CX = 0xFFFF, DX = 0xF064.
    const u32 ahead = s->count - s->pos;
    if (ahead) {
        DosRegs r;
        r.eax = 0x4201;
        r.ebx = static_cast<u32>(s->handle);
        const u32 back = 0u - ahead;
        r.ecx = back >> 16;
        r.edx = back & 0xFFFF;
        dos(r);
    }
    s->pos = s->count = 0;
}

// Next raw byte of the file, -1 at the end.
i32 raw_get(Stream* s) {
    if (s->pos >= s->count) {
        if (!flush_output(s)) return kEof;
        DosRegs r;
        r.eax = 0x3F00;
        r.ebx = static_cast<u32>(s->handle);
        r.ecx = kBufferSize;
        r.edx = s->buffer;
        if (!dos(r)) {
            s->flags |= kStreamError;
            return kEof;
        }
        s->pos = 0;
        // DOS returns the count in AX, and a successful read of 0 bytes means end of file. The
        // flag is therefore set by the read that finds nothing, not by the one that takes the last
        // byte.
        s->count = r.eax & 0xFFFF;
        if (s->count == 0) {
            s->flags |= kStreamEof;
            return kEof;
        }
    }
    return rd8(s->buffer + s->pos++);
}

bool raw_put(Stream* s, u8 c) {
    // Switching from reading to writing: the read-ahead must be given back before the flag is set,
    // because drop_read_ahead does nothing on a writing stream and the bytes would land too far on
    // in the file.
    if (!(s->flags & kStreamWriting)) {
        drop_read_ahead(s);
        s->flags |= kStreamWriting;
        s->count = 0;
    }
    wr8(s->buffer + s->count++, c);
    // Flushing as soon as the buffer is full keeps count below kBufferSize on entry, so the store
    // above stays inside this slot's buffer.
    if (s->count == kBufferSize) return flush_output(s);
    return true;
}

i32 get_char(Stream* s) {
    // A pushed-back character is returned as it is, without the text-mode checks below.
    if (s->ungot >= 0) {
        const i32 c = s->ungot;
        s->ungot = -1;
        return c;
    }
    for (;;) {
        const i32 c = raw_get(s);
        if (c == '\r' && (s->flags & kStreamText)) continue;  // text mode drops carriage returns
        if (c == 0x1A && (s->flags & kStreamText)) {  // end-of-file mark in text files
            s->flags |= kStreamEof;
            return kEof;
        }
        return c;
    }
}

bool put_char(Stream* s, u8 c) {
    // Text mode writes a newline as CR LF, the reverse of what get_char drops; if the CR fails,
    // the newline is not tried.
    if (c == '\n' && (s->flags & kStreamText) && !raw_put(s, '\r')) return false;
    return raw_put(s, c);
}

// Parses an open mode: returns false for a mode the library does not know.
bool parse_mode(const std::string& mode, u32& flags, bool& create, bool& truncate) {
    if (mode.empty()) return false;
    // Text is the default and 'b' takes it away. The letters after the first may come in either
    // order: "rb+" and "r+b" both give a binary stream for reading and writing. On a false return
    // the outputs are not to be used.
    flags = kStreamText;
    create = truncate = false;
    switch (mode[0]) {
        case 'r': flags |= kStreamRead; break;
        case 'w': flags |= kStreamWrite; create = truncate = true; break;
        case 'a': flags |= kStreamWrite | kStreamAppend; create = true; break;
        default: return false;
    }
    for (std::size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+') flags |= kStreamRead | kStreamWrite;
        else if (mode[i] == 'b') flags &= ~kStreamText;
        else if (mode[i] == 't') flags |= kStreamText;
        else return false;
    }
    return true;
}
}  // namespace

u32 stream_stdin() { return slot(0).addr(); }
u32 stream_stdout() { return slot(1).addr(); }
u32 stream_stderr() { return slot(2).addr(); }

// Wipes every record without flushing or closing it, so it belongs before any stream is in use.
// Handle -1 marks a free slot, ungot -1 an empty push-back.
void streams_init() {
    for (u32 i = 0; i < kMaxStreams; ++i) {
        Stream* s = slot(i).operator->();
        std::memset(s, 0, sizeof *s);
        s->handle = -1;
        s->ungot = -1;
        s->buffer = kBuffers + i * kBufferSize;
    }
    const u32 std_flags[3] = {kStreamRead | kStreamText, kStreamWrite | kStreamText,
                              kStreamWrite | kStreamText};
    // Slots 0 to 2 take the DOS handles of the same number: input, output and error.
    for (u32 i = 0; i < 3; ++i) {
        slot(i)->handle = static_cast<i32>(i);
        slot(i)->flags = std_flags[i];
    }
    wr32(kInitFlag, 1);
}

u32 fopen(gstr name, gstr mode) {
    ensure_init();
    if (!name || !mode) return 0;
    u32 flags;
    bool create, truncate;
    if (!parse_mode(to_host(mode), flags, create, truncate)) return 0;
    u32 free_slot = kMaxStreams;
    // The search starts at 3, so the standard slots are never handed out.
    for (u32 i = 3; i < kMaxStreams; ++i) {
        if (slot(i)->handle < 0) {
            free_slot = i;
            break;
        }
    }
    if (free_slot == kMaxStreams) return 0;
    // DOS access codes: 0 read, 1 write, 2 both. "r+" and "a+" give 2, plain "a" gives 1.
    const u32 access = (flags & kStreamRead) && (flags & kStreamWrite) ? 2
                       : (flags & kStreamWrite)                        ? 1
                                                                       : 0;
    DosRegs r;
    bool ok = false;
    if (truncate) {
        r.eax = 0x3C00;  // create or truncate
        r.ecx = 0;
        r.edx = name.addr();
        ok = dos(r);
    } else {
        // Append tries to open first, because creating would cut an existing file to nothing; it
        // creates only when the open fails.
        r.eax = 0x3D00 | access;
        r.edx = name.addr();
        ok = dos(r);
        if (!ok && create) {
            r = DosRegs{};
            r.eax = 0x3C00;
            r.edx = name.addr();
            ok = dos(r);
        }
    }
    if (!ok) return 0;
    Stream* s = slot(free_slot).operator->();
    s->handle = static_cast<i32>(r.eax & 0xFFFF);
    s->flags = flags;
    s->pos = s->count = 0;
    s->ungot = -1;
    return slot(free_slot).addr();
}

i32 fclose(u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s) return -1;
    // Flushed first, while the handle is still open. The result is 0 only when both the flush and
    // the close succeed.
    const bool flushed = flush_output(s);
    DosRegs r;
    r.eax = 0x3E00;
    r.ebx = static_cast<u32>(s->handle);
    // The standard handles 0 to 2 are not closed in DOS and keep their slots; others are closed,
    // and handle -1 frees the slot.
    const bool closed = s->handle < 3 ? true : dos(r);
    if (s->handle >= 3) s->handle = -1;
    s->flags = 0;
    s->pos = s->count = 0;
    s->ungot = -1;
    return flushed && closed ? 0 : -1;
}

u32 fread(u32 dst, u32 size, u32 n, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s || size == 0 || n == 0) return 0;
    // 64 bits, so that size * n cannot wrap.
    const u64 total = static_cast<u64>(size) * n;
    u64 got = 0;
    while (got < total) {
        const i32 c = get_char(s);
        if (c < 0) break;
        wr8(dst + static_cast<u32>(got++), static_cast<u8>(c));
    }
    // Only whole items count: with size 4 and 10 bytes left, all 10 are stored but the result is
    // 2.
    return static_cast<u32>(got / size);
}

u32 fwrite(u32 src, u32 size, u32 n, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s || size == 0 || n == 0) return 0;
    const u64 total = static_cast<u64>(size) * n;
    u64 put = 0;
    while (put < total && put_char(s, rd8(src + static_cast<u32>(put)))) ++put;
    // Counts source bytes, so the CR added before a newline in text mode does not change the
    // result. Bytes accepted here may still be waiting in the buffer.
    return static_cast<u32>(put / size);
}

i32 fgetc(u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    return s ? get_char(s) : kEof;
}

gstr fgets(gstr buf, i32 size, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s || size <= 0) return gstr();
    i32 n = 0;
    // Leaves room for the terminator: size 5 takes at most 4 characters. A newline ends the line
    // and is kept.
    while (n < size - 1) {
        const i32 c = get_char(s);
        if (c < 0) break;
        wr8(buf.addr() + n++, static_cast<u8>(c));
        if (c == '\n') break;
    }
    // With size 1 nothing can be read, so the result is an empty string, not null.
    if (n == 0 && size > 1) return gstr();  // end of file before any character
    wr8(buf.addr() + n, 0);
    return buf;
}

i32 fputc(i32 c, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s || !put_char(s, static_cast<u8>(c))) return kEof;
    return c & 0xFF;
}

i32 fputs(gstr str, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s) return kEof;
    for (u32 i = 0; rd8(str.addr() + i); ++i)
        if (!put_char(s, rd8(str.addr() + i))) return kEof;
    return 0;
}

i32 ungetc(i32 c, u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    // Only one character can wait at a time; a second one is refused until the first is read.
    // Pushing back -1 is refused too.
    if (!s || c < 0 || s->ungot >= 0) return kEof;
    s->ungot = c & 0xFF;
    s->flags &= ~kStreamEof;
    return c & 0xFF;
}

i32 fseek(u32 stream, i32 offset, i32 whence) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s || whence < 0 || whence > 2) return -1;
    if (!flush_output(s)) return -1;
    // Example: DOS at 4096 with 4096 buffered and 10 consumed; a seek by 5 becomes 5 - 4086 =
    // -4081 and lands on 15. A pushed-back character takes off one more.
    if (whence == 1) {
        // relative to the stream's position, not to what was read ahead
        offset -= static_cast<i32>(s->count - s->pos) + (s->ungot >= 0 ? 1 : 0);
    }
    s->pos = s->count = 0;
    s->ungot = -1;
    DosRegs r;
    r.eax = 0x4200 | static_cast<u32>(whence);
    r.ebx = static_cast<u32>(s->handle);
    r.ecx = static_cast<u32>(offset) >> 16;
    r.edx = static_cast<u32>(offset) & 0xFFFF;
    if (!dos(r)) return -1;
    s->flags &= ~kStreamEof;
    return 0;
}

i32 ftell(u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s) return -1;
    DosRegs r;
    // A seek by nothing from the current position only asks where DOS stands; the answer comes in
    // DX:AX. Waiting output lies after that point and is added, read-ahead lies before it and is
    // subtracted: at 4096 with 4086 unread and one pushed back, the result is 9.
    r.eax = 0x4201;
    r.ebx = static_cast<u32>(s->handle);
    if (!dos(r)) return -1;
    const u32 at = ((r.edx & 0xFFFF) << 16) | (r.eax & 0xFFFF);
    if (s->flags & kStreamWriting) return static_cast<i32>(at + s->count);
    return static_cast<i32>(at - (s->count - s->pos) - (s->ungot >= 0 ? 1 : 0));
}

i32 fflush(u32 stream) {
    ensure_init();
    // Stream 0 means all open streams; the loop goes on after a failure, so one bad stream does
    // not keep the others from being flushed.
    if (stream == 0) {
        i32 result = 0;
        for (u32 i = 0; i < kMaxStreams; ++i)
            if (slot(i)->handle >= 0 && fflush(slot(i).addr()) != 0) result = kEof;
        return result;
    }
    Stream* s = open_stream(stream);
    if (!s) return kEof;
    return flush_output(s) ? 0 : kEof;
}

i32 feof(u32 stream) {
    ensure_init();
    Stream* s = open_stream(stream);
    return s && (s->flags & kStreamEof) ? 1 : 0;
}

i32 puts(gstr str) {
    ensure_init();
    const u32 out = stream_stdout();
    if (fputs(str, out) != 0 || fputc('\n', out) < 0) return kEof;
    // Flushed at once, so the line does not wait for a full buffer.
    fflush(out);
    return 1;
}

namespace {
i32 print_formatted(u32 stream, gstr fmt, ArgReader& args) {
    const std::string text = format(to_host(fmt), args);
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s) return -1;
    for (char c : text)
        if (!put_char(s, static_cast<u8>(c))) return -1;
    // The length of the formatted text, before text mode adds any CR.
    return static_cast<i32>(text.size());
}
}  // namespace

i32 vfprintf(u32 stream, gstr fmt, u32 va_list) {
    ArgReader args = ArgReader::guest(va_list);
    return print_formatted(stream, fmt, args);
}

i32 fprintf(u32 stream, gstr fmt, std::initializer_list<u32> list) {
    ArgReader args = ArgReader::host(std::vector<u32>(list));
    return print_formatted(stream, fmt, args);
}

i32 vfscanf(u32 stream, gstr fmt, u32 va_list) {
    ensure_init();
    Stream* s = open_stream(stream);
    if (!s) return -1;
    ArgReader ptrs = ArgReader::guest(va_list);
    // The scanner reads through get_char, so push-back and text mode apply. The character that
    // ended the last field stays in `ungot` for the next read; -1 is not stored.
    return scan(
        to_host(fmt), ptrs, [s]() { return get_char(s); },
        [s](i32 c) {
            if (c >= 0) s->ungot = c;
        });
}

void streams_close_all() {
    ensure_init();
    for (u32 i = 0; i < kMaxStreams; ++i) {
        if (slot(i)->handle < 0) continue;
        // The standard streams are only flushed and stay usable; the others are flushed and
        // closed, which frees their slots.
        if (i < 3)
            fflush(slot(i).addr());
        else
            fclose(slot(i).addr());
    }
}

namespace {
void fprintf_entry() {
    // A variadic call passes its arguments on the stack: the return address is at esp, the stream
    // at +4, the format at +8, and the variable arguments from +12 upwards serve as the va_list.
    g_eax = static_cast<u32>(vfprintf(rd32(g_esp + 4), gstr(rd32(g_esp + 8)), g_esp + 12));
    recomp_ret();
}
void fscanf_entry() {
    // Same stack layout as in fprintf_entry; here the arguments from +12 are the addresses to
    // store into.
    g_eax = static_cast<u32>(vfscanf(rd32(g_esp + 4), gstr(rd32(g_esp + 8)), g_esp + 12));
    recomp_ret();
}
}  // namespace

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(40), fopen, Watcom);
MB_GUEST_ROUTINE(routine_va(41), fclose, Watcom);
MB_GUEST_ROUTINE(routine_va(42), fread, Watcom);
MB_GUEST_ROUTINE(routine_va(43), fwrite, Watcom);
MB_GUEST_ROUTINE(routine_va(44), fgetc, Watcom);
MB_GUEST_ROUTINE(routine_va(45), fgets, Watcom);
MB_GUEST_ROUTINE(routine_va(46), fputc, Watcom);
MB_GUEST_ROUTINE(routine_va(47), fputs, Watcom);
MB_GUEST_ROUTINE(routine_va(48), ungetc, Watcom);
MB_GUEST_ROUTINE(routine_va(49), fseek, Watcom);
MB_GUEST_ROUTINE(routine_va(50), ftell, Watcom);
MB_GUEST_ROUTINE(routine_va(51), fflush, Watcom);
MB_GUEST_ROUTINE(routine_va(52), feof, Watcom);
MB_GUEST_ROUTINE(routine_va(53), puts, Watcom);
MB_GUEST_ROUTINE(routine_va(54), vfprintf, Watcom);
MB_GUEST_ROUTINE(routine_va(55), vfscanf, Watcom);
MB_GUEST_RAW(routine_va(56), fprintf_entry);
MB_GUEST_RAW(routine_va(57), fscanf_entry);

}  // namespace crt

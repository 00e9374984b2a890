/*
 * Turns a fault into text: a short emergency entry for the session log, then a full report for the
 * log and for a file beside it. load_maps copies the process's memory map into a static buffer,
 * and address lookups search that copy, so it has to run before either writer. write_report
 * collects the facts in a record, lets crash_report_format write the common part and appends
 * registers and stack addresses to the same buffer. The static buffers are shared without a lock,
 * which relies on the crash guard letting one thread report.
 */
#include "host/platform/crash_report.h"

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/platform/crash_internal.h"
#include "host/platform/logger.h"

namespace mb::crash {

namespace {

// At 262144 bytes this is four times the size of the crash guard's 65536-byte signal stack, so it
// could not be a local variable.
char maps[262144];
size_t maps_used = 0;
char location[300];
char original_text[256];
char session[64];
char context_text[8192];
char report_text[16384];
// Sized for the longest stem that write_crash_file accepts: 4289 characters plus the 11 bytes of
// ".crash.txt" with its zero make exactly 4300.
char crash_path[4300];

// Only lower-case digits count, which is how the kernel prints the memory map; -1 tells read_hex
// where the number ends.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads lower-case hexadecimal digits; false when there are none.
bool read_hex(const char*& p, const char* end, uint64_t& value) {
    // Each digit shifts the value by four bits: "7f3" goes through 7 and 127 to 2035. On return p
    // stands on the first character that is not a digit, so the caller can check the separator
    // there.
    value = 0;
    const char* start = p;
    while (p < end && hex_value(*p) >= 0) value = (value << 4) | uint64_t(hex_value(*p++));
    return p != start;
}

const ucontext_t* as_context(const void* context) {
    return static_cast<const ucontext_t*>(context);
}

// The index is one of the REG_ constants of x86-64 Linux. Without a context the result is 0, so
// the writers print a zero address instead of reading through null.
uint64_t reg(const void* context, int index) {
    if (!context) return 0;
    return uint64_t(as_context(context)->uc_mcontext.gregs[index]);
}

// Gives up silently on any failure, since write_report has already sent the same text to the log.
void write_crash_file(size_t length) {
    const char* log = mb_log_session_path();
    if (!log || !log[0]) return;
    // The report goes beside the log: the log's name up to its extension, plus ".crash.txt".
    size_t len = std::strlen(log);
    const char* slash = std::strrchr(log, '/');
    const char* dot = std::strrchr(log, '.');
    // The dot counts only within the file name: "/logs/run.log" becomes "/logs/run.crash.txt",
    // while "/logs.d/run" keeps its full name as the stem and becomes "/logs.d/run.crash.txt".
    size_t stem = (dot && (!slash || dot > slash)) ? size_t(dot - log) : len;
    if (stem >= 4290) return;
    std::memcpy(crash_path, log, stem);
    std::memcpy(crash_path + stem, ".crash.txt", sizeof ".crash.txt");
    // Uses the bare system calls because stdio may hold a lock or allocate, which a signal handler
    // must avoid. A file left under the same name is overwritten.
    int fd = open(crash_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, report_text + done, length - done);
        // write may store only part of the text or be interrupted by a signal; both continue the
        // loop. Any other error, or no progress, ends it and keeps what was written so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
}

}  // namespace

// When the map cannot be opened, maps_used stays 0; every lookup then fails and addresses are
// reported as lying in no module.
void load_maps() {
    maps_used = 0;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The kernel hands the map out in pieces, so reading goes on until it returns nothing. The
    // last byte is kept for the zero, and a map that is too long is cut.
    while (maps_used < sizeof maps - 1) {
        ssize_t n = read(fd, maps + maps_used, sizeof maps - 1 - maps_used);
        if (n <= 0) break;
        maps_used += size_t(n);
    }
    close(fd);
    maps[maps_used] = '\0';
}

// Searches line by line for the range that holds the address. A line such as "1000-3000 r-xp 200
// 08:01 77 /lib/x.so" gives start, end, permissions, file offset and path. entry is written only
// on success.
int find_mapping(uint64_t address, map_entry& entry) {
    const char* p = maps;
    const char* end = maps + maps_used;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol) eol = end;
        const char* q = p;
        // Moves to the next line before parsing, so each continue below skips a malformed or
        // unsuitable line without looping on it. After a last line without a newline, p passes end
        // and the search stops.
        p = eol + 1;
        uint64_t start = 0, stop = 0;
        if (!read_hex(q, eol, start) || q >= eol || *q != '-') continue;
        ++q;
        if (!read_hex(q, eol, stop)) continue;
        // The end address is the first byte after the range: 1000-3000 holds 2fff but not 3000.
        if (!(start <= address && address < stop)) continue;
        if (q < eol && *q == ' ') ++q;
        map_entry e{};
        e.start = start;
        e.end = stop;
        int n = 0;
        while (n < 4 && q < eol && *q != ' ') e.perms[n++] = *q++;
        e.perms[n] = '\0';
        if (q < eol && *q == ' ') ++q;
        if (!read_hex(q, eol, e.offset)) continue;
        while (q < eol && *q == ' ') ++q;
        while (q < eol && *q != ' ') ++q;  // device
        while (q < eol && *q == ' ') ++q;
        while (q < eol && *q != ' ') ++q;  // inode
        while (q < eol && *q == ' ') ++q;
        // Points into the maps buffer and has no zero of its own, so path_length must bound every
        // use, and the next load_maps invalidates it. Taking the rest of the line keeps spaces
        // within a path.
        e.path = q;
        e.path_length = size_t(eol - q);
        entry = e;
        return 1;
    }
    return 0;
}

// Writes the file name and the offset within that file, which stays the same wherever the module
// was loaded. With a range starting at hex 1000 and a file offset of 200, address 1450 gives 450 +
// 200 = +0x650. Anonymous memory and names such as "[stack]" do not begin with a slash and count
// as no module.
void describe(text_buffer& b, uint64_t address) {
    map_entry e;
    if (find_mapping(address, e) && e.path_length > 0 && e.path[0] == '/') {
        const char* name = e.path;
        // strrchr would run past the end of this path, so the last slash is found by a counted
        // loop.
        for (size_t i = 0; i < e.path_length; ++i)
            if (e.path[i] == '/') name = e.path + i + 1;
        for (const char* c = name; c < e.path + e.path_length; ++c) text_ch(b, *c);
        text_str(b, "+0x");
        text_hex(b, address - e.start + e.offset);
        return;
    }
    text_str(b, "no module");
}

// Written before the full report, so the log already has the main facts if the longer work fails.
void write_emergency_line(int signal, const siginfo_t* info, const void* context,
                          const char* reason, uint32_t code) {
    text_buffer b = text_init(line, sizeof line);
    text_str(b, "CRASH: ");
    // Signal 0 comes from mb_crash_guard_report_here, where the code identifies the problem
    // instead of a signal number.
    if (signal != 0) {
        const char* name = crash_signal_name(signal);
        text_str(b, name ? name : "signal");
        text_str(b, " (signal ");
        text_dec(b, uint64_t(uint32_t(signal)));
        text_str(b, ", code ");
        text_dec(b, info ? uint64_t(uint32_t(info->si_code)) : 0);
        text_str(b, ")");
    } else {
        text_str(b, mb_crash_code_name(code));
        text_str(b, " (0x");
        text_hex(b, code);
        text_str(b, ")");
    }
    if (reason) {
        text_str(b, " [");
        text_str(b, reason);
        text_str(b, "]");
    }
    uint64_t rip = reg(context, REG_RIP);
    text_str(b, "\n  rip 0x");
    text_hex(b, rip);
    text_str(b, " = ");
    describe(b, rip);
    // For these two signals si_addr is the memory address that was touched; for SIGFPE and SIGILL
    // it is the instruction, which the rip line already shows.
    if ((signal == SIGSEGV || signal == SIGBUS) && info) {
        uint64_t addr = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
        text_str(b, "\n  fault address 0x");
        text_hex(b, addr);
        text_str(b, ": ");
        map_entry e;
        // The permissions help to tell causes apart: a fault in a region marked r--p suggests a
        // write to read-only memory, an unmapped address a stray pointer.
        if (find_mapping(addr, e)) {
            text_str(b, "mapped memory, ");
            text_str(b, e.perms);
            text_str(b, ", region 0x");
            text_hex(b, e.start);
            text_str(b, "+0x");
            text_hex(b, e.end - e.start);
        } else {
            text_str(b, "unmapped memory");
        }
    }
    text_str(b, "\n  thread ");
    text_dec(b, uint64_t(uint32_t(owner_thread.load())));
    text_str(b, ", ");
    // Whole seconds only, so 1999 ms prints as 1.
    text_dec(b, uptime_ms() / 1000);
    text_str(b, " s after start\n");
    write_text(line);
}

void write_report(int signal, const siginfo_t* info, const void* context, const char* reason,
                  uint32_t code) {
    crash_report_t r;
    // Fields not set below stay zero, so parameter_count is 0 and the formatter lists no
    // parameters.
    std::memset(&r, 0, sizeof r);
    r.title = "Linux fatal signal";
    r.reason = reason;
    r.product = hooks.version;
    r.port_build = hooks.build;
    if (hooks.original_game) {
        const char* game = hooks.original_game();
        if (game) {
            // Copies the name into a fixed buffer, which cuts it at 255 characters.
            text_buffer g = text_init(original_text, sizeof original_text);
            text_str(g, game);
            r.original_game = original_text;
        }
    }
    r.signal = signal;
    r.signal_code = info ? info->si_code : 0;
    // The exception code is kept only when there is no signal, matching the two layouts that the
    // formatter chooses between.
    r.exception_code = signal == 0 ? code : 0;
    r.address = reg(context, REG_RIP);
    text_buffer loc = text_init(location, sizeof location);
    describe(loc, r.address);
    r.module = location;
    if ((signal == SIGSEGV || signal == SIGBUS) && info) {
        r.has_fault_address = 1;
        r.fault_address = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    r.thread_id = uint64_t(uint32_t(owner_thread.load()));
    r.process_id = uint64_t(getpid());
    const char* log = mb_log_session_path();
    if (log && log[0]) {
        const char* name = std::strrchr(log, '/');
        name = name ? name + 1 : log;
        const char* dot = std::strrchr(name, '.');
        // The session name is the log's file name without its extension: "run7.log" gives "run7".
        // A name with no dot, or with its only dot in front, leaves the session unset and its line
        // out.
        if (dot && dot > name) {
            text_buffer s = text_init(session, sizeof session);
            for (const char* c = name; c < dot; ++c) text_ch(s, *c);
            r.session = session;
        }
    }
    // Emptied first in case the hook writes nothing, and closed with a zero afterwards in case it
    // fills the buffer, because the formatter measures this text with strlen.
    context_text[0] = '\0';
    if (hooks.context) {
        hooks.context(context_text, sizeof context_text);
        context_text[sizeof context_text - 1] = '\0';
    }
    r.extra_text = context_text;
    r.uptime_ms = uptime_ms();

    size_t len = crash_report_format(&r, report_text, sizeof report_text);
    // Set up by hand with the current length, so appending continues where the formatter stopped;
    // text_init would erase its text.
    text_buffer b{report_text, sizeof report_text, len};
    if (context) {
        static const struct {
            const char* name;
            int index;
        } kRegs[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX},
                     {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},
                     {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},
                     {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15},
                     {"rip", REG_RIP}};
        text_str(b, "Native registers:");
        for (const auto& rg : kRegs) {
            text_str(b, " ");
            text_str(b, rg.name);
            text_str(b, "=0x");
            text_hex(b, reg(context, rg.index));
        }
        text_str(b, "\n");
    }
    text_str(b, "Native call stack (code addresses on the stack):\n");
    int found = 0;
    if (context) {
        uint64_t rsp = reg(context, REG_RSP);
        // Looks at up to 128 eight-byte slots from the stack pointer, 1024 bytes in all, and lists
        // at most 16 hits. This is a scan, not an unwinding: besides real return addresses it can
        // show stale ones or stored function pointers.
        for (int k = 0; k < 128 && found < 16; ++k) {
            uint64_t slot = rsp + uint64_t(k) * 8;
            map_entry e;
            // Checks that the whole slot lies in readable memory before touching it, because a bad
            // stack pointer would otherwise cause a second fault inside the handler. Ends the scan
            // at the edge of the mapping.
            if (!find_mapping(slot, e) || slot + 8 > e.end || e.perms[0] != 'r') break;
            uint64_t value;
            // memcpy is used because a damaged stack pointer need not be aligned to eight bytes.
            std::memcpy(&value, reinterpret_cast<const void*>(uintptr_t(slot)), sizeof value);
            map_entry code_map;
            // Small values are plain numbers more often than code, so they are dropped before the
            // slower search. The third permission character is x for executable memory. A hit in
            // slot 3 prints as rsp+0x18.
            if (value > 0xFFFF && find_mapping(value, code_map) && code_map.perms[2] == 'x') {
                text_str(b, "  rsp+0x");
                text_hex(b, uint64_t(k) * 8);
                text_str(b, " = ");
                describe(b, value);
                text_str(b, "\n");
                ++found;
            }
        }
    }
    if (found == 0) text_str(b, "  none\n");
    for (int i = 0; i < 60; ++i) text_ch(b, '=');
    text_str(b, "\n");
    // The log comes first, so the report survives there even when the separate file cannot be
    // created.
    write_text(report_text);
    write_crash_file(b.length);
}

}  // namespace mb::crash

namespace {

struct out_text {
    char* data;
    size_t size;
    size_t length;
};

// Bounded formatted append: nothing once fewer than 2 bytes are free, longer items are cut.
__attribute__((format(printf, 2, 3))) void add(out_text& o, const char* format, ...) {
    // length stays below size throughout, so this subtraction cannot wrap around.
    if (o.size - o.length < 2) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(o.data + o.length, o.size - o.length, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length it wanted, not what it stored. With 10 bytes free and an item
    // of 25, nine characters and the zero fit, so length grows by 9; one byte is then free and
    // later calls add nothing.
    o.length += (size_t(n) < o.size - o.length) ? size_t(n) : o.size - o.length - 1;
}

// Treats null and empty text alike, so a heading is not left without a value.
const char* or_text(const char* text, const char* fallback) {
    return (text && text[0]) ? text : fallback;
}

}  // namespace

extern "C" {

// Builds the common part of the report from the record alone and returns its length without the
// zero. A null record gives empty text and 0; a buffer that is too small gives a shortened but
// terminated report.
size_t crash_report_format(const crash_report_t* r, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!r) return 0;
    out_text o{out, size, 0};
    static const char kRule[] = "============================================================";
    add(o, "%s\nCRASH REPORT\n%s\n", kRule, kRule);
    add(o, "%s\n", or_text(r->title, "Fatal error"));
    if (r->reason && r->reason[0]) add(o, "Reason: %s\n", r->reason);
    add(o, "Product: Mirebrook Ravudiduze %s\n", or_text(r->product, "unknown"));
    if (r->session && r->session[0]) add(o, "Session: %s\n", r->session);
    if (r->port_build && r->port_build[0]) add(o, "Port build: %s\n", r->port_build);
    if (r->original_game && r->original_game[0]) add(o, "Original game: %s\n", r->original_game);
    unsigned long long ms = r->uptime_ms;
    // Hours are not wrapped at a day: 3725000 ms prints as 01:02:05, and one hundred hours as
    // 100:00:00.
    add(o, "Uptime: %02llu:%02llu:%02llu\n", ms / 3600000ULL, (ms / 60000ULL) % 60,
        (ms / 1000ULL) % 60);
    // A zero signal selects the exception layout, any other value the signal layout.
    if (r->signal == 0) {
        const char* name = crash_exception_name(r->exception_code);
        if (name)
            add(o, "Exception code: 0x%08X (%s)\n", r->exception_code, name);
        else
            add(o, "Exception code: 0x%08X\n", r->exception_code);
        add(o, "Exception address: 0x%016llX\n", (unsigned long long)r->address);
        add(o, "Exception flags: 0x%08X\n", r->exception_flags);
    } else {
        add(o, "Signal: %d (%s), code %d\n", r->signal,
            or_text(crash_signal_name(r->signal), "unknown"), r->signal_code);
        add(o, "Instruction address: 0x%016llX\n", (unsigned long long)r->address);
    }
    add(o, "Faulting module: %s\n", or_text(r->module, "unknown"));
    if (r->signal == 0) {
        // Counts above 15 are cut to 15, the most parameters a Windows exception record carries.
        unsigned count = r->parameter_count > 15 ? 15 : r->parameter_count;
        add(o, "Exception parameters: %u\n", count);
        for (unsigned i = 0; i < count; ++i)
            add(o, "  parameter[%u]: 0x%016llX\n", i, (unsigned long long)r->parameters[i]);
        // For access violations and in-page errors the first parameter is the kind of access and
        // the second the address, hence the need for two. An unknown kind drops its line but still
        // prints the address.
        if ((r->exception_code == 0xC0000005u || r->exception_code == 0xC0000006u) && count >= 2) {
            const char* access = r->parameters[0] == 0   ? "read"
                                 : r->parameters[0] == 1 ? "write"
                                 : r->parameters[0] == 8 ? "execute"
                                                         : nullptr;
            if (access) add(o, "Memory access: %s\n", access);
            add(o, "Referenced address: 0x%016llX\n", (unsigned long long)r->parameters[1]);
        }
    } else if (r->has_fault_address) {
        add(o, "Referenced address: 0x%016llX\n", (unsigned long long)r->fault_address);
    }
    add(o, "Thread ID: %llu\n", (unsigned long long)r->thread_id);
    add(o, "Process ID: %llu\n", (unsigned long long)r->process_id);
    if (r->extra_text && r->extra_text[0]) {
        // The text is not empty here, so n is at least 1 and its last character can be read. A
        // newline is added only when it is missing.
        size_t n = std::strlen(r->extra_text);
        add(o, "%s%s", r->extra_text, r->extra_text[n - 1] == '\n' ? "" : "\n");
    }
    return o.length;
}

// Returns null for an unknown code, and the formatter then prints the number alone.
const char* crash_exception_name(uint32_t code) {
    switch (code) {
        case 0x80000002u:
            return "DATATYPE_MISALIGNMENT";
        case 0xC0000005u:
            return "ACCESS_VIOLATION";
        case 0xC0000006u:
            return "IN_PAGE_ERROR";
        case 0xC0000008u:
            return "STATUS_INVALID_HANDLE";
        case 0xC0000017u:
            return "STATUS_NO_MEMORY";
        case 0xC000001Du:
            return "ILLEGAL_INSTRUCTION";
        case 0xC0000025u:
            return "STATUS_NONCONTINUABLE_EXCEPTION";
        case 0xC0000094u:
            return "INTEGER_DIVIDE_BY_ZERO";
        case 0xC0000095u:
            return "INTEGER_OVERFLOW";
        case 0xC0000096u:
            return "PRIVILEGED_INSTRUCTION";
        case 0xC00000FDu:
            return "STATUS_STACK_OVERFLOW";
        case 0xC000013Au:
            return "STATUS_CONTROL_C_EXIT";
        case 0xC0000374u:
            return "STATUS_HEAP_CORRUPTION";
        case 0xC0000409u:
            return "STATUS_STACK_BUFFER_OVERRUN";
        case 0xE06D7363u:
            return "C++ EXCEPTION";
        default:
            return nullptr;
    }
}

// Covers the same five signals that the crash guard handles, by their Linux numbers. Null lets
// each caller choose its own wording for the rest.
const char* crash_signal_name(int signal) {
    switch (signal) {
        case 4:
            return "SIGILL";
        case 6:
            return "SIGABRT";
        case 7:
            return "SIGBUS";
        case 8:
            return "SIGFPE";
        case 11:
            return "SIGSEGV";
        default:
            return nullptr;
    }
}

// Replaces the extension of source with .dmp, numbering from 2 upwards: "run.log" gives "run.dmp"
// for index 0 or 1 and "run_3.dmp" for index 3.
int crash_dump_path(char* out, size_t size, const char* source, int index) {
    if (!source || !out) return 0;
    const char* dot = std::strrchr(source, '.');
    if (!dot) return 0;
    const char* slash = std::strrchr(source, '/');
    const char* back = std::strrchr(source, '\\');
    // A dot before the last separator belongs to a folder name, so there is no extension to
    // replace. Both slash styles are recognised.
    if ((slash && dot < slash) || (back && dot < back)) return 0;
    int stem = int(dot - source);
    int n = index < 2 ? std::snprintf(out, size, "%.*s.dmp", stem, source)
                      : std::snprintf(out, size, "%.*s_%d.dmp", stem, source, index);
    // snprintf returns the full length it needed, so a value of size or more means the path was
    // cut, and the result is 0.
    return (n >= 1 && size_t(n) < size) ? 1 : 0;
}
}

/*
 * Checks the file wrappers' error handling and the tracing of heap calls inside guest runs.
 * Critical errors are counted against a limit that wrapper calls start afresh, and failed reads
 * and seeks go to an installed callback. The heap tests write a trace file in the guest, then
 * parse it on the host after the run. Fatal heap errors show a message box, wait for a key and end
 * the run with code 1.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/crt/streams.h"
#include "game/system/file_wrappers.h"
#include "game/system/heap_trace.h"
#include "runtime/guest/routine.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;

struct Wrappers : SystemTest {
    // Reads the trace from the host side of the game folder; a file that was never created gives
    // an empty string.
    std::string log() const {
        std::ifstream in(hd("TRACE.LOG"), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// The error callback the tests install: records each message (one stack argument).
std::vector<std::string> reported;
// The list outlives a test, so a test that uses it has to clear it before its run.
void record_report(gstr message) {
    reported.push_back(crt::to_host(message));
}
constexpr u32 kRecorder = 0x07200000;
MB_GUEST_ROUTINE(kRecorder, record_report, mb::guest::StackCaller);

TEST_F(Wrappers, CriticalErrorsAreRetriedNineTimesThenFail) {
    run([] {
        // The open fails on purpose: the call is needed because wrappers set the limit and zero
        // the count.
        const u32 f = sys::file_open(gstr(text("NONE")), gstr(text("rb")));
        EXPECT_EQ(f, 0u);
        EXPECT_EQ(sys::critical_error_limit, 10u);
        EXPECT_EQ(sys::critical_error_count, 0u);
        std::vector<u32> answers;
        for (int i = 0; i < 11; ++i) answers.push_back(sys::file_critical_error_handler(0, 0, 0));
        // The count rises before it meets the limit: the ninth call makes 9, below 10, and answers
        // 1, the tenth reaches 10 and answers 3. In DOS critical error handling 1 means retry and
        // 3 means fail.
        EXPECT_EQ(answers, (std::vector<u32>{1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3}));
        EXPECT_EQ(sys::critical_error_count, 11u);
        // three errors then success: the count stays until the next wrapper call
        sys::file_open(gstr(text("NONE")), gstr(text("rb")));
        for (int i = 0; i < 3; ++i) sys::file_critical_error_handler(0, 0, 0);
        EXPECT_EQ(sys::critical_error_count, 3u);
        // Any wrapper call would do; this one is made for its reset, not for its result.
        sys::file_tell(0);
        EXPECT_EQ(sys::critical_error_count, 0u);
    });
}

TEST_F(Wrappers, FailuresAreReportedThroughTheCallback) {
    write_text(hd("ONE.TXT"), "x");
    reported.clear();
    run([] {
        const u32 f = sys::file_open(gstr(text("ONE.TXT")), gstr(text("rb")));
        ASSERT_NE(f, 0u);
        EXPECT_EQ(sys::file_getc(f), 'x');
        // no callback: silent
        EXPECT_EQ(sys::file_getc(f), -1);
        sys::file_error_handler_install(kRecorder);
        EXPECT_EQ(sys::file_error_callback, kRecorder);
        EXPECT_EQ(sys::file_getc(f), -1);
        // The scratch text serves as a writable buffer; its 16 reserved bytes cover the 8 allowed
        // here.
        EXPECT_FALSE(sys::file_gets(gstr(text("buffer")), 8, f));
        EXPECT_NE(sys::file_seek(f, -100, 0), 0);
        // A failed open reports nothing, which is why four failures after the install leave three
        // messages.
        EXPECT_EQ(sys::file_open(gstr(text("MISSING")), gstr(text("rb"))), 0u);
        EXPECT_EQ(sys::file_close(f), 0);
    });
    EXPECT_EQ(reported,
              (std::vector<std::string>{"Unable to read from file\n", "Unable to read from file\n",
                                        "Unable to seek in file\n"}));
}

TEST_F(Wrappers, HeapTraceLinesAndFailures) {
    run([] {
        sys::debug_level = 1;
        sys::debug_log = crt::fopen(gstr(text("TRACE.LOG")), gstr(text("wb")));
        const u32 a = sys::mem_alloc(100, gstr(text("x")));
        // The trace shows the product, 4 * 34 = 136, rather than the two factors.
        const u32 c = sys::mem_calloc(4, 34, gstr(text("y")));
        for (u32 i = 0; i < 136; ++i) ASSERT_EQ(rd8(c + i), 0) << i;
        sys::mem_free(a);
        // any level but 1 traces nothing
        sys::debug_level = 2;
        sys::mem_free(sys::mem_alloc(5, gstr(text("z"))));
        sys::debug_level = 1;
        sys::mem_free(c);
        crt::fclose(sys::debug_log);
        // The level is still 1, so the missing log alone must silence the last pair of calls.
        sys::debug_log = 0;
        sys::mem_free(sys::mem_alloc(5, gstr(text("no log"))));
    });
    const std::string l = log();
    std::istringstream lines(l);
    std::string first, second, third, fourth;
    std::getline(lines, first), std::getline(lines, second), std::getline(lines, third),
        std::getline(lines, fourth);
    // 25 characters up to the pointer label, 4 for "ptr=", 8 hex digits, 3 spaces and the
    // one-letter tag make 41. The offsets 25, 29 and 37 below follow from this.
    ASSERT_EQ(first.size(), 41u) << first;
    EXPECT_EQ(first.substr(0, 25), "MALLOC:  size=     100   ");
    EXPECT_EQ(first.substr(25, 4), "ptr=");
    EXPECT_EQ(first.substr(37), "   x");
    EXPECT_EQ(second.substr(0, 29), "CALLOC:  size=     136   ptr=");
    EXPECT_EQ(second.substr(37), "   y");
    EXPECT_EQ(third.substr(0, 29), "FREE:                    ptr=");
    EXPECT_EQ(third.substr(29), first.substr(29, 8)) << "the pointer allocated first";
    EXPECT_EQ(fourth.substr(29), second.substr(29, 8));
    EXPECT_FALSE(std::getline(lines, first)) << "nothing traced at level 2 or without a log";

    struct Case {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    // 10 * 0x08000000 is 1342177280 and still fits 32 bits. 0x10000 * 0x10001 is 0x100010000,
    // whose low 32 bits are a modest 65536; the size becomes all ones instead, printed as -1, so
    // the request fails.
    const Case cases[] = {
        {"mem_alloc of 0", [] { sys::mem_alloc(0, gstr(text("x"))); },
         "OUT OF MEMORY allocating: x (0 bytes)"},
        {"mem_calloc beyond the heap", [] { sys::mem_calloc(10, 0x08000000, gstr(text("big"))); },
         "OUT OF MEMORY allocating: big (1342177280 bytes)"},
        {"mem_calloc whose product does not fit 32 bits",
         [] { sys::mem_calloc(0x10000, 0x10001, gstr(text("wrap"))); },
         "OUT OF MEMORY allocating: wrap (-1 bytes)"},
        {"a null free", [] { sys::mem_free(0); }, "tried to free null pointer"},
    };
    for (const Case& c : cases) {
        // The reset removes the previous case's box, which could otherwise satisfy the check. The
        // one key answers the box's wait; without it the run would end with 99 instead of 1.
        neighbours() = Neighbours{};
        neighbours().keys = {'x'};
        EXPECT_EQ(run([&] {
                      sys::debug_level = 1;
                      // Mode "wb" empties the file for each case, so the check after the loop sees
                      // the null free alone. No case closes the log, so its line has to reach the
                      // disk as the run ends.
                      sys::debug_log = crt::fopen(gstr(text("TRACE.LOG")), gstr(text("wb")));
                      c.body();
                  }),
                  1)
            << c.what;
        EXPECT_TRUE(box_shows(c.message)) << c.what << ":\n" << neighbours().last_box;
    }
    // the null free's trace line stands before the message
    EXPECT_EQ(log(), "FREE:                    ptr=00000000\n");
}

}  // namespace

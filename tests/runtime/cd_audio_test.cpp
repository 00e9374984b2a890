/*
 * Tests the CD drive emulation from the guest's side: requests are written into guest memory, sent
 * through int 2Fh, and their results read back from the same memory. The helpers build on each
 * other: mscdex raises the interrupt, request sends a command, and ioctl_in, play and audio_status
 * fill in particular requests. Drive state outlasts a test, so tests set up the tracks they rely
 * on or stop play first. Playing time passes by adding to guest_time.
 */
#include "runtime/cd_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos_guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_time.h"

namespace dostest {
namespace {

constexpr u32 kRequest = 0x20000;
// A real-mode segment counts 16 bytes, so 2100:0000 is linear 0x2100 * 16 = 0x21000.
constexpr u32 kControl = 0x21000;  // 2100:0000

class CdAudio : public DosTest {
   protected:
    void TearDown() override {
        // The play hook and the virtual clock are globals, so they are reset here or the next test
        // would inherit them.
        dos32_cd_play = nullptr;
        dos32_virtual_clock = 0;
        DosTest::TearDown();
    }
};

// Packs minute, second and frame into one byte each, at 75 frames a second and with the two-second
// offset of 150. Sector 1000 becomes 1150, which is 00:15:25 or 0x000F19; the bytes are binary,
// not BCD.
u32 red_book(u32 sector) {
    const u32 s = sector + 150;
    return (s / 4500) << 16 | ((s / 75) % 60) << 8 | (s % 75);
}

dos32_regs mscdex(u32 al, u32 ebx = 0, u32 ecx = 0) {
    dos32_regs r = regs(0x1500 | al, ebx, ecx);
    return call(0x2F, r);
}

// Sends a device request and returns its status word.
u16 request(u8 command) {
    // The command is at byte 2 of the request and the status comes back at byte 3. The 3 passed in
    // ECX is the drive number.
    wr8(kRequest + 2, command);
    mscdex(0x10, kRequest, 3);
    return rd16(kRequest + 3);
}

u16 ioctl_in(u8 code, u8 arg = 0) {
    // Cleared first, so an answer left by an earlier call cannot satisfy a check.
    std::memset(dos32_mem(kControl), 0, 16);
    wr8(kControl, code);
    // Carries the track number for code 0x0B; a query that answers from this byte on overwrites
    // it.
    wr8(kControl + 1, arg);
    wr32(kRequest + 0x0E, 0x21000000);  // far pointer 2100:0000
    return request(0x03);
}

// Takes the start as a sector number, or in Red Book form when red is set, and the count in
// sectors. It also checks that the play was logged, even for a count of 0. It captures stderr
// itself, so it must not be called inside another capture.
u16 play(u32 start, u32 count, bool red = false) {
    wr8(kRequest + 0x0D, red ? 1 : 0);
    wr32(kRequest + 0x0E, start);
    wr32(kRequest + 0x12, count);
    testing::internal::CaptureStderr();
    const u16 status = request(0x84);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[cd] play "), std::string::npos) << log;
    return status;
}

// The audio status: paused flag, start and end.
struct AudioStatus {
    // from and end are sector numbers.
    u16 paused;
    u32 from, end;
};
AudioStatus audio_status() {
    ioctl_in(0x0F);
    return {rd16(kControl + 1), rd32(kControl + 3), rd32(kControl + 7)};
}

// The CD state lives for the whole process, so the start-up disc is checked in a fresh one.
TEST_F(CdAudio, StartUpDiscIsOneDataTrack) {
    // This style runs the test program afresh for the child, where a plain fork would copy the CD
    // state earlier tests left behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = true;
            run([&] {
                ioctl_in(0x0A);
                ok = ok && rd8(kControl + 1) == 1 && rd8(kControl + 2) == 1;
                ok = ok && rd32(kControl + 3) == 0x00000200u;  // lead-out 00:02:00
                // Tracks 0 and 7 are not on the disc and must give the same entry as track 1.
                for (u8 t : {0, 1, 7}) {
                    ioctl_in(0x0B, t);
                    ok = ok && rd32(kControl + 2) == 0x00000200u && rd8(kControl + 6) == 0x41;
                }
            });
            std::fprintf(stderr, ok ? "start-up disc ok\n" : "start-up disc wrong\n");
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "start-up disc ok");
}

TEST_F(CdAudio, MultiplexFunctions) {
    run([&] {
        dos32_regs r = mscdex(0x00);
        EXPECT_EQ(r.ebx & 0xFFFF, 1u);
        EXPECT_EQ(r.ecx & 0xFFFF, 3u);
        r = mscdex(0x0B, 0, 3);
        EXPECT_EQ(ax(r), 0x5AD8u);
        EXPECT_EQ(r.ebx & 0xFFFF, 0xADADu);
        r = mscdex(0x0B, 0, 2);
        EXPECT_EQ(ax(r), 0u);
        EXPECT_EQ(r.ebx & 0xFFFF, 0xADADu);
        EXPECT_EQ(mscdex(0x0C).ebx & 0xFFFF, 0x0215u);
        mscdex(0x0D, kBufAt);
        EXPECT_EQ(rd8(kBufAt), 3);
        mscdex(0x01, kBufAt);
        EXPECT_EQ(rd8(kBufAt), 0);
        // A far pointer 0060:0000, which is linear 0x600, where the device header is read next.
        EXPECT_EQ(rd32(kBufAt + 1), 0x00600000u);
        EXPECT_EQ(rd32(0x600), 0xFFFFFFFFu);
        EXPECT_EQ(rd16(0x604), 0xC800);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(0x60A)), 8), "MSCD001 ");
        // Drive letters count from 1 here, so 4 is the drive that the interrupt calls 3.
        EXPECT_EQ(rd8(0x614), 4);
        EXPECT_EQ(rd8(0x615), 1);
        // The address that the log lines below end with.
        g_cur_func = 0x00401234;
        testing::internal::CaptureStderr();
        dos32_regs in = regs(0x1505);
        // Carry is set beforehand so that a handler clearing it would be noticed.
        in.eflags |= 1;
        const dos32_regs out = call(0x2F, in);
        EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);  // carry and all else unchanged
        // The same call again must add no second line: the expected log has 0x1505 once.
        call(0x2F, in);
        call(0x2F, regs(0x4310));  // another multiplex function
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: unhandled int 2Fh (MSCDEX) 0x1505 0 (from 0x00401234)\n"
                  "dos32: unhandled int 2Fh 0x4310 0 (from 0x00401234)\n");
    });
}

TEST_F(CdAudio, DeviceInformation) {
    run([&] {
        request(0x85);  // whatever an earlier run left playing: paused, then idle
        request(0x85);
        EXPECT_EQ(ioctl_in(0x04), 0x0100);
        const u8 channels[8] = {0x00, 0xFF, 0x01, 0xFF, 0x02, 0x00, 0x03, 0x00};
        EXPECT_EQ(std::memcmp(dos32_mem(kControl + 1), channels, 8), 0);
        ioctl_in(0x06);
        EXPECT_EQ(rd32(kControl + 1), 0x00000210u);
        ioctl_in(0x09);
        EXPECT_EQ(rd8(kControl + 1), 1);
        wr8(kControl, 3);
        EXPECT_EQ(request(0x0C), 0x0100);
        EXPECT_EQ(request(0x7E), 0x0100);  // unknown commands are done too
        setenv("DOS32_CDLOG", "", 1);      // set, even empty, logs every request
        testing::internal::CaptureStderr();
        ioctl_in(0x06);
        request(0x85);
        unsetenv("DOS32_CDLOG");
        // The variable is gone by now and this request must not be logged, so the setting is
        // looked up anew and not remembered.
        ioctl_in(0x06);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[cd] req 0x3 code 0x6\n[cd] req 0x85 code 0\n");
    });
}

TEST_F(CdAudio, PlayAdvancesWithGuestTime) {
    run([&] {
        dos32_virtual_clock = 1;
        // The tracks start at sectors 0, 1000 and 5500, and the disc ends at 6250.
        const int lengths[] = {1000, 4500, 750};
        dos32_cd_tracks(3, lengths);
        // 150 sectors at 75 a second last two seconds. The status is 0x0100 for done plus 0x0200
        // for busy while audio plays.
        EXPECT_EQ(play(1000, 150), 0x0300);  // track 2 from its start, two seconds
        guest_time += 1.0;
        EXPECT_EQ(ioctl_in(0x0C), 0x0300);
        EXPECT_EQ(rd8(kControl + 1), 0x01);
        EXPECT_EQ(rd8(kControl + 2), 2);
        EXPECT_EQ(rd8(kControl + 4), 0);  // relative 00:01:00
        EXPECT_EQ(rd8(kControl + 5), 1);
        EXPECT_EQ(rd8(kControl + 6), 0);
        // One second is 75 sectors, so play stands at 1075, which is 00:16:25 on the disc and
        // 00:01:00 within track 2.
        const u32 abs = red_book(1075);
        EXPECT_EQ(rd8(kControl + 8), abs >> 16 & 0xFF);
        EXPECT_EQ(rd8(kControl + 9), abs >> 8 & 0xFF);
        EXPECT_EQ(rd8(kControl + 10), abs & 0xFF);
        AudioStatus s = audio_status();
        // While playing, the start stays where the play began, although the position has moved on.
        EXPECT_EQ(s.from, 1000u);
        EXPECT_EQ(s.end, 1150u);
        // Makes 2.01 seconds in all, just past the end of the two-second play.
        guest_time += 1.01;
        EXPECT_EQ(ioctl_in(0x09), 0x0100);  // played to its end
        s = audio_status();
        EXPECT_EQ(s.paused, 0);
        // Once the play has run out, the start moves up to its end.
        EXPECT_EQ(s.from, 1150u);
        // the Red Book form of sector 0 is 00:02:00
        play(0x000200, 10, true);
        EXPECT_EQ(audio_status().from, 0u);
    });
}

TEST_F(CdAudio, StopPausesAndResumeContinues) {
    run([&] {
        dos32_virtual_clock = 1;
        request(0x85);  // whatever an earlier run left playing: paused, then idle
        request(0x85);
        // Static so that the hook, a lambda without captures, can reach it; cleared because it
        // would survive a repeated run.
        static std::vector<std::vector<u32>> calls;
        calls.clear();
        dos32_cd_play = [](int t, u32 offset, u32 length) {
            calls.push_back({static_cast<u32>(t), offset, length});
        };
        const int lengths[] = {1000, 4500};
        dos32_cd_tracks(2, lengths);
        // Starts 100 sectors into track 2 and ends at 1850.
        play(1100, 750);
        guest_time += 2.0;
        EXPECT_EQ(request(0x85), 0x0100);
        AudioStatus s = audio_status();
        EXPECT_EQ(s.paused, 1);
        // Two seconds are 150 sectors, so 1250 is expected, with one sector allowed for rounding.
        EXPECT_GE(s.from, 1250u);
        EXPECT_LE(s.from, 1251u);
        const u32 stopped_at = s.from;
        guest_time += 5.0;  // paused: the position stays
        EXPECT_EQ(audio_status().from, stopped_at);
        EXPECT_EQ(request(0x88), 0x0300);
        EXPECT_EQ(audio_status().paused, 0);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], (std::vector<u32>{2, 100, 750}));
        // A stop reaches the hook as a call with all zeros.
        EXPECT_EQ(calls[1], (std::vector<u32>{0, 0, 0}));
        // Resuming plays what is left: stopped at 1250, that is offset 250 in track 2 for 600
        // sectors.
        EXPECT_EQ(calls[2], (std::vector<u32>{2, stopped_at - 1000, 1850 - stopped_at}));
        // stop twice: the second clears the pause, so resume does nothing
        request(0x85);
        request(0x85);
        EXPECT_EQ(audio_status().paused, 0);
        EXPECT_EQ(request(0x88), 0x0100);
        // play with a count of 0 leaves play stopped at the start
        play(0, 300);
        EXPECT_EQ(play(500, 0), 0x0100);
        EXPECT_EQ(audio_status().from, 500u);
    });
}

TEST_F(CdAudio, TrackTable) {
    run([&] {
        const int lengths[] = {1000, 4500, 750};
        dos32_cd_tracks(3, lengths);
        ioctl_in(0x0A);
        EXPECT_EQ(rd8(kControl + 2), 3);
        // The lead-out follows the last track: 1000 + 4500 + 750 = 6250.
        EXPECT_EQ(rd32(kControl + 3), red_book(6250));
        ioctl_in(0x0B, 2);
        EXPECT_EQ(rd32(kControl + 2), red_book(1000));
        // An audio track; the start-up disc's data track has 0x41 here.
        EXPECT_EQ(rd8(kControl + 6), 0x01);
        ioctl_in(0x0B, 4);  // out of range: track 1
        EXPECT_EQ(rd32(kControl + 2), red_book(0));
        dos32_cd_tracks(0, nullptr);  // one track of one sector
        ioctl_in(0x0A);
        EXPECT_EQ(rd8(kControl + 2), 1);
        EXPECT_EQ(rd32(kControl + 3), red_book(1));
        // More tracks than a disc can have: the table keeps the first 99, so the lead-out is at 99
        // * 75 = 7425, or 01:41:00.
        std::vector<int> many(120, 75);
        dos32_cd_tracks(120, many.data());
        ioctl_in(0x0A);
        EXPECT_EQ(rd8(kControl + 2), 99);
        EXPECT_EQ(rd32(kControl + 3), red_book(99 * 75));
    });
}

}  // namespace
}  // namespace dostest

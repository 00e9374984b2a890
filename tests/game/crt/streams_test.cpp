#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/crt/format.h"
#include "game/crt/heap.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "support/guest_fixture.h"

namespace {
using crt::gstr;
namespace fs = std::filesystem;

constexpr u32 kName = 0x00600000, kMode = 0x00600100, kBuf = 0x00601000, kFmt = 0x00600200;

struct Streams : testing::Test {
    guest_test::TempDir dir;
    Dos32Config config = guest_test::default_config();
    void SetUp() override { config.game_root = dir.path().c_str(); }
    int run(const std::function<void()>& body) { return guest_test::run_guest(body, config); }
    fs::path at(const std::string& name) const { return fs::path(dir.path()) / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

u32 open(const char* name, const char* mode) {
    crt::from_host(gstr(kName), name);
    crt::from_host(gstr(kMode), mode);
    return crt::fopen(gstr(kName), gstr(kMode));
}

TEST_F(Streams, TextModeDropsCarriageReturnsAndFgetsKeepsItsLimit) {
    write("CONFIG", "MUSIC_VOL=4\r\nSFX_VOL=7\r\nlast");
    run([] {
        const u32 f = open("c:\\config", "r");  // any case finds the file
        ASSERT_NE(f, 0u);
        ASSERT_EQ(crt::fgets(gstr(kBuf), 64, f).addr(), kBuf);
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "MUSIC_VOL=4\n");
        // size 5 keeps at most 4 characters
        ASSERT_TRUE(crt::fgets(gstr(kBuf), 5, f));
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "SFX_");
        ASSERT_TRUE(crt::fgets(gstr(kBuf), 64, f));
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "VOL=7\n");
        ASSERT_TRUE(crt::fgets(gstr(kBuf), 64, f));
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "last");
        // end of file before any character: null, buffer unchanged
        crt::from_host(gstr(kBuf), "keep");
        EXPECT_FALSE(crt::fgets(gstr(kBuf), 64, f));
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "keep");
        EXPECT_EQ(crt::fgetc(f), -1);
        EXPECT_EQ(crt::feof(f), 1);
        EXPECT_EQ(crt::fclose(f), 0);
        EXPECT_EQ(crt::fclose(f), -1);  // not open any more
        EXPECT_EQ(crt::fclose(0), -1);
    });
}

TEST_F(Streams, WritingTextAndBinaryAndSeeking) {
    run([] {
        u32 f = open("OUT.TXT", "w");
        ASSERT_NE(f, 0u);
        crt::from_host(gstr(kFmt), "music_vol %d\n");
        EXPECT_EQ(crt::fprintf(f, gstr(kFmt), {12}), 13);
        EXPECT_EQ(crt::fputc('x', f), 'x');
        EXPECT_EQ(crt::fclose(f), 0);

        f = open("DATA.BIN", "wb");
        for (u32 i = 0; i < 10000; ++i) wr8(kBuf + i, static_cast<u8>(i));
        EXPECT_EQ(crt::fwrite(kBuf, 100, 100, f), 100u);
        EXPECT_EQ(crt::ftell(f), 10000);
        EXPECT_EQ(crt::fclose(f), 0);

        f = open("DATA.BIN", "rb");
        EXPECT_EQ(crt::fseek(f, 5000, 0), 0);
        EXPECT_EQ(crt::ftell(f), 5000);
        EXPECT_EQ(crt::fgetc(f), 5000 & 0xFF);
        EXPECT_EQ(crt::ftell(f), 5001);
        EXPECT_EQ(crt::ungetc('Q', f), 'Q');
        EXPECT_EQ(crt::ftell(f), 5000);
        EXPECT_EQ(crt::fgetc(f), 'Q');
        EXPECT_EQ(crt::fseek(f, -1, 2), 0);
        EXPECT_EQ(crt::fgetc(f), 9999 & 0xFF);
        EXPECT_EQ(crt::fgetc(f), -1);
        // reading more than remains gives the whole elements that were there
        crt::fseek(f, 9990, 0);
        EXPECT_EQ(crt::fread(kBuf, 4, 5, f), 2u);
        EXPECT_EQ(crt::fclose(f), 0);

        EXPECT_EQ(open("MISSING.DAT", "r"), 0u);
        EXPECT_EQ(open("OUT.TXT", "q"), 0u);  // an unknown mode
    });
    EXPECT_EQ(read("OUT.TXT"), "music_vol 12\r\nx");
    EXPECT_EQ(read("DATA.BIN").size(), 10000u);
}

TEST_F(Streams, FscanfReadsTheConfigWords) {
    write("CONFIG", "music_vol 12\r\nsfx_vol 3\r\n");
    run([] {
        const u32 f = open("CONFIG", "r");
        crt::from_host(gstr(kFmt), "%s %d");
        wr32(0x00602000, kBuf);
        wr32(0x00602004, 0x00603000);
        EXPECT_EQ(crt::vfscanf(f, gstr(kFmt), 0x00602000), 2);
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "music_vol");
        EXPECT_EQ(rd32(0x00603000), 12u);
        EXPECT_EQ(crt::vfscanf(f, gstr(kFmt), 0x00602000), 2);
        EXPECT_EQ(crt::to_host(gstr(kBuf)), "sfx_vol");
        EXPECT_EQ(crt::vfscanf(f, gstr(kFmt), 0x00602000), -1);
        crt::fclose(f);
    });
}

TEST_F(Streams, ExitFlushesAndClosesOpenStreams) {
    EXPECT_EQ(run([] {
                  const u32 f = open("LOG.TXT", "a");
                  crt::from_host(gstr(kFmt), "line\n");
                  crt::fputs(gstr(kFmt), f);
                  crt::exit(2);
              }),
              2);
    EXPECT_EQ(read("LOG.TXT"), "line\r\n");
    // appending keeps what is there
    run([] {
        const u32 f = open("LOG.TXT", "a");
        crt::from_host(gstr(kFmt), "more\n");
        crt::fputs(gstr(kFmt), f);
        crt::fclose(f);
    });
    EXPECT_EQ(read("LOG.TXT"), "line\r\nmore\r\n");
}

TEST(Heap, AllocationFreeReuseAndExhaustion) {
    guest_test::run_guest([] {
        EXPECT_EQ(crt::malloc(0), 0u);
        const u32 a = crt::malloc(100);
        const u32 b = crt::malloc(100);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        EXPECT_EQ(a % 8, 0u);
        EXPECT_GE(b, a + 100);
        EXPECT_GE(crt::msize(a), 100u);
        std::memset(dos32_mem(a), 0xAB, 100);
        crt::free(a);
        EXPECT_EQ(crt::malloc(64), a);  // the freed block is reused first
        // blocks beyond one chunk come from a further DPMI block
        const u32 big = crt::malloc(3u << 20);
        ASSERT_NE(big, 0u);
        wr8(big + (3u << 20) - 1, 1);
        const u32 zeroed = crt::calloc(16, 16);
        ASSERT_NE(zeroed, 0u);
        for (u32 i = 0; i < 256; ++i) ASSERT_EQ(rd8(zeroed + i), 0) << i;
        // a request near 4 GiB is refused, not wrapped to a small block
        EXPECT_EQ(crt::malloc(0xFFFFFFF0u), 0u);
        EXPECT_EQ(crt::calloc(0x10000, 0x10000), 0u);
        // exhaustion: the heap gives null once the DPMI host has no more memory
        u32 last = 1, count = 0;
        while (last && count < 1000) {
            last = crt::malloc(16u << 20);
            ++count;
        }
        EXPECT_EQ(last, 0u);
        EXPECT_LT(count, 1000u);
        const u32 r = crt::realloc(b, 4000);
        ASSERT_NE(r, 0u);
    });
}

}  // namespace

// The fixture installers are checked against an independent reader: innoextract must list
// and extract the same files from them as our own extractor does.
#include <gtest/gtest.h>

#include "inno_test_util.h"

namespace {

using namespace mbtest;

// Each case goes through both readers, so a mistake shared by the fixture writer and our own
// reader would still show up as a difference.
TEST(InnoFixtureWriter, InnoextractAgrees) {
    if (!HaveTool("innoextract")) GTEST_SKIP() << "innoextract missing";
    struct Case {
        const char* what;
        std::string version;
        uint32_t compression;
        bool in_exe;
        uint32_t slices_per_disk;
    } cases[] = {
        {"5.5.7 lzma in exe", "5.5.7", 3, true, 1},
        {"5.6.0 lzma2 in exe", "5.6.0", 4, true, 1},
        {"5.5.0 lzma slices", "5.5.0", 3, false, 1},
        {"5.6.1 lzma2 slices per disk", "5.6.1", 4, false, 2},
    };
    for (const Case& c : cases) {
        InnoFixture f;
        f.version = c.version;
        f.compression = c.compression;
        f.data_in_exe = c.in_exe;
        f.slices_per_disk = c.slices_per_disk;
        // Small enough that the cases outside the exe are split into several slices, whose names
        // depend on slices_per_disk.
        f.slice_capacity = 50000;
        InnoDataEntry code = DataOf(Pattern(120000, 3, 256), 0);
        // innoextract must undo the call filter as well, so its result confirms the encoding the
        // writer uses.
        code.call_filter = true;
        f.data = {code, DataOf(Pattern(40000, 4, 7), 0), DataOf(Bytes("group"), 1)};
        f.files = {AppFile("{app}\\MB.EXE", 0), AppFile("{app}\\DATA\\VOICES", 1),
                   AppFile("{app}\\DATA\\GROUP01", 2)};
        TempDir dir;
        WriteInstaller(dir, InnoWriter::Build(f));
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup) << c.what << ": " << opened.error;
        auto ours = ExtractAll(*opened.setup);
        ASSERT_TRUE(ours.ok) << c.what << ": " << ours.error;
        // The command runs inside the folder because the slices lie next to setup.exe. A non-zero
        // exit ends the test before any comparison.
        ASSERT_EQ(mbtest::Run("cd " + Quote(dir.path()) + " && innoextract -s -d out setup.exe"), 0)
            << c.what;
        // innoextract puts files for {app} into a folder named app, while our paths leave that
        // part out.
        for (const auto& [path, bytes] : ours.files)
            EXPECT_EQ(ReadFile(dir / ("out/app/" + path)), bytes) << c.what << " " << path;
    }
}

}  // namespace

// The media readers beside the reference tools, on inputs of at least 100 MB, in one run:
// inflate and CRC-32 against zlib, SHA-256 against sha256sum, disc image extraction against
// xorriso, installer extraction on its own. Inputs are made once in a temporary folder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>

#include "deflate_writer.h"
#include "inno_test_util.h"
#include "install/media/disc_image.h"
#include "install/media/inflate.h"
#include "install/versions/sha256.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
// 128 MiB.
constexpr size_t kSize = 128u << 20;

// Text-like data that compresses about as well as game files do.
const std::vector<uint8_t>& Data() {
    // Built on first use and shared by the other inputs, so the benchmarks work on the same bytes.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d = mbtest::Pattern(kSize, 17, 40);
        // Overwrites the first 64 bytes of each 4096-byte block with one letter, giving the
        // compressor long runs to find.
        for (size_t i = 0; i + 64 < d.size(); i += 4096)
            std::fill(d.begin() + i, d.begin() + i + 64, 'x');
        return d;
    }();
    return data;
}

// The folder lives until the program exits, so files made by one benchmark can serve the next.
const mbtest::TempDir& Dir() {
    static mbtest::TempDir dir;
    return dir;
}

const std::vector<uint8_t>& Deflated() {
    static const std::vector<uint8_t> packed = mbtest::ZlibDeflate(Data(), 6);
    return packed;
}

void Inflate_Own(benchmark::State& state) {
    // Fetched ahead of the loop so that generating and packing the data is not timed.
    const auto& packed = Deflated();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations can reuse the memory.
        out.clear();
        if (!mb::Inflate(packed.data(), packed.size(), kSize, &out)) state.SkipWithError("inflate");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void Inflate_Zlib(benchmark::State& state) {
    const auto& packed = Deflated();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        z_stream s{};
        // Negative window bits tell zlib to expect raw deflate, with no zlib header or checksum,
        // in a 32 KiB window.
        inflateInit2(&s, -15);
        s.next_in = const_cast<Bytef*>(packed.data());
        s.avail_in = static_cast<uInt>(packed.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        // The output buffer holds the whole result, so one Z_FINISH call must reach the end of the
        // stream; another result counts as a failure.
        if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib");
        inflateEnd(&s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void Crc32_Own(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mb::Crc32(Data().data(), Data().size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void Crc32_Zlib(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, Data().data(), static_cast<uInt>(Data().size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Writes the shared data to disk once, for the hash benchmarks that read a file.
const fs::path& DataFile() {
    static const fs::path path = [] {
        fs::path p = Dir() / "data.bin";
        mbtest::WriteFile(p, Data());
        return p;
    }();
    return path;
}

void Sha256_Own(benchmark::State& state) {
    std::string digest;
    for (auto _ : state) mb::Sha256File(DataFile(), digest);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void Sha256_Sha256sum(benchmark::State& state) {
    // Building the command also creates the file, before timing starts. The measured time includes
    // launching the process.
    std::string command = "sha256sum " + mbtest::Quote(DataFile());
    for (auto _ : state) mbtest::Run(command);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Builds a disc image once from eight 16 MiB files that together hold the shared data, so
// throughput can be counted with kSize.
const fs::path& IsoFile() {
    static const fs::path path = [] {
        fs::path src = Dir() / "iso-src/DATA";
        for (int i = 0; i < 8; ++i) {
            std::vector<uint8_t> part(Data().begin() + i * (kSize / 8),
                                      Data().begin() + (i + 1) * (kSize / 8));
            mbtest::WriteFile(src / ("FILE" + std::to_string(i) + ".DAT"), part);
        }
        fs::path p = Dir() / "disc.iso";
        // The image is made from the folder above DATA, which puts DATA at the root of the disc.
        mbtest::Run("xorriso -as mkisofs -o " + mbtest::Quote(p) + " " +
                    mbtest::Quote(Dir() / "iso-src"));
        return p;
    }();
    return path;
}

void IsoExtract_Own(benchmark::State& state) {
    for (auto _ : state) {
        fs::path out = Dir() / "iso-own";
        // Old output is removed inside the timed loop, here and in the xorriso run, so both carry
        // that cost.
        fs::remove_all(out);
        fs::create_directories(out / "DATA");
        // The image is opened anew in each iteration, so reading its directory is part of the
        // measurement.
        auto image = mb::DiscImage::Open(IsoFile());
        for (const mb::DiscEntry& e : image->entries) {
            std::ofstream file(out / e.path, std::ios::binary);
            image->Visit(e, [&](const uint8_t* p, uint64_t n) {
                file.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
                // Reports to the reader whether the stream is still good after this write.
                return bool(file);
            });
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void IsoExtract_Xorriso(benchmark::State& state) {
    fs::path out = Dir() / "iso-xorriso";
    // The osirrox option permits xorriso to copy files out of the image to disk.
    std::string command = "xorriso -osirrox on -indev " + mbtest::Quote(IsoFile()) +
                          " -extract / " + mbtest::Quote(out);
    for (auto _ : state) {
        fs::remove_all(out);
        if (mbtest::Run(command) != 0) state.SkipWithError("xorriso");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Makes a test installer once, in a folder of its own. The static flag's initializer does the
// building, so later calls just return the folder.
const mbtest::TempDir& InnoDir() {
    static mbtest::TempDir dir;
    static bool made = [] {
        mbtest::InnoFixture f;
        f.compression = 4;
        f.lzma_preset = 1;
        // Keeps the packed data outside the executable, in slices with a capacity of 32 MiB.
        f.data_in_exe = false;
        f.slice_capacity = 32u << 20;
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> part(Data().begin() + i * (kSize / 4),
                                      Data().begin() + (i + 1) * (kSize / 4));
            // Data entry i and file entry i share an index, which ties each of the four 32 MiB
            // parts to its file.
            f.data.push_back(mbtest::DataOf(std::move(part), i));
            f.files.push_back(mbtest::AppFile("{app}\\DATA\\FILE" + std::to_string(i), i));
        }
        mbtest::WriteInstaller(dir, mbtest::InnoWriter::Build(f));
        return true;
    }();
    (void)made;
    return dir;
}

void InnoExtract_Own(benchmark::State& state) {
    const auto& dir = InnoDir();
    for (auto _ : state) {
        auto opened = mbtest::OpenInstaller(dir);
        fs::path out = dir / "own";
        fs::remove_all(out);
        fs::create_directories(out);
        // Keeps one open stream per installer file, keyed by the entry's address. It is declared
        // inside the loop, so the files are closed, and their buffers flushed, in every iteration.
        std::map<const mb::InnoFile*, std::unique_ptr<std::fstream>> files;
        std::string error;
        bool ok =
            opened.setup &&
            opened.setup->Extract(
                [&](const mb::InnoFile& f, uint64_t offset, const uint8_t* p, uint64_t n) {
                    auto& file = files[&f];
                    if (!file) {
                        fs::path target = out / fs::path(f.path).filename();
                        // Opening an fstream for both reading and writing does not create a file,
                        // so an empty one is made first.
                        std::ofstream(target, std::ios::binary).close();
                        file = std::make_unique<std::fstream>(
                            target, std::ios::binary | std::ios::in | std::ios::out);
                    }
                    // Data is placed by its offset, so the pieces of a file need not arrive in
                    // order.
                    file->seekp(static_cast<std::streamoff>(offset));
                    file->write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
                    return bool(*file);
                },
                error);
        // Reached both when the installer did not open, as the test above then skips Extract, and
        // when extraction failed.
        if (!ok) state.SkipWithError("extract");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// The iteration counts are fixed because one pass handles 128 MiB; the library would otherwise
// choose its own.
BENCHMARK(Inflate_Own)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Inflate_Zlib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Crc32_Own)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Crc32_Zlib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Sha256_Own)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Sha256_Sha256sum)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IsoExtract_Own)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(IsoExtract_Xorriso)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(InnoExtract_Own)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

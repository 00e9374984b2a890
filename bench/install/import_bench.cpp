// Imports a synthetic installation of about 600 MB (its voice file makes up nearly all of it)
// and copies the same tree with cp -r, so the two figures can be compared. The fixture is built
// once under $TMPDIR (or /tmp) and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "install/game_fixture.h"
#include "install/import/import_game.h"

namespace {

using namespace mbtest;

constexpr uint64_t kVoices = 600ull << 20;

struct Fixture {
    Fixture() : game(kVoices) {
        WriteText(dir / "versions.ini", game.Catalogue());
        setenv("MIREBROOK_VERSIONS_FILE", (dir / "versions.ini").c_str(), 1);
        Tree tree = game.Install(true);
        tree.erase("CD/DATA/VOICES");
        WriteTree(dir / "source", tree);
        // The voice file is written in pieces so that it is never held in memory whole.
        std::FILE* f = std::fopen((dir / "source/CD/DATA/VOICES").c_str(), "wb");
        std::vector<uint8_t> block = Pattern(1 << 20, 77);
        for (uint64_t done = 0; done < kVoices; done += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    TempDir dir;
    SyntheticGame game;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Import(benchmark::State& state) {
    Fixture& f = Shared();
    mb::ImportOptions options;
    options.hard_disk = f.dir / "source";
    options.destination = f.dir / "prepared/edition";
    options.staging = f.dir / "staging";
    options.preserve_user_data = false;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.dir / "prepared");
        state.ResumeTiming();
        mb::ImportResult r = mb::ImportGame(options, {}, {});
        if (!r.ok) state.SkipWithError(r.message.c_str());
    }
}

void CopyRecursive(benchmark::State& state) {
    Fixture& f = Shared();
    std::string command = "cp -r " + Quote(f.dir / "source") + " " + Quote(f.dir / "copy");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.dir / "copy");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp -r failed");
    }
}

BENCHMARK(Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CopyRecursive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

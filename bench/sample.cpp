// Time to generate a sample installation and its size on disk (200 000 articles: the benchmarks' scale).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;

// Adds up the sizes of the regular files at any depth below dir. Directories and other entries add
// nothing.
uintmax_t sizeOnDisk(const fs::path& dir) {
    uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// The folder name carries the process id, so two runs at once on one machine write to different
// folders.
void BM_GenerateInstallation(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / ("vorlix-bench-sample-" + std::to_string(::getpid()));
    sample::SampleOptions options;
    options.seed = 1;
    options.articles = state.range(0);
    uintmax_t bytes = 0, shopBytes = 0;
    for (auto _ : state) {
        // Clearing the last pass's output and measuring the result below are both paused out of
        // the timing, so only makeInstallation is timed.
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        auto made = sample::makeInstallation(out, options);
        // On failure the benchmark is marked skipped with the generator's status text. The
        // counters below are then still set, with zero sizes.
        if (!made) {
            state.SkipWithError(made.status().toString().c_str());
            break;
        }
        state.PauseTiming();
        bytes = sizeOnDisk(out);
        shopBytes = fs::file_size(made.value().shopArchive);
        state.ResumeTiming();
    }
    state.counters["articles"] = static_cast<double>(options.articles);
    state.counters["MB_on_disk"] = static_cast<double>(bytes) / 1e6;
    state.counters["shop_archive_MB"] = static_cast<double>(shopBytes) / 1e6;
    fs::remove_all(out);
}

BENCHMARK(BM_GenerateInstallation)->Arg(2000)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

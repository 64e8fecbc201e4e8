// Full-scan throughput of the engine's reader on the largest fixture (every user table, every column decoded),
// beside Debian's mdb-export exporting the same tables from the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFixtures.h"
#include "jet/Jet.h"
#include "jet/db/DatabaseImpl.h"

namespace {

// CPU time used by all threads of this process, in seconds, from the POSIX per-process clock.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Picks the biggest .mdb file in the fixture folder and skips any whose file name contains
// "password". On a tie the first one met is kept, and with no candidate the empty string is
// returned.
std::string largestFixture() {
    std::string best;
    uintmax_t bestSize = 0;
    for (const auto& e : std::filesystem::directory_iterator(benchfixtures::folder())) {
        if (e.path().extension() != ".mdb" || e.path().filename().string().find("password") != std::string::npos)
            continue;
        if (e.file_size() > bestSize) {
            bestSize = e.file_size();
            best = e.path().string();
        }
    }
    return best;
}

// Worked out once on first use and shared by both benchmarks, so both read the same file.
const std::string& fixture() {
    static const std::string path = largestFixture();
    return path;
}

double fileMegabytes() { return double(std::filesystem::file_size(fixture())) / 1e6; }

// state.range(0) sets the engine's page cache size, so the two registrations compare a large cache
// (4096 pages) with a small one (64).
void BM_EngineFullScan(benchmark::State& state) {
    if (!benchfixtures::present(state)) return;
    jet::OpenOptions o;
    o.readOnly = true;
    o.cachePages = size_t(state.range(0));
    auto db = jet::DatabaseImpl::openFile(fixture(), o);
    if (!db) {
        state.SkipWithError(db.status().toString().c_str());
        return;
    }
    // Table objects are looked up before timing starts. Each pass only opens a new scan cursor per
    // table and steps through every row.
    auto names = (*db)->tableNames(false);
    std::vector<jet::Table*> tables;
    for (const auto& n : *names) tables.push_back((*db)->table(n).value());
    int64_t rows = 0, scans = 0;
    size_t peakCached = 0;
    const double cpuStart = cpuSeconds();
    for (auto _ : state) {
        for (jet::Table* t : tables) {
            auto cur = t->scan();
            while (cur.value()->next().value()) {
                benchmark::DoNotOptimize(cur.value()->row().data());
                ++rows;
            }
            // Sampled after each table, so cached_pages_max is the largest cache seen between
            // tables, not within one.
            peakCached = std::max(peakCached, (*db)->pager().cachedPages());
        }
        ++scans;
    }
    const double cpu = cpuSeconds() - cpuStart;
    // Wall-clock rates, and rates per second of CPU time (the machine may be shared).
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    // Each pass counts as reading the whole file once. For example, a 50 MB file scanned 4 times
    // in 2 s gives 100 MB/s.
    state.counters["MB/s"] = benchmark::Counter(fileMegabytes() * double(scans), benchmark::Counter::kIsRate);
    state.counters["rows/cpu_s"] = cpu > 0 ? double(rows) / cpu : 0;
    // The scan count is clamped to one, so a run with no passes divides by 1 rather than 0.
    state.counters["rows/scan"] = double(rows) / double(std::max<int64_t>(scans, 1));
    state.counters["cached_pages_max"] = double(peakCached);
    state.SetLabel(std::filesystem::path(fixture()).filename().string());
}
BENCHMARK(BM_EngineFullScan)->Arg(4096)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows are counted once with the engine before timing, because the tool's output is thrown away.
// rows/s is that count times the number of passes.
void BM_MdbExportFullScan(benchmark::State& state) {
    if (!benchfixtures::present(state)) return;
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(fixture(), o);
    if (!db) {
        state.SkipWithError(db.status().toString().c_str());
        return;
    }
    auto names = (*db)->tableNames(false).value();
    int64_t rowsPerScan = 0;
    for (const auto& n : names) {
        auto cur = (*db)->table(n).value()->scan();
        while (cur.value()->next().value()) ++rowsPerScan;
    }
    // The tool is looked up through the shell. Without it the benchmark is skipped, after the
    // untimed row count.
    if (std::system("command -v mdb-export >/dev/null 2>&1") != 0) {
        state.SkipWithError("mdb-export not installed");
        return;
    }
    int64_t scans = 0;
    for (auto _ : state) {
        for (const auto& n : names) {
            std::string cmd = "mdb-export '" + fixture() + "' '" + n + "' >/dev/null";
            // A failing export marks the benchmark skipped, but the inner loop still runs the
            // remaining tables of that pass.
            if (std::system(cmd.c_str()) != 0) state.SkipWithError("mdb-export failed");
        }
        ++scans;
    }
    state.counters["rows/s"] = benchmark::Counter(double(rowsPerScan * scans), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(fileMegabytes() * double(scans), benchmark::Counter::kIsRate);
    state.counters["rows/scan"] = double(rowsPerScan);
    state.SetLabel(std::filesystem::path(fixture()).filename().string());
}
BENCHMARK(BM_MdbExportFullScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Inserts per second into a table without indexes and into one with two text indexes, committed in batches,
// and the file growth per 100 000 rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/BenchFixtures.h"
#include "jet/Jet.h"

namespace {

// With 100 000 rows, a commit followed by a new begin comes after rows 10 000, 20 000 … 100 000,
// and the commit after the loop closes the last transaction.
constexpr int64_t kCommitEvery = 10000;

// Each run works on a fresh copy in a per-process folder. Replacing the copy's permissions with
// owner read and write lets it be opened for writing whatever mode the fixture has.
std::string scratchCopy(const char* fixture) {
    auto dir = std::filesystem::temp_directory_path() / ("vorlix-bench-insert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto dst = dir / fixture;
    std::filesystem::remove(dst);
    std::filesystem::copy_file(benchfixtures::folder() / fixture, dst);
    std::filesystem::permissions(dst, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return dst.string();
}

// `keyed`: Table1 of the all-types fixture, whose text columns A (primary key) and B carry an index each;
// otherwise Table of the deleted-rows fixture, two text columns and no index.
void insertRows(benchmark::State& state, const char* fixture, const char* table, bool keyed) {
    // Returns at once when the fixtures are not available.
    if (!benchfixtures::present(state)) return;
    const int64_t rows = state.range(0);
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = scratchCopy(fixture);
        const auto before = std::filesystem::file_size(path);
        auto db = jet::Database::open(path);
        if (!db) {
            state.SkipWithError(db.status().toString().c_str());
            return;
        }
        auto t = (*db)->table(table);
        // The row is sized to the table's own column count. Only the keyed table also gets columns
        // 2, 4 and 7.
        const size_t columns = (*t)->def().columns.size();
        state.ResumeTiming();

        if (!(*db)->begin()) state.SkipWithError("begin");
        for (int64_t i = 0; i < rows; ++i) {
            jet::NewRow r(columns);
            // Codes start at ART1000000 and go up by one, so no two rows share a key.
            std::string code = "ART" + std::to_string(1000000 + i);
            r[0] = jet::Value(code);
            r[1] = jet::Value("Libro di testo n. " + std::to_string(i % 977) + " – edizione più recente");
            if (keyed) {
                r[2] = jet::Value(int(i % 200));
                r[4] = jet::Value(int64_t(i));
                r[7] = jet::Value(jet::Currency{int64_t(i % 5000) * 100});
            }
            auto id = (*t)->insert(r);
            if (!id) {
                state.SkipWithError(id.status().toString().c_str());
                return;
            }
            // For example, i = 9999 is the 10 000th row and triggers the first commit.
            if ((i + 1) % kCommitEvery == 0) {
                if (!(*db)->commit() || !(*db)->begin()) state.SkipWithError("commit");
            }
        }
        if (!(*db)->commit()) state.SkipWithError("commit");

        state.PauseTiming();
        db->reset();
        // Growth is measured after the database is released, against the size of the untouched
        // copy.
        grown += double(std::filesystem::file_size(path) - before);
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Average growth per run scaled to 100 000 rows. For example, 3 runs growing 30 MB in all with
    // rows = 100000 give 10 MB.
    state.counters["bytes/100k rows"] = grown / double(state.iterations()) * 100000.0 / double(rows);
}

}  // namespace

// Three runs per case, each timed on the wall clock rather than processor time.
BENCHMARK_CAPTURE(insertRows, no_index, "jet4_deleted_rows_v2000.mdb", "Table", false)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(insertRows, two_text_indexes, "jet4_all_types_v2000.mdb", "Table1", true)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();

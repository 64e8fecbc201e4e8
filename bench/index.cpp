// Index speed through the engine's table interface: inserts into a table with two text indexes (committed in
// batches of 1000), and point look-ups by a text key over 100 000 rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "jet/Jet.h"

namespace {

// Each insert run writes this many rows, and the look-up table is loaded once with the same count,
// so the look-up keys are drawn from the same range.
constexpr int kRows = 100000;
// A transaction holds at most this many inserts, so 100 000 rows take 100 begin/commit pairs.
constexpr int kBatch = 1000;

// Example: i = 1 gives "ART0007919"; i = 200 gives 1583800 % 1000003 = 583797, so "ART0583797".
// The remainder stays below 1000003, so it has at most seven digits and fits the buffer. The point
// look-up throws unless each code it asks for matches exactly one row.
std::string code(int i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "ART%07d", (i * 7919) % 1000003);
    return buf;
}

std::string title(int i) {
    // Two of the eight words, some with accented letters, plus a volume number: i = 10 gives
    // "Città dell'arte vol. 10".
    static const char* words[] = {"Storia", "dell'arte", "Città", "perché", "Lettere", "Àmbito", "Scienze", "Quaderno"};
    return std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " vol. " + std::to_string(i % 977);
}

// The process id keeps concurrent runs apart, and any file left at that path is removed so that
// create starts from nothing.
std::filesystem::path scratchFile(const char* tag) {
    auto p = std::filesystem::temp_directory_path() /
             (std::string("vorlix-bench-index-") + tag + "-" + std::to_string(getpid()) + ".mdb");
    std::filesystem::remove(p);
    return p;
}

jet::Table* makeTable(jet::Database& db) {
    jet::TableSpec spec;
    spec.name = "VLX_art";
    spec.columns = {{"CODICE", jet::ColumnType::Text, 13},
                    {"DESCRIZ", jet::ColumnType::Text, 60},
                    {"PREZZO", jet::ColumnType::Currency}};
    spec.indexes = {{"CODICE", {{"CODICE", true}}, false, true}, {"DESCRIZ", {{"DESCRIZ", true}}}};
    auto t = db.createTable(spec);
    // A failed table creation ends the benchmark with the engine's status text.
    if (!t) throw std::runtime_error(t.status().toString());
    return *t;
}

// Writes rows from `from` up to but not including `to`, one transaction per batch. For example, 0
// to 2500 commits [0,1000), [1000,2000) and [2000,2500). Row j holds code(j), title(j) and the
// price j*100.
void fill(jet::Database& db, jet::Table& t, int from, int to) {
    for (int i = from; i < to; i += kBatch) {
        if (auto s = db.begin(); !s) throw std::runtime_error(s.toString());
        for (int j = i; j < std::min(to, i + kBatch); ++j) {
            jet::NewRow row{jet::Value(code(j)), jet::Value(title(j)), jet::Value(jet::Currency{j * 100})};
            auto id = t.insert(row);
            if (!id) throw std::runtime_error(id.status().toString());
        }
        if (auto s = db.commit(); !s) throw std::runtime_error(s.toString());
    }
}

// seekEqual takes an index number, not a name, so the number is read from the table definition.
// The call throws when no index has that name.
int indexNumber(const jet::Table& t, const std::string& name) {
    for (const auto& idx : t.def().indexes)
        if (idx.name == name) return idx.number;
    throw std::runtime_error("no index " + name);
}

void BM_InsertWithTwoTextIndexes(benchmark::State& state) {
    for (auto _ : state) {
        // Creating the file and the table is not timed, so the time covers only the inserts and
        // their commits.
        state.PauseTiming();
        auto path = scratchFile("insert");
        auto db = jet::Database::create(path.string());
        if (!db) throw std::runtime_error(db.status().toString());
        jet::Table* t = makeTable(**db);
        state.ResumeTiming();
        fill(**db, *t, 0, kRows);
        state.PauseTiming();
        // The size is read after the last commit, while the database is still open.
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
        // Releases the database before its file is removed.
        db->reset();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    // Counting kRows items per iteration makes the report show rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertWithTwoTextIndexes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PointLookupByTextKey(benchmark::State& state) {
    // These statics outlive a single call, so the database is created and filled only on the first
    // call of this function and is reused by later calls.
    static std::filesystem::path path = scratchFile("lookup");
    static std::unique_ptr<jet::Database> db;
    static jet::Table* table = nullptr;
    if (!db) {
        auto created = jet::Database::create(path.string());
        if (!created) throw std::runtime_error(created.status().toString());
        db = std::move(*created);
        table = makeTable(*db);
        fill(*db, *table, 0, kRows);
    }
    const int idx = indexNumber(*table, "CODICE");
    // The fixed seed gives the same key sequence in every run.
    std::mt19937 rng(7);
    int64_t found = 0;
    for (auto _ : state) {
        int i = static_cast<int>(rng() % kRows);
        auto rows = table->seekEqual(idx, {jet::Value(code(i))});
        // A missing row or a duplicate stops the run rather than timing a wrong result.
        if (!rows || rows->size() != 1) throw std::runtime_error("look-up failed for " + code(i));
        found += static_cast<int64_t>(rows->size());
    }
    // Keeps the look-up results in use so the loop cannot be optimised away.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLookupByTextKey)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

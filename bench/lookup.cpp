// Look-ups the way the operations do them: open a record set on " SELECT * FROM table where bc = "...", test it
// for rows, close it. Once on a field with an index, once on a field without one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "archive/Archive.h"
#include "jet/Jet.h"

namespace {

constexpr int kIndexedRows = 20000;
constexpr int kUnindexedRows = 1000;
constexpr int kLookups = 200000;

std::string barcode(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "978%010d", i * 7 + 11);
    return buf;
}

void fill(jet::Database& db, const std::string& name, int rows, bool indexed) {
    jet::TableSpec spec;
    spec.name = name;
    spec.columns = {{"CODICE", jet::ColumnType::Text, 13},
                    {"DESCRIZ", jet::ColumnType::Text, 40},
                    {"bc", jet::ColumnType::Text, 13},
                    {"PREZZO", jet::ColumnType::Currency}};
    if (indexed) spec.indexes = {{"bc", {{"bc", true}}}};
    auto t = db.createTable(spec);
    if (!t) throw std::runtime_error(t.status().toString());
    for (int i = 0; i < rows; ++i) {
        jet::NewRow row{jet::Value("A" + std::to_string(i)), jet::Value("ARTICOLO " + std::to_string(i)),
                        jet::Value(barcode(i)), jet::Value(jet::Currency{i * 100})};
        auto id = (*t)->insert(row);
        if (!id) throw std::runtime_error(id.status().toString());
    }
}

// One archive for both benchmarks, built on first use.
std::shared_ptr<archive::Database> benchArchive() {
    static std::shared_ptr<archive::Database> db = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("vorlix-bench-lookup-" + std::to_string(getpid()) + ".mdb");
        std::filesystem::remove(path);
        {
            auto created = jet::Database::create(path.string());
            if (!created) throw std::runtime_error(created.status().toString());
            fill(**created, "VLX_art", kIndexedRows, true);
            fill(**created, "VLX_bca", kUnindexedRows, false);
            fill(**created, "VLX_one", 1, false);
            if (auto s = (*created)->flush(); !s) throw std::runtime_error(s.toString());
        }
        static const std::string kPath = path.string();
        std::atexit([] { std::filesystem::remove(kPath); });
        return archive::Engine::instance().openDatabase("", false, false, ";DATABASE=" + kPath + ";PWD=");
    }();
    return db;
}

void lookups(benchmark::State& state, const char* table, int rows) {
    auto db = benchArchive();
    long found = 0;
    int i = 0;
    for (auto _ : state) {
        // Three look-ups in four find a row.
        std::string code = (i % 4 == 3) ? "9770000000000" : barcode((i * 7919) % rows);
        ++i;
        auto rs = db->openRecordset(std::string(" SELECT * FROM ") + table + " where bc = \"" + code + "\"");
        if (!(rs->bof() && rs->eof())) ++found;
        rs->close();
    }
    if (found != static_cast<long>(state.iterations()) - static_cast<long>(state.iterations()) / 4)
        state.SkipWithError("wrong number of rows found");
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["table_rows"] = rows;
}

void BM_LookupIndexed(benchmark::State& state) { lookups(state, "VLX_art", kIndexedRows); }
void BM_LookupUnindexed(benchmark::State& state) { lookups(state, "VLX_bca", kUnindexedRows); }
// A table of one row: what a look-up costs besides finding its rows (statement, record set, first read, close).
void BM_LookupOverhead(benchmark::State& state) { lookups(state, "VLX_one", 1); }

}  // namespace

BENCHMARK(BM_LookupIndexed)->Iterations(kLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupUnindexed)->Iterations(kLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupOverhead)->Iterations(kLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

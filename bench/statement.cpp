// Parsing and binding statements with many ORDER BY keys the table lacks (each counted once as a parameter): the
// time grows with the number of keys, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "archive/Archive.h"
#include "archive/Statement.h"

namespace {

jet::TableDef articles() {
    jet::TableDef def;
    def.name = "VLX_art";
    for (const char* name : {"CODICE", "DESCRIZ", "bc"}) {
        jet::ColumnDef c;
        c.name = name;
        c.number = static_cast<uint16_t>(def.columns.size());
        def.columns.push_back(c);
    }
    return def;
}

void unknownOrderKeys(benchmark::State& state) {
    const jet::TableDef def = articles();
    std::string sql = " SELECT * FROM VLX_art ORDER BY ";
    for (int i = 0; i < state.range(0); ++i) sql += (i ? ", [Chiave " : "[Chiave ") + std::to_string(i) + "]";
    for (auto _ : state) {
        try {
            archive::Statement st = archive::Statement::parse(sql);
            st.bind(def);
        } catch (const archive::DbError& e) {
            benchmark::DoNotOptimize(e.number());
        }
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(unknownOrderKeys)->Arg(300)->Arg(1000)->Arg(3001)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();

// libFuzzer target: any byte string given to the CSV import as the file's contents must import every row or none,
// never crash, hang or leave part of the file in the table. The table has a column of each kind the import
// converts, a primary key and a required column; the header row comes from the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/CsvImport.h"
#include "jet/Jet.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir, templ, work;
    std::string bytes;  // the empty database, copied before each input
};

fs::path& scratchDir() {
    static fs::path dir;
    return dir;
}

void removeScratch() {
    std::error_code ec;
    fs::remove_all(scratchDir(), ec);
}

Scratch makeScratch() {
    Scratch s;
    const char* tmp = std::getenv("TMPDIR");
    s.dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("vorlix-csv-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(s.dir);
    scratchDir() = s.dir;
    std::atexit(removeScratch);
    s.templ = s.dir / "template.mdb";
    s.work = s.dir / "work.mdb";
    fs::remove(s.templ);
    {
        auto db = jet::Database::create(s.templ.string());
        if (!db) std::abort();
        jet::TableSpec spec;
        spec.name = "VLX_fuz";
        jet::ColumnSpec id{"ID", jet::ColumnType::Long};
        id.autoNumber = true;
        jet::ColumnSpec code{"CODICE", jet::ColumnType::Text, 10};
        code.required = true;
        spec.columns = {id,
                        code,
                        {"NOTE", jet::ColumnType::Memo},
                        {"B", jet::ColumnType::Byte},
                        {"I", jet::ColumnType::Integer},
                        {"L", jet::ColumnType::Long},
                        {"C", jet::ColumnType::Currency},
                        {"S", jet::ColumnType::Single},
                        {"D", jet::ColumnType::Double},
                        {"T", jet::ColumnType::DateTime},
                        {"Y", jet::ColumnType::Boolean},
                        {"N", jet::ColumnType::Numeric},
                        {"G", jet::ColumnType::Guid},
                        {"X", jet::ColumnType::Binary},
                        {"O", jet::ColumnType::LongBinary}};
        spec.indexes = {{"PrimaryKey", {{"ID", true}}, true, true}, {"CODICE", {{"CODICE", true}}, false, true}};
        if (!(*db)->createTable(spec)) std::abort();
    }
    std::ifstream in(s.templ, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return s;
}

size_t rowsIn(jet::Table& t) {
    size_t n = 0;
    auto c = t.scan();
    if (!c) std::abort();
    for (;;) {
        auto more = (*c)->next();
        if (!more) std::abort();
        if (!*more) return n;
        ++n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch = makeScratch();
    std::ofstream(scratch.work, std::ios::binary | std::ios::trunc) << scratch.bytes;
    auto db = jet::Database::open(scratch.work.string());
    if (!db) std::abort();
    auto table = (*db)->table("VLX_fuz");
    if (!table) std::abort();
    const std::string csv(reinterpret_cast<const char*>(data), size);
    cli::CsvImportResult r = cli::importCsv(**db, **table, csv, "fuzz.csv");
    // All or none: a failure leaves the table empty, a success holds exactly the rows imported.
    const size_t rows = rowsIn(**table);
    if (!r.failure.empty() ? rows != 0 : rows != r.imported) std::abort();
    return 0;
}

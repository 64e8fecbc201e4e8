// Supplier article code from the catalogue on a large archive against a plain full read of the tables it touches
// (articles, orders, catalogue), in one run, with the peak memory of each phase. The installation is generated
// and then filled to the requested counts:
//   bench_catalogue [--articles N] [--catalogue N] [--orders N] [--dir DIR]
// Every article has a supplier and a 13-digit publisher code, half of them no barcode; the catalogue knows the
// first `catalogue` of them, and `orders` articles already have their order row.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "bench/BenchSupport.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;
namespace t = archive::tables;

size_t g_charsRead = 0;  // keeps the reads of the plain walk observable

// Formats n as "978" followed by n padded with zeros to ten digits, 13 characters for any n below
// 10^10; ean(42) is "9780000000042". Article i and catalogue row i both get ean(i) as their
// publisher code, which is how the two files are made to match.
std::string ean(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "978%010ld", n);
    return buf;
}

// Exits through die when the file cannot be opened, so callers never see a failed open; the
// database is moved out of the result and owned by the caller.
std::unique_ptr<jet::Database> open(const fs::path& file, const char* password) {
    jet::OpenOptions o;
    o.password = password;
    auto db = jet::Database::open(file.string(), o);
    if (!db) die("open " + file.string(), db.status());
    return std::move(*db);
}

// Dereferences the lookup result only after die has handled the failure case, so the returned
// reference always names a found table.
jet::Table& table(jet::Database& db, const char* name) {
    auto t = db.table(name);
    if (!t) die(name, t.status());
    return **t;
}

// The shop archive is written in one transaction, then the catalogue in a second one on the other
// file; the inner block ends the shop database's lifetime before the catalogue is opened.
void fill(const fs::path& shop, const fs::path& catalogue, long articles, long known, long orders) {
    {
        auto db = open(shop, t::kShopPassword);
        jet::Table& art = table(*db, t::art::kTable);
        jet::Table& ord = table(*db, t::ord::kTable);
        const jet::TableDef& ad = art.def();
        const jet::TableDef& od = ord.def();
        if (auto s = db->begin(); !s) die("begin", s);
        for (long i = 0; i < articles; ++i) {
            jet::NewRow row(ad.columns.size());
            // Article codes run from "B100000"; i = 5 gives "B100005". The order row below reuses
            // this exact string to point at its article.
            const std::string code = "B" + std::to_string(100000 + i);
            row[ad.findColumn(t::art::kCodice)] = jet::Value(code);
            row[ad.findColumn(t::art::kDescriz)] = jet::Value("Titolo del libro numero " + std::to_string(i));
            row[ad.findColumn(t::art::kCodiceCasa)] = jet::Value(ean(i));
            // Suppliers cycle through "F0" to "F39"; i = 45 gives "F5", and the order row gets the
            // same supplier.
            row[ad.findColumn(t::art::kCodiceFo)] = jet::Value("F" + std::to_string(i % 40));
            // Only odd i get a barcode: i = 0 has none, i = 1 gets "9780000000001".
            if (i % 2) row[ad.findColumn(t::art::kBc)] = jet::Value(ean(i));
            if (auto r = art.insert(row); !r) die("insert article", r.status());
            // Only the first `orders` articles get an order row; a count above `articles` yields
            // just `articles` order rows.
            if (i < orders) {
                jet::NewRow o(od.columns.size());
                o[od.findColumn(t::ord::kCodice)] = jet::Value(code);
                o[od.findColumn(t::ord::kFornit)] = jet::Value("F" + std::to_string(i % 40));
                o[od.findColumn(t::ord::kMaga)] = jet::Value(t::kDefaultWarehouse);
                o[od.findColumn(t::ord::kCodBase)] = jet::Value("OLD");
                if (auto r = ord.insert(o); !r) die("insert order", r.status());
            }
        }
        if (auto s = db->commit(); !s) die("commit", s);
    }
    auto db = open(catalogue, t::kCataloguePassword);
    jet::Table& cat = table(*db, t::cat::kTable);
    const jet::TableDef& cd = cat.def();
    if (auto s = db->begin(); !s) die("begin", s);
    // Catalogue row i carries the publisher code of article i; with `known` above `articles` the
    // extra titles match no article.
    for (long i = 0; i < known; ++i) {
        jet::NewRow row(cd.columns.size());
        row[cd.findColumn(t::cat::kTitolo)] = jet::Value("Titolo del libro numero " + std::to_string(i));
        row[cd.findColumn(t::cat::kCodiceCasa)] = jet::Value(ean(i));
        row[cd.findColumn(t::cat::kBc)] = jet::Value(ean(i));
        // The supplier code is stored as a 64-bit integer, 30000 + i, so row 7 gets 30007.
        row[cd.findColumn(t::cat::kCodiceFornitore)] = jet::Value(int64_t{30000} + i);
        row[cd.findColumn(t::cat::kProg)] = jet::Value(2008);
        if (auto r = cat.insert(row); !r) die("insert catalogue", r.status());
    }
    if (auto s = db->commit(); !s) die("commit", s);
}

// Walks every row of a table reading the given fields; returns the rows read.
long readAll(archive::Database& db, const std::string& table, std::initializer_list<const char*> fields) {
    // The length of each requested field's text is summed into g_charsRead, so the walk actually
    // reads every value it is timed for.
    auto rs = db.openRecordset(std::string(" SELECT * FROM ") + table);
    long rows = 0;
    size_t chars = 0;
    while (!rs->eof()) {
        for (const char* f : fields) chars += archive::textOf(rs->field(f)).size();
        rs->moveNext();
        ++rows;
    }
    rs->close();
    g_charsRead += chars;
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000, known = 180000, orders = 100000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-catalogue";
    // Arguments are read in pairs: a trailing flag with no value is ignored, as is an unknown flag
    // together with the word after it. A value that atol cannot parse becomes 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--catalogue")
            known = std::atol(argv[i + 1]);
        else if (a == "--orders")
            orders = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }

    auto t0 = std::chrono::steady_clock::now();
    // The files are written by a child process, so the memory the writing took is not counted in the peaks below.
    pid_t child = ::fork();
    // The child exits once the files are written, so it never goes on into the measuring code
    // below.
    if (child == 0) {
        sample::SampleOptions so;
        so.articles = 0;
        auto made = sample::makeInstallation(dir, so);
        if (!made) die("generate", made.status());
        fill(made->shopArchive, made->catalogue, articles, known, orders);
        std::exit(0);
    }
    int status = 0;
    // A failed fork, a failed wait, an abnormal end or a nonzero exit of the child all stop the
    // run before anything is measured.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "writing the installation failed\n";
        return 1;
    }
    // The child's result is not visible in this process, so both paths are rebuilt here from dir.
    const fs::path shopArchive = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    const fs::path catalogue = dir / "DIZUVEVAZ" / "CATALOGO.MDB";
    std::printf(
        "archive: %ld articles (%ld with an order row), %.1f MB; catalogue: %ld titles, %.1f MB; "
        "written in %.2f s\n",
        articles, orders, fs::file_size(shopArchive) / 1e6, known, fs::file_size(catalogue) / 1e6, seconds(t0));

    SilentOperator op(shopArchive.string());
    shell::Session session;
    // The selection has to complete first: the plain read below goes through session.ARKDATI.
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }

    // The peak is reset before each phase, so each reported peak covers that phase alone; wall
    // time and processor time are both taken.
    resetPeak();
    double c = cpuSeconds();
    auto t1 = std::chrono::steady_clock::now();
    long artRows = readAll(*session.ARKDATI, t::art::kTable,
                           {t::art::kCodice, t::art::kCodiceCasa, t::art::kBc, t::art::kCodiceFo});
    long ordRows = readAll(*session.ARKDATI, t::ord::kTable, {t::ord::kCodice, t::ord::kFornit, t::ord::kCodBase});
    long catRows = 0;
    {
        // The catalogue gets its own database object, and it is closed inside the block, so
        // opening, reading and closing it all fall within the timed plain phase.
        auto db = archive::Engine::instance().openDatabase(
            "", false, false, ";DATABASE=C:\\DIZUVEVAZ\\CATALOGO.MDB ;PWD=" + std::string(t::kCataloguePassword));
        catRows = readAll(*db, t::cat::kTable, {t::cat::kCodiceCasa, t::cat::kCodiceFornitore});
        db->close();
    }
    double plain = seconds(t1);
    const double plainCpu = cpuSeconds() - c;
    long plainPeak = peakKb();
    std::printf("plain read of the three tables: %.3f s (%ld + %ld + %ld rows), peak memory %.1f MB\n", plain, artRows,
                ordRows, catRows, plainPeak / 1024.0);

    op.messages = 0;  // the selection's copy reminder is not the operation's
    resetPeak();
    c = cpuSeconds();
    auto t2 = std::chrono::steady_clock::now();
    // Only the press itself lies between the two clock readings and the peak reading.
    ops::PressResult r = ops::press(session, op, "codicedacatalogo");
    double run = seconds(t2);
    const double runCpu = cpuSeconds() - c;
    long runPeak = peakKb();
    // The outcome is checked only after time and memory are taken, so a failure costs no
    // measurement; the run then exits with 1.
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "supplier code from catalogue failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    std::printf("supplier code from catalogue: %.3f s, %ld messages, peak memory %.1f MB\n", run, op.messages,
                runPeak / 1024.0);
    std::printf("processor time: plain read %.3f s, operation %.3f s\n", plainCpu, runCpu);
    // A run of 6 s against a 2 s plain read prints 3.00. 200 * 1024 is 200 MB in the kilobytes
    // peakKb returns.
    std::printf("ratio operation / plain read: %.2f wall, %.2f processor (target <= 3), peak under 200 MB: %s\n",
                run / plain, runCpu / plainCpu, runPeak < 200 * 1024 ? "yes" : "no");
    return 0;
}

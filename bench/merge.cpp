// Recoding of duplicate articles and the publisher code / barcode exchange (both directions) on a large archive,
// each beside a plain read of the tables it touches, in one run, with the peak memory of each phase. The archive is
// a generated installation whose producers, articles, adoption rows and alternative barcodes are then written to
// the requested counts; the recoding reads a copy of it with neighbouring duplicates.
//   bench_merge [--articles N] [--pairs N] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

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

// Answers every question with yes, every input box with the VAT code 22 and each file dialog with the next path.
class BenchOperator : public shell::Operator {
public:
    shell::Answer messageBox(const shell::Message& m) override {
        ++messages;
        last = m.text;
        return m.buttons == shell::Buttons::Ok ? shell::Answer::Ok : shell::Answer::Yes;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return "22"; }
    std::string fileDialog(const shell::FileRequest&) override {
        std::string p = files.front();
        files.pop_front();
        return p;
    }
    std::string pickList(const shell::PickRequest&) override { return {}; }
    void setStatus(const std::string& text) override { m_status = text; }
    std::string status() const override { return m_status; }
    void doEvents() override {}
    long messages = 0;
    std::string last;
    std::deque<std::string> files;

private:
    std::string m_status;
};

size_t g_charsRead = 0;  // keeps the reads of the plain walks observable

std::string pad(long n, int width) {
    std::string d = std::to_string(n);
    return d.size() < static_cast<size_t>(width) ? std::string(width - d.size(), '0') + d : d;
}

struct Writer {
    jet::Table* table;
    void add(std::initializer_list<std::pair<const char*, jet::Value>> fields) {
        const jet::TableDef& def = table->def();
        jet::NewRow row(def.columns.size());
        for (const auto& [name, value] : fields) row[def.findColumn(name)] = value;
        if (auto r = table->insert(row); !r) die(std::string("insert into ") + def.name, r.status());
    }
};

constexpr int kProducers = 30;

// Producers 10..39 with their running numbers; articles with numeric codes (producer + five digits), a tenth without
// publisher code and a tenth without barcode; `pairs` articles followed at once by a duplicate with the other VAT
// code; adoption rows and alternative barcodes for every tenth article.
void fill(const fs::path& shop, long articles, long pairs) {
    jet::OpenOptions o;
    o.password = t::kShopPassword;
    auto db = jet::Database::open(shop.string(), o);
    if (!db) die("open " + shop.string(), db.status());
    auto table = [&](const char* name) {
        auto r = (*db)->table(name);
        if (!r) die(name, r.status());
        return Writer{*r};
    };
    Writer art = table(t::art::kTable), pro = table(t::pro::kTable), rad = table(t::rad::kTable),
           bca = table(t::bca::kTable);
    if (auto s = (*db)->begin(); !s) die("begin", s);
    const long every = pairs > 0 ? std::max(1L, articles / pairs) : articles + 1;
    for (long i = 0; i < articles; ++i) {
        const std::string producer = std::to_string(10 + i % kProducers);
        const std::string code = producer + pad(i / kProducers + 1, 5);
        const std::string ean = "978" + pad(i, 10);
        const std::string vat = i % 10 < 7 ? "4" : "22";
        const std::string casa = i % 10 == 3 ? "" : ean;
        const std::string bc = i % 10 == 6 ? "" : ean;
        const std::string title = "Titolo del libro numero " + std::to_string(i);
        art.add({{t::art::kCodice, code},
                 {t::art::kDescriz, title},
                 {t::art::kBc, bc},
                 {t::art::kCodiceCasa, casa},
                 {t::art::kCodicePro, producer},
                 {t::art::kCodIva, vat},
                 {t::art::kUltedes, "LIB"}});
        if (i % every == every / 2)
            art.add({{t::art::kCodice, code},
                     {t::art::kDescriz, title + " bis"},
                     {t::art::kBc, "979" + pad(i, 10)},
                     {t::art::kCodiceCasa, casa},
                     {t::art::kCodicePro, producer},
                     {t::art::kCodIva, vat == "4" ? "22" : "4"},
                     {t::art::kUltedes, "LIB"}});
        if (i % 10 == 0) {
            rad.add({{t::rad::kCodiceLib, code}, {t::rad::kScuola, "BGPS" + pad(i % 97, 5)}});
            bca.add({{t::bca::kCodice, i % 20 == 0 ? code : bc}, {t::bca::kBc, "977" + pad(i, 10)}});
        }
    }
    for (int p = 0; p < kProducers; ++p)
        pro.add({{t::pro::kCodice, std::to_string(10 + p)},
                 {t::pro::kDescriz, "EDITORE " + std::to_string(10 + p)},
                 {t::pro::kCodiceLibr, jet::Value(static_cast<int64_t>(articles / kProducers + 1))}});
    if (auto s = (*db)->commit(); !s) die("commit", s);
}

// Walks every row of a table reading the given fields; returns the rows read.
long readAll(archive::Database& db, const std::string& table, std::initializer_list<const char*> fields,
             const std::string& orderBy = {}) {
    auto rs =
        db.openRecordset(std::string(" SELECT * FROM ") + table + (orderBy.empty() ? "" : " ORDER BY " + orderBy));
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

struct Phase {
    double secs = 0;
    long peak = 0;
    double cpu = 0;
};

template <typename F>
Phase measure(F&& f) {
    resetPeak();
    const double c = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    f();
    const double secs = seconds(t0);
    return {secs, peakKb(), cpuSeconds() - c};
}

void report(const char* what, const Phase& op, const Phase& plain, const std::string& plainWhat) {
    std::printf(
        "%s: %.3f s, peak %.1f MB; plain read of %s: %.3f s, peak %.1f MB; ratio %.2f (target <= 3), "
        "peak under 200 MB: %s\n",
        what, op.secs, op.peak / 1024.0, plainWhat.c_str(), plain.secs, plain.peak / 1024.0, op.secs / plain.secs,
        op.peak < 200 * 1024 ? "yes" : "no");
    std::printf("    processor time %.3f s against %.3f s: ratio %.2f\n", op.cpu, plain.cpu, op.cpu / plain.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000, pairs = 1000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-merge";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--pairs")
            pairs = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }

    auto t0 = std::chrono::steady_clock::now();
    const fs::path shop = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    const fs::path copy = dir / "copia.mdb";
    // Written by a child process, so the memory the writing took is not counted in the peaks below.
    pid_t child = ::fork();
    if (child == 0) {
        sample::SampleOptions so;
        so.articles = 0;
        auto made = sample::makeInstallation(dir, so);
        if (!made) die("generate", made.status());
        fill(made->shopArchive, articles, pairs);
        fs::remove(copy);
        fs::copy_file(made->shopArchive, copy);
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "writing the archive failed\n";
        return 1;
    }
    std::printf("archive: %ld articles (%ld with a neighbouring duplicate), %.1f MB, copy %.1f MB, written in %.2f s\n",
                articles, pairs, fs::file_size(shop) / 1e6, fs::file_size(copy) / 1e6, seconds(t0));

    BenchOperator op;
    op.files = {shop.string()};
    shell::Session session;
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }
    auto press = [&](const char* control) {
        op.messages = 0;
        ops::PressResult r = ops::press(session, op, control);
        if (r.outcome != ops::Outcome::Completed) {
            std::cerr << control << " failed: " << r.errorNumber << " " << r.errorText << "\n";
            std::exit(1);
        }
    };

    // Recoding: walks the copy's articles; per pair, look-ups and changes in the producers, articles, adoption rows
    // and alternative barcodes of the archive.
    Phase plain41 = measure([&] {
        auto side =
            archive::Engine::instance().openDatabase("", false, true, ";DATABASE=" + copy.string() + ";PWD=ZUPE");
        readAll(*side, t::art::kTable, {t::art::kCodice, t::art::kCodicePro, t::art::kCodIva, t::art::kDescriz});
        side->close();
        readAll(*session.ARKDATI, t::art::kTable,
                {t::art::kCodice, t::art::kCodIva, t::art::kUltedes, t::art::kCodicePro, t::art::kBc});
        readAll(*session.ARKDATI, t::pro::kTable, {t::pro::kCodice, t::pro::kCodiceLibr});
        readAll(*session.ARKDATI, t::rad::kTable, {t::rad::kCodiceLib});
        readAll(*session.ARKDATI, t::bca::kTable, {t::bca::kCodice});
    });
    Phase walked41 = measure([&] {
        auto side =
            archive::Engine::instance().openDatabase("", false, true, ";DATABASE=" + copy.string() + ";PWD=ZUPE");
        readAll(*side, t::art::kTable, {t::art::kCodice, t::art::kCodicePro, t::art::kCodIva, t::art::kDescriz});
        side->close();
    });
    op.files = {copy.string()};
    Phase recoding = measure([&] { press("cmdRicodifica"); });
    std::printf("recoding answered 22: %ld message(s), the last \"%s\"\n", op.messages, op.last.c_str());
    report("recoding of duplicate articles", recoding, plain41,
           "the copy's articles and the archive's articles, producers, adoption rows, alternative barcodes");
    report("  the same", recoding, walked41, "the copy's articles alone");

    // Exchange: every article in code order, each stored.
    Phase plain44 = measure([&] {
        readAll(*session.ARKDATI, t::art::kTable, {t::art::kCodiceCasa, t::art::kCodice, t::art::kBc});
    });
    Phase ordered44 = measure([&] {
        readAll(*session.ARKDATI, t::art::kTable, {t::art::kCodiceCasa, t::art::kCodice, t::art::kBc}, t::art::kCodice);
    });
    Phase opened44 = measure([&] {
        session.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + t::art::kTable + " ORDER BY " + t::art::kCodice)
            ->close();
    });
    std::printf("opening the articles in code order (scan and sort, no row visited): %.3f s (processor %.3f s)\n",
                opened44.secs, opened44.cpu);
    Phase toCasa = measure([&] { press("Command2"); });
    report("publisher code from barcode", toCasa, plain44, "the articles");
    report("  the same", toCasa, ordered44, "the articles in code order");
    Phase toBc = measure([&] { press("Command3"); });
    report("barcode from publisher code", toBc, plain44, "the articles");
    report("  the same", toBc, ordered44, "the articles in code order");
    std::fprintf(stderr, "(%zu characters read)\n", g_charsRead);
    return 0;
}

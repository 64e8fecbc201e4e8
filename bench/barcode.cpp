// Barcode check on a large archive against a plain full read of the same two tables, in one run, with the peak
// memory of each phase. The archive is a generated installation whose articles and alternative barcodes are then
// written to the requested counts: bench_barcode [--articles N] [--alternatives N] [--repeats N] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
namespace bca = archive::tables::bca;

// Answers nothing and shows nothing; counts the message boxes.
class SilentOperator : public shell::Operator {
public:
    explicit SilentOperator(std::string archive) : m_archive(std::move(archive)) {}
    shell::Answer messageBox(const shell::Message&) override {
        ++messages;
        return shell::Answer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string fileDialog(const shell::FileRequest&) override { return m_archive; }
    std::string pickList(const shell::PickRequest&) override { return {}; }
    void setStatus(const std::string& text) override { m_status = text; }
    std::string status() const override { return m_status; }
    void doEvents() override {}
    long messages = 0;

private:
    std::string m_archive;
    std::string m_status;
};

size_t g_charsRead = 0;  // keeps the reads of the plain walk observable

long peakKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

[[noreturn]] void die(const std::string& what, const jet::Status& s) {
    std::cerr << what << ": " << s.toString() << "\n";
    std::exit(1);
}

std::string ean(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "978%010ld", n);
    return buf;
}

// Fills VLX_art and VLX_bca of the shop archive: `articles` rows with barcodes 978..., `alternatives` rows of
// which `repeats` repeat a main barcode.
void fill(const fs::path& shop, long articles, long alternatives, long repeats) {
    jet::OpenOptions o;
    o.password = archive::tables::kShopPassword;
    auto db = jet::Database::open(shop.string(), o);
    if (!db) die("open " + shop.string(), db.status());
    auto artTable = (*db)->table(art::kTable);
    auto bcaTable = (*db)->table(bca::kTable);
    if (!artTable || !bcaTable) die("tables", artTable ? bcaTable.status() : artTable.status());
    const jet::TableDef& ad = (*artTable)->def();
    const jet::TableDef& bd = (*bcaTable)->def();
    if (auto s = (*db)->begin(); !s) die("begin", s);
    for (long i = 0; i < articles; ++i) {
        jet::NewRow row(ad.columns.size());
        row[ad.findColumn(art::kCodice)] = jet::Value("B" + std::to_string(100000 + i));
        row[ad.findColumn(art::kDescriz)] = jet::Value("Titolo del libro numero " + std::to_string(i));
        row[ad.findColumn(art::kBc)] = jet::Value(ean(i));
        if (auto r = (*artTable)->insert(row); !r) die("insert article", r.status());
    }
    for (long i = 0; i < alternatives; ++i) {
        jet::NewRow row(bd.columns.size());
        long article = (i * 7919) % std::max(articles, 1L);
        row[bd.findColumn(bca::kCodice)] = jet::Value("B" + std::to_string(100000 + article));
        row[bd.findColumn(bca::kBc)] = jet::Value(i < repeats ? ean(article) : ean(articles + i));
        if (auto r = (*bcaTable)->insert(row); !r) die("insert alternative", r.status());
    }
    if (auto s = (*db)->commit(); !s) die("commit", s);
}

// Walks every row of a table reading the given fields as the check reads them; returns the rows read.
long readAll(archive::Database& db, const std::string& table, std::initializer_list<const char*> fields) {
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
    long articles = 200000, alternatives = 100000, repeats = 1000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-barcode";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--alternatives")
            alternatives = std::atol(argv[i + 1]);
        else if (a == "--repeats")
            repeats = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }

    auto t0 = std::chrono::steady_clock::now();
    sample::SampleOptions so;
    so.articles = 0;
    // The archive is written by a child process, so the memory the writing took is not counted in the peaks below.
    pid_t child = ::fork();
    if (child == 0) {
        auto made = sample::makeInstallation(dir, so);
        if (!made) die("generate", made.status());
        fill(made->shopArchive, articles, alternatives, repeats);
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "writing the archive failed\n";
        return 1;
    }
    const fs::path shopArchive = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    std::printf("archive: %ld articles, %ld alternative barcodes (%ld repeating), %.1f MB, written in %.2f s\n",
                articles, alternatives, repeats, fs::file_size(shopArchive) / 1e6, seconds(t0));

    SilentOperator op(shopArchive.string());
    shell::Session session;
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }

    resetPeak();
    auto t1 = std::chrono::steady_clock::now();
    long artRows = readAll(*session.ARKDATI, art::kTable, {art::kCodice, art::kDescriz, art::kBc});
    long bcaRows = readAll(*session.ARKDATI, bca::kTable, {bca::kCodice, bca::kBc});
    double plain = seconds(t1);
    long plainPeak = peakKb();
    std::printf("plain read of both tables: %.3f s (%ld + %ld rows), peak memory %.1f MB\n", plain, artRows, bcaRows,
                plainPeak / 1024.0);

    op.messages = 0;  // the selection's copy reminder is not the check's
    resetPeak();
    auto t2 = std::chrono::steady_clock::now();
    ops::PressResult r = ops::press(session, op, "CMDverbc");
    double check = seconds(t2);
    long checkPeak = peakKb();
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "barcode check failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    std::printf("barcode check: %.3f s, %ld messages, peak memory %.1f MB\n", check, op.messages, checkPeak / 1024.0);
    std::printf("ratio check / plain read: %.2f (target <= 3), peak under 100 MB: %s\n", check / plain,
                checkPeak < 100 * 1024 ? "yes" : "no");
    return 0;
}

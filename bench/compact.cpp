// Compacting a large shop archive against a plain read of every table of the same file, with the sizes before and
// after, once as generated and once after most of the articles and their barcodes were deleted.
// bench_compact [--articles N] [--dir DIR] [--keep-installation]: an installation found in DIR is used (and thinned
// out) as it is; one generated here is removed at the end unless kept.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "archive/Tables.h"
#include "bench/BenchSupport.h"
#include "jet/Jet.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;

size_t g_values = 0;  // keeps the plain read observable

// Reads every row of every table, the way a full dump would: returns the rows read.
long readEverything(const fs::path& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = archive::tables::kShopPassword;
    auto db = jet::Database::open(file.string(), o);
    if (!db) bench::die("open " + file.string(), db.status());
    auto names = (*db)->tableNames();
    if (!names) bench::die("tables", names.status());
    long rows = 0;
    for (const auto& name : *names) {
        auto t = (*db)->table(name);
        if (!t) bench::die(name, t.status());
        auto c = (*t)->scan();
        if (!c) bench::die(name, c.status());
        for (;;) {
            auto more = (*c)->next();
            if (!more) bench::die(name, more.status());
            if (!*more) break;
            g_values += (*c)->row().size();
            ++rows;
        }
    }
    return rows;
}

// Deletes nine articles of ten and their alternative barcodes.
void thinOut(const fs::path& file) {
    namespace art = archive::tables::art;
    jet::OpenOptions o;
    o.password = archive::tables::kShopPassword;
    auto db = jet::Database::open(file.string(), o);
    if (!db) bench::die("open " + file.string(), db.status());
    for (const char* table : {art::kTable, archive::tables::bca::kTable}) {
        auto t = (*db)->table(table);
        if (!t) bench::die(table, t.status());
        std::vector<jet::RowId> gone;
        auto c = (*t)->scan();
        if (!c) bench::die(table, c.status());
        long n = 0;
        while (*(*c)->next())
            if (n++ % 10 != 0) gone.push_back((*c)->rowId());
        if (auto s = (*db)->begin(); !s) bench::die("begin", s);
        for (const auto& id : gone)
            if (auto s = (*t)->remove(id); !s) bench::die("delete", s);
        if (auto s = (*db)->commit(); !s) bench::die("commit", s);
    }
}

void measure(const char* what, const fs::path& archive) {
    const fs::path out = archive.parent_path() / "VORLIX-compacted.MDB";
    fs::remove(out);
    bench::resetPeak();
    auto t0 = std::chrono::steady_clock::now();
    long rows = readEverything(archive);
    const double plain = bench::seconds(t0);
    const long plainPeak = bench::peakKb();

    bench::resetPeak();
    auto t1 = std::chrono::steady_clock::now();
    jet::CompactOptions o;
    o.password = archive::tables::kShopPassword;
    auto report = jet::compactDatabase(archive.string(), out.string(), o);
    const double compact = bench::seconds(t1);
    const long compactPeak = bench::peakKb();
    if (!report) bench::die("compact", report.status());
    std::printf(
        "%s: plain read %.2f s (%ld rows, peak %.0f MB); compact %.2f s (%zu rows, peak %.0f MB, ratio %.1f); "
        "%.1f MB before, %.1f MB after (%.0f%%)\n",
        what, plain, rows, plainPeak / 1024.0, compact, report->rows, compactPeak / 1024.0, compact / plain,
        report->sizeBefore / 1e6, report->sizeAfter / 1e6,
        100.0 * double(report->sizeAfter) / double(report->sizeBefore));
    for (const auto& line : report->notCarried) std::printf("  not carried over: %s\n", line.c_str());
    fs::remove(out);
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000;
    fs::path dir = fs::temp_directory_path() / ("vorlix-bench-compact-" + std::to_string(::getpid()));
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--articles" && i + 1 < argc)
            articles = std::atol(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep-installation")
            keep = true;
    }
    const fs::path shop = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    auto t0 = std::chrono::steady_clock::now();
    const bool generate = !fs::exists(shop);
    if (generate) {
        // Written by a child process, so the memory the writing took is not counted in the peaks below.
        pid_t child = ::fork();
        if (child == 0) {
            sample::SampleOptions so;
            so.articles = articles;
            auto made = sample::makeInstallation(dir, so);
            if (!made) bench::die("generate", made.status());
            std::exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "writing the installation failed\n");
            return 1;
        }
    }
    std::printf("archive: %ld articles, %.1f MB, ready in %.1f s\n", articles, fs::file_size(shop) / 1e6,
                bench::seconds(t0));
    measure("as generated", shop);
    thinOut(shop);
    measure("after deleting 9 articles of 10", shop);
    if (generate && !keep) fs::remove_all(dir);
    return 0;
}

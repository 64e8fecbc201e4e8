// Reservation recalculation and the carry-over of prices from the previous year on a large generated installation,
// each against a plain full read of the tables it touches, in one run, with the peak memory of each phase:
// bench_prevyear [--articles N] [--dir DIR]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "bench/BenchSupport.h"
#include "jet/Jet.h"
#include "ops/Commands.h"
#include "shell/ArchiveSelection.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;
namespace t = archive::tables;

size_t g_charsRead = 0;  // keeps the reads of the plain walk observable

// Processor time of this process so far (user and system), which other programs on the machine do not inflate.

// Walks every row of a table reading the given fields; returns the rows read.
long readAll(archive::Database& db, const std::string& table, const std::vector<const char*>& fields) {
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

struct Phase {
    double plain = 0, op = 0;
    double plainCpu = 0, opCpu = 0;
    long plainPeak = 0, opPeak = 0;
    long messages = 0;
};

void report(const char* name, const Phase& p) {
    std::printf("%s: plain read %.3f s (peak %.1f MB), operation %.3f s (peak %.1f MB), %ld messages\n", name, p.plain,
                p.plainPeak / 1024.0, p.op, p.opPeak / 1024.0, p.messages);
    std::printf("%s: processor time plain read %.3f s, operation %.3f s\n", name, p.plainCpu, p.opCpu);
    std::printf("%s: ratio operation / plain read %.2f wall, %.2f processor (target <= 3), peak under 200 MB: %s\n",
                name, p.op / p.plain, p.opCpu / p.plainCpu, p.opPeak < 200 * 1024 ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-prevyear";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }

    auto t0 = std::chrono::steady_clock::now();
    // The installation is written by a child process, so the memory the writing took is not counted below.
    pid_t child = ::fork();
    if (child == 0) {
        sample::SampleOptions so;
        so.articles = articles;
        auto made = sample::makeInstallation(dir, so);
        if (!made) {
            std::cerr << "generate: " << made.status().toString() << "\n";
            std::exit(1);
        }
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "writing the installation failed\n";
        return 1;
    }
    const fs::path shop = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    const fs::path previous = dir / "DIZUVEVAZ" / "DATI" / "01_2014" / "VORLIX.MDB";
    std::printf("installation: %ld articles, archive %.1f MB, previous year %.1f MB, written in %.1f s\n", articles,
                fs::file_size(shop) / 1e6, fs::file_size(previous) / 1e6, seconds(t0));

    SilentOperator op(shop.string());
    shell::Session session;
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }
    archive::Database& ark = *session.ARKDATI;

    // Reservation recalculation: company row, articles, stock rows of both kinds, document lines.
    Phase prenot;
    resetPeak();
    double c = cpuSeconds();
    auto t1 = std::chrono::steady_clock::now();
    long rows = readAll(ark, t::ditt::kTable, {t::ditt::kMagace});
    rows += readAll(ark, t::art::kTable, {t::art::kCodice, t::art::kDescriz, t::art::kTart});
    rows += readAll(ark, t::e01::kTable, {t::e01::kCodice, t::e01::kMaga, t::e01::kNumPer, t::e01::kPrenotato});
    rows += readAll(ark, t::s01::kTable, {t::s01::kCodice, t::s01::kMaga, t::s01::kPrenotato});
    rows += readAll(ark, t::c01::kTable,
                    {t::c01::kCodice, t::c01::kMaga, t::c01::kNumPer, t::c01::kTqua, t::c01::kOpeFatDif,
                     t::c01::kOpeAcqu, t::c01::kOperazione, t::c01::kQua});
    prenot.plain = seconds(t1);
    prenot.plainCpu = cpuSeconds() - c;
    prenot.plainPeak = peakKb();
    std::printf("reservation recalculation touches %ld rows\n", rows);
    op.messages = 0;
    resetPeak();
    c = cpuSeconds();
    auto t2 = std::chrono::steady_clock::now();
    ops::PressResult r = ops::press(session, op, "ricPRENOT");
    prenot.op = seconds(t2);
    prenot.opCpu = cpuSeconds() - c;
    prenot.opPeak = peakKb();
    prenot.messages = op.messages;
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "reservation recalculation failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    report("ricPRENOT", prenot);

    // Prices from the previous year: company row, register, both years' variant rows, last year's articles.
    Phase prices;
    resetPeak();
    c = cpuSeconds();
    auto t3 = std::chrono::steady_clock::now();
    {
        auto old = archive::Engine::instance().openDatabase("", false, false,
                                                            shell::connectString(previous.string(), t::kShopPassword));
        rows = readAll(ark, t::ditt::kTable, {t::ditt::kCodAnnoPrec, t::ditt::kAnno});
        rows += readAll(*session.ARKSISTEMA, t::sysAzi::kTable, {t::sysAzi::kCodice, t::sysAzi::kAnno});
        rows += readAll(*old, t::art::kTable, {t::art::kCodice, t::art::kTart});
        const std::vector<const char*> variant{t::e01::kCodice,  t::e01::kMaga,         t::e01::kNumPer,
                                               t::e01::kListino, t::e01::kUltimoPrezzo, t::e01::kDtUlAcq,
                                               t::e01::kDtUlVen};
        rows += readAll(*old, t::e01::kTable, variant);
        rows += readAll(ark, t::e01::kTable, variant);
    }
    prices.plain = seconds(t3);
    prices.plainCpu = cpuSeconds() - c;
    prices.plainPeak = peakKb();
    std::printf("prices from previous year touch %ld rows\n", rows);
    op.messages = 0;
    resetPeak();
    c = cpuSeconds();
    auto t4 = std::chrono::steady_clock::now();
    r = ops::press(session, op, "Command1");
    prices.op = seconds(t4);
    prices.opCpu = cpuSeconds() - c;
    prices.opPeak = peakKb();
    prices.messages = op.messages;
    if (r.outcome != ops::Outcome::Completed || session.utilityOpen) {
        std::cerr << "prices from previous year failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    report("Command1", prices);
    std::printf("(%zu characters read)\n", g_charsRead);
    return 0;
}

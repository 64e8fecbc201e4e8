// The supplier code check, the master-data duplicate check and the deletion of one producer with its articles on a
// large generated installation, each beside a plain full read of the tables it touches, in one run, with the peak
// memory of each phase: bench_masterdata [--articles N] [--dir DIR] [--keep] [--reuse]
// --reuse takes the installation already in DIR (made by vorlix-sample --out DIR) instead of writing a new one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "bench/BenchSupport.h"
#include "ops/Commands.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;
namespace t = archive::tables;

// Says yes to every question, picks one producer from a list and then "Fine", shows nothing.
class BenchOperator : public shell::Operator {
public:
    // The archive path is what every file dialog gets, so the archive selection opens that
    // archive.
    explicit BenchOperator(std::string archive) : m_archive(std::move(archive)) {}
    shell::Answer messageBox(const shell::Message& m) override {
        ++messages;
        // Plain notices get Ok, and every other question gets Yes. Each call is counted so a phase
        // can report its messages.
        return m.buttons == shell::Buttons::Ok ? shell::Answer::Ok : shell::Answer::Yes;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string fileDialog(const shell::FileRequest&) override { return m_archive; }
    // Returns the preset producer once and then "Fine", so a second pick list in the same
    // operation ends the choice.
    std::string pickList(const shell::PickRequest&) override {
        std::string tag = pick.empty() ? std::string("Fine") : pick;
        pick.clear();
        return tag;
    }
    void setStatus(const std::string& text) override { m_status = text; }
    std::string status() const override { return m_status; }
    void doEvents() override {}
    long messages = 0;
    std::string pick;

private:
    std::string m_archive;
    std::string m_status;
};

size_t g_charsRead = 0;  // keeps the reads of the plain walk observable

// Processor time of this process: on a shared machine it follows the work done, where the wall clock follows the
// other processes too.

struct TableRead {
    // The table name, and the fields read on every row of it.
    const char* table;
    std::vector<const char*> fields;
};

// Walks every row of each table reading the given fields as the operations read them; returns the rows read.
long readAll(archive::Database& db, const std::vector<TableRead>& tables) {
    // Each table is opened with SELECT * and walked to eof, with every listed field turned to
    // text.
    long rows = 0;
    for (const TableRead& tr : tables) {
        auto rs = db.openRecordset(std::string(" SELECT * FROM ") + tr.table);
        size_t chars = 0;
        while (!rs->eof()) {
            for (const char* f : tr.fields) chars += archive::textOf(rs->field(f)).size();
            rs->moveNext();
            ++rows;
        }
        rs->close();
        g_charsRead += chars;
    }
    return rows;
}

// Counts rows by walking the record set to its end.
long countWhere(archive::Database& db, const std::string& sql) {
    auto rs = db.openRecordset(sql);
    long n = 0;
    for (; !rs->eof(); rs->moveNext()) ++n;
    rs->close();
    return n;
}

// The plain read and the operation each get a wall time, a processor time and a memory peak.
struct Phase {
    std::string name;
    double plain = 0, op = 0, plainCpu = 0, opCpu = 0;
    long plainPeak = 0, opPeak = 0, rows = 0, messages = 0;
};

bool measure(Phase& ph, shell::Session& s, BenchOperator& op, const std::vector<TableRead>& tables,
             const std::string& control) {
    // The peak is reset before each half, so the plain read and the operation each report their
    // own peak.
    resetPeak();
    auto t1 = std::chrono::steady_clock::now();
    double c1 = cpuSeconds();
    ph.rows = readAll(*s.ARKDATI, tables);
    ph.plain = seconds(t1);
    ph.plainCpu = cpuSeconds() - c1;
    ph.plainPeak = peakKb();

    // Messages are zeroed so the count covers only this operation.
    op.messages = 0;
    resetPeak();
    auto t2 = std::chrono::steady_clock::now();
    double c2 = cpuSeconds();
    ops::PressResult r = ops::press(s, op, control);
    ph.op = seconds(t2);
    ph.opCpu = cpuSeconds() - c2;
    ph.opPeak = peakKb();
    ph.messages = op.messages;
    // A failed operation stops the run. It prints the engine's error number and text.
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << ph.name << " failed: " << r.errorNumber << " " << r.errorText << "\n";
        return false;
    }
    std::printf(
        "%-28s plain read %7.3f s wall %7.3f s cpu (%ld rows, peak %.1f MB)   operation %7.3f s wall %7.3f s "
        "cpu (peak %.1f MB, %ld messages)\n",
        ph.name.c_str(), ph.plain, ph.plainCpu, ph.rows, ph.plainPeak / 1024.0, ph.op, ph.opCpu, ph.opPeak / 1024.0,
        ph.messages);
    // Flushed so each phase shows up as soon as it ends, even when output goes to a pipe.
    std::fflush(stdout);
    return true;
}

}  // namespace

// Exit status 0 means every target was met, 1 means a step failed, and 2 means a target was
// missed.
int main(int argc, char** argv) {
    long articles = 200000;
    bool keep = false, reuse = false;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-masterdata";
    // Unknown options are ignored. A value option given last without its value is ignored too.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // --reuse also sets keep, so a reused installation is never deleted at the end.
        if (a == "--articles" && i + 1 < argc)
            articles = std::atol(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--reuse")
            reuse = keep = true;
    }

    auto t0 = std::chrono::steady_clock::now();
    const fs::path shopArchive = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    // The installation is written by a child process, so the memory the writing took is not counted below.
    if (!(reuse && fs::exists(shopArchive))) {
        // The child writes the installation and ends with _Exit, which skips destructors and exit
        // handlers in the child.
        pid_t child = ::fork();
        if (child == 0) {
            sample::SampleOptions so;
            so.articles = articles;
            auto made = sample::makeInstallation(dir, so);
            if (!made) std::cerr << "generate: " << made.status().toString() << "\n";
            std::_Exit(made ? 0 : 1);
        }
        int status = 0;
        // Fails if fork failed, the wait failed, or the child ended abnormally or with a nonzero
        // status.
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << "writing the installation failed\n";
            return 1;
        }
    }
    std::printf("installation: %s, shop archive %.1f MB, ready in %.1f s\n", dir.string().c_str(),
                fs::file_size(shopArchive) / 1e6, seconds(t0));

    BenchOperator op(shopArchive.string());
    shell::Session session;
    // Selects the archive: the operator answers the file dialog with the shop archive. This must
    // complete before session.ARKDATI is used below.
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }
    archive::Database& db = *session.ARKDATI;

    // The producer with the most articles.
    std::map<std::string, long> perProducer;
    {
        auto rs = db.openRecordset(std::string(" SELECT * FROM ") + t::art::kTable);
        // Counts articles per producer code across the whole article table.
        for (; !rs->eof(); rs->moveNext()) ++perProducer[archive::textOf(rs->field(t::art::kCodicePro))];
    }
    std::string producer;
    // Takes the highest count among non-empty codes. Ties keep the code first in key order,
    // because only a strictly greater count replaces it. For example, {"":50, "10":7, "11":9,
    // "12":9} gives "11".
    for (const auto& [code, n] : perProducer)
        if (!code.empty() && (producer.empty() || n > perProducer[producer])) producer = code;

    // The phases run in this order and in one session, so each runs on the archive the previous
    // ones left.
    std::vector<Phase> phases{{"supplier code check"}, {"master-data duplicate check"}, {"producer cascade"}};
    const std::vector<TableRead> supplierTables{
        {t::art::kTable, {t::art::kCodice, t::art::kDescriz, t::art::kCodiceFo, t::art::kCodicePro}},
        {t::pro::kTable, {t::pro::kCodice, t::pro::kFornitore, t::pro::kFornitore2}}};
    if (!measure(phases[0], session, op, supplierTables, "contr_fornitore")) return 1;

    const std::vector<TableRead> masterTables{
        {t::pro::kTable, {t::pro::kCodice, t::pro::kDescriz}}, {t::fo::kTable, {t::fo::kCodice, t::fo::kRagsoc}},
        {t::cl::kTable, {t::cl::kCodice, t::cl::kRagsoc}},     {t::con::kTable, {t::con::kCodice, t::con::kDescrizion}},
        {t::art::kTable, {t::art::kCodice, t::art::kDescriz}}, {t::ord::kTable, {t::ord::kMaga}}};
    if (!measure(phases[1], session, op, masterTables, "contrallaanag")) return 1;

    std::vector<TableRead> cascadeTables{
        {t::pro::kTable, {t::pro::kCodice, t::pro::kDescriz, t::pro::kCap, t::pro::kCitta}},
        {t::art::kTable, {t::art::kCodice, t::art::kCodicePro}},
        {t::c01::kTable, {t::c01::kCodice}},
        {t::s01::kTable, {t::s01::kCodice}},
        {t::e01::kTable, {t::e01::kCodice}},
        {t::pc::kTable, {t::pc::kCodArtic}},
        {t::f01::kTable, {t::f01::kCodice}},
        {t::bca::kTable, {t::bca::kCodice}},
        {t::comp::kTable, {t::comp::kCodice}},
        {t::cor::kTable, {t::cor::kCodiceA}},
        {t::ord::kTable, {t::ord::kCodice}},
        {t::prc::kTable, {t::prc::kCodice}},
        {t::rad::kTable, {t::rad::kCodiceLib}},
        {t::ric::kTable, {t::ric::kCodice}},
        {t::vuo::kTable, {t::vuo::kCodice}},
        {t::scadenze::kTable, {t::scadenze::kCodice}}};
    const std::string ofProducer =
        std::string(" SELECT * FROM ") + t::art::kTable + " WHERE " + t::art::kCodicePro + " = \"" + producer + "\"";
    // Counts the producer's articles before the deletion, to compare with the count after it.
    const long producerArticles = countWhere(db, ofProducer);
    // The cascade's pick list gets this producer, then "Fine".
    op.pick = producer;
    if (!measure(phases[2], session, op, cascadeTables, "canprod")) return 1;
    std::printf("producer %s: %ld articles deleted with their rows, %ld left\n", producer.c_str(), producerArticles,
                countWhere(*session.ARKDATI, ofProducer));

    bool ok = true;
    for (const Phase& ph : phases) {
        // For example, plainCpu 0.5 s and opCpu 1.4 s pass, because 1.4 ≤ 1.5. Peaks are in KB, so
        // the limit is 204 800 KB.
        const bool fast = ph.opCpu <= 3 * ph.plainCpu, small = ph.opPeak < 200 * 1024;
        ok = ok && fast && small;
        std::printf("%-28s ratio wall %.2f, cpu %.2f (target <= 3): %s; peak %.1f MB (target < 200 MB): %s\n",
                    ph.name.c_str(), ph.op / ph.plain, ph.opCpu / ph.plainCpu, fast ? "yes" : "NO", ph.opPeak / 1024.0,
                    small ? "yes" : "NO");
    }
    // The session is replaced with a fresh one before the installation directory is removed.
    session = shell::Session{};
    if (!keep) fs::remove_all(dir);
    return ok ? 0 : 2;
}

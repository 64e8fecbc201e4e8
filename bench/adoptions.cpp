// Adoption import and student recount on a large archive against a plain full read of the tables they touch, in
// one run, with the peak memory of each phase. The archive is a generated installation whose articles, producers,
// subjects, adoptions and student rows are then written to the requested counts, and whose adoption file gets
// `rows` rows (schools x 5 classes x books x 4 sections):
//   bench_adoptions [--articles N] [--rows N] [--dir DIR]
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

constexpr int kProducers = 40;  // the adoption file names 5 more that the archive lacks
constexpr int kSubjects = 20;   // the adoption file names 4 more
constexpr int kSections = 4;
constexpr int kBooksPerClass = 25;
// Books of the adoption file are numbered 0 to 1999; the EAN and title of each row derive from
// that number.
constexpr long kBookPool = 2000;  // distinct books of the adoption file

// Answers yes, the adoption file for the file dialog, and in the pick lists the entry whose description is the
// value asked about (nothing when there is none, which creates a new record).
class BenchOperator : public shell::Operator {
public:
    // The archive comes first in m_files because fileDialog answers the two paths in turn,
    // starting with the archive.
    BenchOperator(std::string archive, std::string adoptions) : m_files{std::move(archive), std::move(adoptions)} {}
    shell::Answer messageBox(const shell::Message& m) override {
        ++messages;
        // Each step of the import announces itself: the time since the last message is the step before it.
        const auto now = std::chrono::steady_clock::now();
        // Timing is off until startTiming, so the messages of the archive selection print nothing.
        if (m_timing) {
            std::printf("  %-40s %.3f s since the previous message\n", m.text.c_str(),
                        std::chrono::duration<double>(now - m_last).count());
            if (m.text.rfind("ANOMALIA", 0) == 0) m_timing = false;  // one line per missing producer is enough
        }
        m_last = now;
        // Append (no to the overwrite question), then yes.
        if (m.buttons == shell::Buttons::YesNoCancel) return shell::Answer::No;
        return m.buttons == shell::Buttons::YesNo ? shell::Answer::Yes : shell::Answer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    // The counter is never reset, so the answers depend on the order of file requests across the
    // whole session: the first request (archive selection) gets the archive, the second (the
    // import) the adoption file, then again in turn.
    std::string fileDialog(const shell::FileRequest&) override { return m_files[m_nextFile++ % 2]; }
    // Rows whose second cell equals the value asked about are matched exactly, with case counted;
    // the first match's tag is returned, and the empty text means none matched.
    std::string pickList(const shell::PickRequest& r) override {
        ++picks;
        for (const auto& row : r.rows)
            if (row.cells.size() > 1 && row.cells[1] == r.value) return row.tag;
        return {};
    }
    void setStatus(const std::string& text) override { m_status = text; }
    std::string status() const override { return m_status; }
    void doEvents() override {}
    // Restarts the clock too, so the first printed interval runs from this call, not from an
    // earlier message.
    void startTiming() {
        m_timing = true;
        m_last = std::chrono::steady_clock::now();
    }
    long messages = 0, picks = 0;

private:
    bool m_timing = false;
    std::chrono::steady_clock::time_point m_last;
    std::string m_files[2];
    size_t m_nextFile = 0;
    std::string m_status;
};

size_t g_charsRead = 0;  // keeps the reads of the plain walk observable

// Zero-pads to at least `width` digits: num(7, 2) gives "07", while num(123, 2) gives "123", as
// the width is only a minimum.
std::string num(long n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, n);
    return buf;
}

std::string producerName(int i) { return "EDITORE SCOLASTICO " + num(i, 2); }
std::string subjectName(int i) { return "MATERIA DI STUDIO " + num(i, 2); }

// Inserts rows into one table of an open engine database: each row as (field, value) pairs.
class Inserter {
public:
    // A missing table ends the process through die, so every Inserter built holds a valid table.
    Inserter(jet::Database& db, const char* table) {
        auto t = db.table(table);
        if (!t) die(table, t.status());
        m_table = *t;
    }
    // The row starts with one slot per column, and only the named fields are set; the rest keep
    // whatever NewRow gives them.
    void add(std::initializer_list<std::pair<const char*, jet::Value>> fields) {
        const jet::TableDef& def = m_table->def();
        jet::NewRow row(def.columns.size());
        for (const auto& [name, value] : fields) row[def.findColumn(name)] = value;
        if (auto r = m_table->insert(row); !r) die("insert", r.status());
    }

private:
    jet::Table* m_table = nullptr;
};

// Both the shop archive and the adoption file are opened with the shop password.
std::unique_ptr<jet::Database> openEngine(const fs::path& file) {
    jet::OpenOptions o;
    o.password = t::kShopPassword;
    auto db = jet::Database::open(file.string(), o);
    if (!db) die("open " + file.string(), db.status());
    return std::move(*db);
}

// All inserts run in one transaction, begun here and committed at the end; any failure ends the
// process before the commit.
void fillArchive(const fs::path& shop, long articles) {
    auto db = openEngine(shop);
    if (auto s = db->begin(); !s) die("begin", s);
    Inserter art(*db, t::art::kTable), pro(*db, t::pro::kTable), alt(*db, t::alt::kTable), rad(*db, t::rad::kTable),
        alu(*db, t::alu::kTable);
    for (int i = 0; i < kProducers; ++i)
        pro.add({{t::pro::kCodice, jet::Value("P" + num(i, 2))},
                 {t::pro::kDescriz, jet::Value(producerName(i))},
                 {t::pro::kFornitore, jet::Value("F" + num(i % 7, 2))},
                 // A few codes after the stored running number are taken already.
                 {t::pro::kCodiceLibr, jet::Value(static_cast<int64_t>(std::max(0L, articles / kProducers - 3)))}});
    for (int i = 0; i < kSubjects; ++i)
        alt.add({{t::alt::kTip, jet::Value("MA")},
                 {t::alt::kCod, jet::Value(num(i + 1, 3))},
                 {t::alt::kDes, jet::Value(subjectName(i))}});
    // Article i belongs to producer i % 40 and gets number i / 40 + 1: i = 0 gives "P0000001", i =
    // 41 gives "P0100002".
    for (long i = 0; i < articles; ++i)
        art.add({{t::art::kCodice, jet::Value("P" + num(i % kProducers, 2) + num(i / kProducers + 1, 5))},
                 {t::art::kDescriz, jet::Value("Titolo del libro numero " + std::to_string(i))},
                 {t::art::kBc, jet::Value("978" + num(i, 10))},
                 {t::art::kCodicePro, jet::Value("P" + num(i % kProducers, 2))}});
    // Adoptions of earlier years with their student rows.
    for (long i = 0; i < 10000; ++i) {
        // With the default 200000 articles every such code exists: the highest, number 3000 of
        // producer 39, is article 2999 * 40 + 39 = 119999.
        const std::string book = "P" + num(i % kProducers, 2) + num(i % 3000 + 1, 5);
        // Each school takes 100 consecutive adoptions, so the 10000 rows name OLD0000 to OLD0099.
        const std::string school = "OLD" + num(i / 100, 4);
        rad.add({{t::rad::kCodiceLib, jet::Value(book)},
                 {t::rad::kScuola, jet::Value(school)},
                 {t::rad::kClasse, jet::Value(std::to_string(i % 5 + 1))},
                 {"s1", jet::Value("A")},
                 {"s2", jet::Value("B")},
                 {t::rad::kAdottatoDal, jet::Value(jet::DateTime{41883})}});
        // The two student rows match the sections A and B set on the adoption row.
        for (const char* section : {"A", "B"})
            alu.add({{t::alu::kCodice, jet::Value(book)},
                     {t::alu::kScuola, jet::Value(school)},
                     {t::alu::kClasse, jet::Value(std::to_string(i % 5 + 1))},
                     {t::alu::kSezione, jet::Value(section)},
                     {t::alu::kAlunni, jet::Value(std::to_string(18 + i % 10))},
                     {t::alu::kAdottatoDaAl, jet::Value(jet::DateTime{41518})}});
    }
    if (auto s = db->commit(); !s) die("commit", s);
}

// Rows are written in whole schools of 5 x 25 x 4 = 500: rows 50000 gives 100 schools and 50000
// rows, rows 1200 gives 1000, and any count below 500 still gives one school; the count actually
// written is returned.
long fillAdoptionFile(const fs::path& file, long rows) {
    auto db = openEngine(file);
    if (auto s = db->begin(); !s) die("begin", s);
    Inserter ad(*db, t::adozioni::kTable);
    const long schools = std::max(1L, rows / (5L * kBooksPerClass * kSections));
    long written = 0;
    for (long s = 0; s < schools; ++s) {
        for (int classe = 1; classe <= 5; ++classe) {
            for (int b = 0; b < kBooksPerClass; ++b) {
                // The start shifts by 37 per school, so schools differ in their books: school 1,
                // class 1, book 0 gives (37 + 25) % 2000 = 62.
                const long book = (s * 37 + classe * kBooksPerClass + b) % kBookPool;
                // Book % 45 yields 40 to 44 for some books, naming producers the archive lacks;
                // book % 24 does the same with subjects 20 to 23.
                const int producer = static_cast<int>(book % (kProducers + 5));
                const int subject = static_cast<int>(book % (kSubjects + 4));
                for (int sec = 0; sec < kSections; ++sec) {
                    namespace a = t::adozioni;
                    ad.add({{a::kCodiceScuola, jet::Value("")},
                            {a::kNomeScuola, jet::Value("ISTITUTO COMPRENSIVO NUMERO " + num(s, 4))},
                            {a::kTipoScuola, jet::Value(s % 3 == 0 ? "LICEO II GRADO" : "SCUOLA MEDIA")},
                            {a::kClasse, jet::Value(std::to_string(classe))},
                            {a::kLaSez, jet::Value(std::string(1, static_cast<char>('D' - sec)))},
                            {a::kMateria, jet::Value(subjectName(subject))},
                            {a::kCodiceMateria, jet::Value("")},
                            {a::kEditore, jet::Value(producerName(producer))},
                            {a::kCodiceEditore, jet::Value("")},
                            {a::kCodiceLibro, jet::Value("")},
                            {a::kEan, jet::Value("97888" + num(book, 8))},
                            {a::kIlTitolo, jet::Value("Corso di studio volume " + std::to_string(book))},
                            {a::kLAutore, jet::Value("AUTORI VARI")},
                            {a::kVol, jet::Value("1")},
                            {a::kIlPrezzo, jet::Value("18,50")},
                            {a::kNa, jet::Value(classe == 1 ? "SI" : "NO")},
                            {a::kAcq, jet::Value("SI")},
                            {a::kCons, jet::Value("NO")},
                            {a::kCodice, jet::Value(num(written, 6))}});
                    ++written;
                }
            }
        }
    }
    if (auto s = db->commit(); !s) die("commit", s);
    return written;
}

// Walks every row of a table reading every field; returns the rows read.
long readAll(archive::Database& db, const std::string& table) {
    // Every field passes through textOf so its value is actually read; the text lengths go into
    // g_charsRead.
    auto rs = db.openRecordset(std::string(" SELECT * FROM ") + table);
    long rows = 0;
    size_t chars = 0;
    const auto fields = rs->fields();
    while (!rs->eof()) {
        for (const auto& f : fields) chars += archive::textOf(rs->field(f.name)).size();
        rs->moveNext();
        ++rows;
    }
    rs->close();
    g_charsRead += chars;
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000, rows = 50000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-adoptions";
    // Options are taken in pairs; an unknown option is skipped with its value, a last option
    // without a value is ignored, and a value that is not a number reads as 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--rows")
            rows = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }

    auto t0 = std::chrono::steady_clock::now();
    // The files are written by a child process, so the memory the writing took is not counted in the peaks below.
    pid_t child = ::fork();
    if (child == 0) {
        sample::SampleOptions so;
        // No articles are generated here, as fillArchive writes them to the requested count.
        so.articles = 0;
        auto made = sample::makeInstallation(dir, so);
        if (!made) die("generate", made.status());
        fillArchive(made->shopArchive, articles);
        fillAdoptionFile(made->adoptions, rows);
        std::exit(0);
    }
    int status = 0;
    // A failed fork, a failed wait, a signal or a non-zero exit, including die's exit 1 in the
    // child, all count as failure.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "writing the files failed\n";
        return 1;
    }
    // The child's result does not reach this process, so the paths are rebuilt here and must match
    // where makeInstallation put the files.
    const fs::path shop = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    const fs::path adoptions = dir / "DIZUVEVAZ" / "adozioni.mdb";
    std::printf("archive: %ld articles, %.1f MB; adoption file %.1f MB; written in %.2f s\n", articles,
                fs::file_size(shop) / 1e6, fs::file_size(adoptions) / 1e6, seconds(t0));

    BenchOperator op(shop.string(), adoptions.string());
    shell::Session session;
    // The archive selection takes the first file-dialog answer, the archive.
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        return 1;
    }

    // The plain read: every row of every table the import and the recount touch, every field.
    resetPeak();
    double c = cpuSeconds();
    auto t1 = std::chrono::steady_clock::now();
    long archiveRows = 0;
    for (const char* table :
         {t::art::kTable, t::pro::kTable, t::sc::kTable, t::alt::kTable, t::rad::kTable, t::alu::kTable})
        archiveRows += readAll(*session.ARKDATI, table);
    long fileRows = 0;
    {
        // The adoption file is opened and closed inside the timed span, so its opening cost counts
        // in the plain read.
        auto file =
            archive::Engine::instance().openDatabase("", false, false, ";DATABASE=" + adoptions.string() + ";PWD=ZUPE");
        fileRows = readAll(*file, t::adozioni::kTable);
        file->close();
    }
    const double plain = seconds(t1);
    const double plainCpu = cpuSeconds() - c;
    const long plainPeak = peakKb();
    std::printf("plain read: %.3f s (%ld archive rows, %ld adoption rows), peak memory %.1f MB\n", plain, archiveRows,
                fileRows, plainPeak / 1024.0);

    // The count is cleared so the import's message total excludes the archive selection.
    op.messages = 0;
    op.startTiming();
    resetPeak();
    c = cpuSeconds();
    auto t2 = std::chrono::steady_clock::now();
    // The import's file request is the second, so it receives the adoption file.
    ops::PressResult r = ops::press(session, op, "cmdimportaado");
    const double import = seconds(t2);
    const double importCpu = cpuSeconds() - c;
    const long importPeak = peakKb();
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "import failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    std::printf("adoption import: %.3f s, %ld messages, %ld pick lists, peak memory %.1f MB\n", import, op.messages,
                op.picks, importPeak / 1024.0);

    resetPeak();
    c = cpuSeconds();
    auto t3 = std::chrono::steady_clock::now();
    r = ops::press(session, op, "veralunni");
    const double recount = seconds(t3);
    const double recountCpu = cpuSeconds() - c;
    const long recountPeak = peakKb();
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "recount failed: " << r.errorNumber << " " << r.errorText << "\n";
        return 1;
    }
    std::printf("student recount: %.3f s, peak memory %.1f MB\n", recount, recountPeak / 1024.0);
    std::printf("processor time: plain read %.3f s, import %.3f s, recount %.3f s\n", plainCpu, importCpu, recountCpu);
    // The memory test compares KB: 200 * 1024 is 200 MB, and the larger of the two operation peaks
    // must stay under it.
    std::printf(
        "ratio import / plain read: %.2f wall, %.2f processor; recount / plain read: %.2f wall, %.2f processor "
        "(target <= 3), peak under 200 MB: %s\n",
        import / plain, importCpu / plainCpu, recount / plain, recountCpu / plainCpu,
        std::max(importPeak, recountPeak) < 200 * 1024 ? "yes" : "no");
    return 0;
}

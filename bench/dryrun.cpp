// The barcode check as a dry run on a large generated installation, against a plain read of the two tables it walks
// and against the real run, with the peak memory of each phase; checks that the dry run left the archive as it was.
// bench_dryrun [--articles N] [--dir DIR]   (an installation already in DIR is used as it is)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "bench/BenchSupport.h"
#include "ops/Commands.h"
#include "ops/DryRun.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

size_t g_chars = 0;

long readAll(archive::Database& db, const std::string& table) {
    long rows = 0;
    auto rs = db.openRecordset(" SELECT * FROM " + table);
    const auto fields = rs->fields();
    for (; !rs->eof(); rs->moveNext(), ++rows)
        for (const archive::FieldInfo& f : fields) g_chars += rs->fieldText(f.name).size();
    return rows;
}

size_t digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::hash<std::string>{}(bytes);
}

// Selects the archive and presses the check; returns its time.
double check(const fs::path& archivePath, bool dryRun, long& messages) {
    SilentOperator op(archivePath.string());
    std::optional<ops::DryRun> dry;
    if (dryRun) dry.emplace();
    shell::Session session;
    if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) {
        std::cerr << "archive selection failed\n";
        std::exit(1);
    }
    op.messages = 0;
    auto t = std::chrono::steady_clock::now();
    ops::PressResult r = ops::press(session, op, "CMDverbc");
    if (dry) dry->finish();
    double s = seconds(t);
    if (r.outcome != ops::Outcome::Completed) {
        std::cerr << "barcode check failed: " << r.errorNumber << " " << r.errorText << "\n";
        std::exit(1);
    }
    messages = op.messages;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    long articles = 200000;
    fs::path dir = fs::temp_directory_path() / "vorlix-bench-dryrun";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--articles")
            articles = std::atol(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
    }
    const fs::path shop = dir / "DIZUVEVAZ" / "DATI" / "01_2015" / "VORLIX.MDB";
    if (!fs::exists(shop)) {
        // Written by a child process, so the memory the writing took is not counted in the peaks below.
        pid_t child = ::fork();
        if (child == 0) {
            sample::SampleOptions so;
            so.articles = articles;
            auto made = sample::makeInstallation(dir, so);
            if (!made) die("generate", made.status());
            std::exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << "writing the installation failed\n";
            return 1;
        }
    }
    std::printf("archive: %s, %.1f MB\n", shop.c_str(), fs::file_size(shop) / 1e6);

    resetPeak();
    double plain = 0;
    {
        SilentOperator op(shop.string());
        shell::Session session;
        if (ops::press(session, op, "CMDcerca").outcome != ops::Outcome::Completed) return 1;
        auto t = std::chrono::steady_clock::now();
        long a = readAll(*session.ARKDATI, archive::tables::art::kTable);
        long b = readAll(*session.ARKDATI, archive::tables::bca::kTable);
        plain = seconds(t);
        std::printf("plain read of VLX_art and VLX_bca: %.3f s (%ld + %ld rows), peak memory %.1f MB\n", plain, a, b,
                    peakKb() / 1024.0);
    }

    const size_t before = digest(shop);
    long messages = 0;
    resetPeak();
    double dry = check(shop, true, messages);
    std::printf("dry run of the barcode check: %.3f s, %ld messages, peak memory %.1f MB, ratio to the read %.2f\n",
                dry, messages, peakKb() / 1024.0, dry / plain);
    const bool same = digest(shop) == before;
    std::printf("archive unchanged by the dry run: %s\n", same ? "yes" : "NO");

    resetPeak();
    double real = check(shop, false, messages);
    std::printf("real barcode check: %.3f s, %ld messages, peak memory %.1f MB, ratio to the read %.2f\n", real,
                messages, peakKb() / 1024.0, real / plain);
    return same ? 0 : 1;
}

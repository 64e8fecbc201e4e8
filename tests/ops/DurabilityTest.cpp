// What the operator has been told is on disk: the command line killed the moment it prints the closing message
// of the barcode check leaves every deletion it announced in the file. Pending changes are committed before any
// message reaches the operator, and when the operation ends.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
namespace art = archive::tables::art;
namespace bca = archive::tables::bca;

std::shared_ptr<archive::Database> openShop(const fs::path& p) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(p.string(), archive::tables::kShopPassword));
}

long rowsOf(const fs::path& shop, const char* table) {
    auto db = openShop(shop);
    auto rs = db->openRecordset(std::string(" SELECT * FROM ") + table);
    long n = 0;
    for (; !rs->eof(); rs->moveNext()) ++n;
    db->close();
    return n;
}

// Every `step`-th article with a numeric main barcode gets an alternative barcode repeating it.
void plantRepeats(const fs::path& shop, int step) {
    auto db = openShop(shop);
    auto a = db->openRecordset(std::string(" SELECT * FROM ") + art::kTable);
    auto b = db->openRecordset(std::string(" SELECT * FROM ") + bca::kTable);
    for (int i = 0; !a->eof(); a->moveNext(), ++i) {
        const std::string bc = a->fieldText(art::kBc);
        if (i % step != 0 || bc.empty() || bc.find_first_not_of("0123456789") != std::string::npos) continue;
        b->addNew();
        b->setField(bca::kCodice, a->field(art::kCodice));
        b->setField(bca::kBc, archive::Value(bc));
        b->update();
    }
    db->close();
}

struct KilledRun {
    int announced = 0;    // "Barcode doppio" messages printed
    bool closed = false;  // the closing message was printed, then the process killed
};

// Runs the barcode check in its own process and kills it as soon as its closing message arrives. The child runs
// at idle priority on this thread's processor, so the moment this thread wakes to read the message it has the
// processor and the child does not run on: it is killed right after printing, not some time later.
KilledRun runAndKillAtTheEnd(const fs::path& shop) {
    const std::string cli = (testpaths::binaryDir() / "cli" / "vorlix-cli").string();
    cpu_set_t saved, one;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    if (child == 0) {
        struct sched_param none {};
        sched_setscheduler(0, SCHED_IDLE, &none);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(cli.c_str(), cli.c_str(), "run", "CMDverbc", "--archive", shop.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    KilledRun run;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        if (text.find("ELABORAZIONE CONCLUSA.") != std::string::npos) {
            ::kill(child, SIGKILL);
            run.closed = true;
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    sched_setaffinity(0, sizeof saved, &saved);
    for (size_t at = 0; (at = text.find("Barcode doppio", at)) != std::string::npos; ++at) ++run.announced;
    EXPECT_TRUE(run.closed) << text;
    return run;
}

TEST(Durability, KilledRightAfterTheClosingMessageEveryAnnouncedDeletionIsOnDisk) {
    sample::SampleOptions o;
    o.articles = 400;
    auto made = sample::makeInstallation(testpaths::scratch("durable") / "pristine", o);
    ASSERT_TRUE(made.isOk()) << made.status().toString();
    const fs::path pristine = made->root;
    const fs::path relativeShop = fs::relative(made->shopArchive, pristine);
    plantRepeats(made->shopArchive, 9);
    const long before = rowsOf(made->shopArchive, bca::kTable);

    constexpr int kKills = 12;
    int deletions = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path copy = testpaths::scratch("durable-run");
        fs::copy(pristine, copy, fs::copy_options::recursive);
        const fs::path shop = copy / relativeShop;
        KilledRun run = runAndKillAtTheEnd(shop);
        ASSERT_GT(run.announced, 10);
        deletions += run.announced;
        EXPECT_EQ(rowsOf(shop, bca::kTable), before - run.announced);  // opening undoes what the kill left half-done
        fs::remove_all(copy);
    }
    std::printf("[ kills ] %d runs killed after the closing message, %d announced deletions found on disk\n", kKills,
                deletions);
    fs::remove_all(pristine.parent_path());
}

}  // namespace

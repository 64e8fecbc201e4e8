// The producer and article deletions headless: the list and the questions answered from --pick and --answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

using testing::HasSubstr;

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Each test gets a new 60-article installation, which TearDown removes. The error_code form of
// remove_all reports a failure instead of throwing.
class MasterDataCli : public ::testing::Test {
protected:
    void SetUp() override {
        sample::SampleOptions o;
        o.articles = 60;
        auto made = sample::makeInstallation(testpaths::scratch("cli"), o);
        ASSERT_TRUE(made.isOk()) << made.status().toString();
        m = *made;
        archive = m.shopArchive.string();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m.root, ec);
    }
    sample::SampleManifest m;
    std::string archive;
};

TEST_F(MasterDataCli, ProducerListAnsweredByPickAndAnswers) {
    // ZAN publishes the first periodical of every generated installation, so it always has articles.
    CliRun refused =
        runCli({"run", "canprod", "--archive", archive, "--pick", "ZAN", "--answer", "no", "--pick", "Fine"});
    EXPECT_EQ(refused.code, 0) << refused.err;
    // The list, the question and the given answer are all echoed on stdout. The answer appears
    // after " -> ".
    EXPECT_THAT(refused.out, HasSubstr("LIST: LISTA\n  Fine: | Fine\n"));
    EXPECT_THAT(refused.out, HasSubstr("QUESTION: Confermare con la cancellazione del produttore "));
    EXPECT_THAT(refused.out, HasSubstr(" -> no\n"));

    CliRun done =
        runCli({"run", "canprod", "--archive", archive, "--pick", "ZAN", "--answer", "yes", "--answer", "yes"});
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_THAT(done.out, HasSubstr("QUESTION: SICURI DI PROCEDERE CON LA CANCELLAZIONE ?   [Yes/No] -> yes\n"));
    EXPECT_THAT(done.out, HasSubstr("MESSAGE: Elaborazione conclusa [OK]\n"));
    // A third run only opens the list and leaves it, to show ZAN is gone.
    EXPECT_THAT(runCli({"run", "canprod", "--archive", archive, "--pick", "Fine"}).out,
                testing::Not(HasSubstr("  ZAN: | ZAN")));

    // When a run needs a choice and no --pick or --answer supplies it, it exits with kExitUsage
    // and names --pick on stderr.
    CliRun unanswered = runCli({"run", "canprod", "--archive", archive});
    EXPECT_EQ(unanswered.code, cli::kExitUsage);
    EXPECT_THAT(unanswered.err, HasSubstr("--pick"));
}

TEST_F(MasterDataCli, ArticleDeletionTakesTheCodeFromAnswer) {
    const std::string code = m.example("cascade.articlesInSideTables");
    ASSERT_FALSE(code.empty());
    // The first --answer supplies the article code and the second confirms the deletion.
    CliRun r = runCli({"run", "eliminaart", "--archive", archive, "--answer", code, "--answer", "yes"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("QUESTION: Sicuro di eliminare l'articolo " + code + " ?  [Yes/No] -> yes\n"));
    EXPECT_THAT(r.out, HasSubstr("MESSAGE: Elaborazione conclusa [OK]\n"));
    // Running again with the same code finds nothing. The not-found message is acknowledged and
    // the exit status is 0.
    CliRun again = runCli({"run", "eliminaart", "--archive", archive, "--answer", code});
    EXPECT_EQ(again.code, 0);
    EXPECT_THAT(again.out, HasSubstr("MESSAGE: Codice articolo non trovato. [OK]\n"));
}

}  // namespace

// The adoption import and the student recount run headless: answers, files and list choices from the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/ConsoleOperator.h"
#include "ops/AdoptionFiles.h"

namespace {

using namespace adoptiontest;
using testing::HasSubstr;

// Exit code and the text of both streams from one cli::run call.
struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Gives the shop archive one publisher, ZAN ZANICHELLI. It adds two adoptions of the same book for
// one school, class and subject that differ only in section, A and B.
void prepare(const Installation& inst) {
    addRows(inst.m.shopArchive, "VLX_pro", {{{"CODICE", "ZAN"}, {"DESCRIZ", "ZANICHELLI"}}});
    addRows(inst.m.adoptions, "adozioni",
            {{{"NOMESCUOLA", "SCUOLA MEDIA DANTE"},
              {"CLASSE", "1"},
              {"LAsez", "A"},
              {"materia", "STORIA"},
              {"EDITORE", "ZANICHELLI"},
              {"ean", "9788808000011"},
              {"ILTITOLO", "Storia 1"},
              {"NA", "SI"}},
             {{"NOMESCUOLA", "SCUOLA MEDIA DANTE"},
              {"CLASSE", "1"},
              {"LAsez", "B"},
              {"materia", "STORIA"},
              {"EDITORE", "ZANICHELLI"},
              {"ean", "9788808000011"},
              {"ILTITOLO", "Storia 1"},
              {"NA", "SI"}}});
}

// Answers and picks are taken in the order the run asks. "no" answers the overwrite-or-append
// question with append, the first pick is the publisher code, and the empty pick closes the
// subject list.
std::vector<std::string> importArgs(const Installation& inst, const std::string& publisherPick) {
    return {"run",       "cmdimportaado",
            "--archive", inst.m.shopArchive.string(),
            "--file",    inst.m.adoptions.string(),
            "--answer",  "no",
            "--answer",  "yes",
            "--pick",    publisherPick,
            "--pick",    ""};
}

TEST(AdoptionCommands, ImportRunsHeadlessWithAnswersAndChoices) {
    Installation inst;
    prepare(inst);
    CliRun r = runCli(importArgs(inst, "ZAN"));
    EXPECT_EQ(r.code, cli::kExitOk) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("QUESTION: Continua l'importazione con sovrapposizione (si) o Accodamento (no) ?  "
                                 "[Yes/No/Cancel] -> no\n"));
    EXPECT_THAT(r.out, HasSubstr("LIST: Lista editori - Selezionare il codice editore interno da associare "
                                 "all'editore  [ZANICHELLI]\n  ZAN: | ZAN | ZANICHELLI\n  -> \"ZAN\"\n"));
    EXPECT_THAT(r.out, HasSubstr("LIST: Lista materie"));
    EXPECT_THAT(r.out, HasSubstr("MESSAGE: IMPORTAZIONE CONCLUSA [OK]\n"));
    auto rad = rows(inst.m.shopArchive, " SELECT * FROM VLX_rad");
    ASSERT_EQ(rad.size(), 1u);
    // The two sections become a single VLX_rad row: the code is built from the picked publisher
    // code, and the sections fill S1 and S2 as "AB".
    EXPECT_EQ(rad[0].at("CODICELIB"), "ZAN00001");
    EXPECT_EQ(rad[0].at("S1") + rad[0].at("S2"), "AB");
    EXPECT_EQ(rows(inst.m.shopArchive, " SELECT * FROM VLX_ALT WHERE TIP = \"MA\"").at(0).at("DES"), "STORIA");
}

// A pick outside the list ends the run with a usage exit before any adoption row is written.
TEST(AdoptionCommands, PickNotInTheListIsAUsageError) {
    Installation inst;
    prepare(inst);
    CliRun r = runCli(importArgs(inst, "NOPE"));
    EXPECT_EQ(r.code, cli::kExitUsage);
    EXPECT_THAT(r.err, HasSubstr("--pick \"NOPE\" is not in the list \"Lista editori\" (tags: ZAN)"));
    EXPECT_EQ(count(inst.m.shopArchive, "VLX_rad"), 0);
}

TEST(AdoptionCommands, PickMustNameAnEntryOfTheList) {
    std::ostringstream out, err;
    cli::ConsoleOperator::Options o;
    // One pick per pickList call, in order. "" closes the empty list, "X" fails because that list
    // has no entries, "B" matches, and "b" fails because tags compare with case.
    o.picks = {"", "X", "B", "b"};
    cli::ConsoleOperator op(out, err, o);
    const shell::PickRequest empty{"Lista materie"};
    const shell::PickRequest two{"Lista editori", "", "", {}, {{"A", {"A", "Uno"}}, {"B", {"B", "Due"}}}};
    EXPECT_EQ(op.pickList(empty), "") << "closing is always possible";
    try {
        op.pickList(empty);
        ADD_FAILURE() << "a tag in an empty list";
    } catch (const shell::Unanswered& e) {
        EXPECT_THAT(e.what(), HasSubstr("(it has no entries)"));
    }
    EXPECT_EQ(op.pickList(two), "B");
    EXPECT_THROW(op.pickList(two), shell::Unanswered) << "tags match exactly";
}

TEST(AdoptionCommands, RecountRunsHeadless) {
    Installation inst;
    addRows(inst.m.shopArchive, "VLX_RAD", {{{"CODICELIB", "B1"}, {"SCUOLA", "S1"}, {"CLASSE", "1"}, {"S1", "A"}}});
    addRows(inst.m.shopArchive, "VLX_ALU",
            {{{"CODICE", "B1"}, {"SCUOLA", "S1"}, {"CLASSE", "1"}, {"SEZIONE", "A"}, {"ALUNNI", "21"}}});
    CliRun r = runCli({"run", "veralunni", "--archive", inst.m.shopArchive.string(), "--answer", "yes"});
    EXPECT_EQ(r.code, cli::kExitOk) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("QUESTION: Confermare il ricalcolo del numero alunni   [Yes/No] -> yes\n"
                                 "MESSAGE: ELABORAZIONE CONCLUSA. [OK]\n"));
    // The VLX_ALU row added above is gone after the recount, so the recount removes existing
    // student rows and adds none for an undated adoption.
    EXPECT_EQ(count(inst.m.shopArchive, "VLX_ALU"), 0) << "an adoption without a date leaves no student row";
}

}  // namespace

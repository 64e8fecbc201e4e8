/*
 * Runs the duplicate-barcode check against the in-memory fake archive and checks two things: the
 * messages shown to the operator and which alternative-barcode rows are left. Each Fixture builds
 * VLX_art and VLX_bca tables from the case data and puts the fake into the session as its open
 * archive. The session gets an archive path and an enabled panel, so both direct calls and
 * ops::press reach the check. Further tests cover the look-up statements issued, the status box
 * text, repeated runs, the missing-path guard, an engine error partway through, and panel locking
 * during the run.
 */
#include "ops/masterdata/ControllaBarcode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ops/Commands.h"
#include "ops/FakeArchive.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"

namespace {

using archive::Value;
using testing::ElementsAre;
using testing::ElementsAreArray;

// This closing message ends every run that gets past the empty-archive check.
const std::string kDone = "ELABORAZIONE CONCLUSA.";

// Any Value can be left default, which makes it Null; the cases use this to test missing codes,
// descriptions and barcodes.
struct Article {
    Value code, description, bc;
};
struct Alternative {
    Value code, bc;
};

// A session whose open archive is a fake holding the given articles and alternative barcodes.
struct Fixture {
    // The same database object is shared with the session through ARKDATI, so the check's deletes
    // and statements show up here.
    std::shared_ptr<fake::Database> db = std::make_shared<fake::Database>();
    shell::Session session;
    shell::ScriptedOperator op;

    Fixture(const std::vector<Article>& articles, const std::vector<Alternative>& alternatives) {
        db->add("VLX_art", {"CODICE", "DESCRIZ", "bc"});
        db->add("VLX_bca", {"CODICE", "bc"});
        for (const Article& a : articles) db->insert("VLX_art", {a.code, a.description, a.bc});
        for (const Alternative& b : alternatives) db->insert("VLX_bca", {b.code, b.bc});
        // The path is non-empty only so the "Selezionare database." guard lets the check run; data
        // comes from ARKDATI.
        session.STRINGA_ARK = "C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB";
        session.ARKDATI = db;
        session.comandiEnabled = true;
    }
    // The fake stores table names upper-cased, so the key must be "VLX_BCA". Deleted rows are
    // skipped, leaving the article codes of the rows that remain.
    std::vector<std::string> alternatives() const { return db->tables.at("VLX_BCA").column("CODICE"); }
    // Statements that looked up an alternative barcode.
    std::vector<std::string> lookups() const {
        std::vector<std::string> out;
        // The match is case-sensitive and relies on the check spelling the table "VLX_bca", as in
        // the statement expected below.
        for (const std::string& s : db->statements)
            if (s.find("VLX_bca") != std::string::npos) out.push_back(s);
        return out;
    }
};

struct Case {
    const char* name;
    std::vector<Article> articles;
    std::vector<Alternative> alternatives;
    std::vector<std::string> messages;
    std::vector<std::string> remaining;  // article codes of the alternative rows left
};

TEST(ControllaBarcode, ReportsAndDeletesTheFirstRepeatingAlternative) {
    // A default Value is Null, used for codes, descriptions and barcodes the check must treat as
    // absent.
    const Value null;
    // Traces: in "own and other article's rows", A's 8001 is repeated by its own row A and B's
    // 8002 by row Z, so both are reported and only B's 9999 row is left. In "shared main barcode",
    // the single X row is reported and deleted for A, so B finds nothing. In "numeric forms",
    // spaces, a sign and an exponent still count as numeric, and the fake matches -1.5e3 to -1.5E3
    // without regard to case.
    const std::vector<Case> cases{
        {"empty archive", {}, {{"A", "8001"}}, {"Attenzione: archivio articoli vuoto."}, {"A"}},
        {"no repeats", {{"A", "Uno", "8001"}}, {{"A", "8002"}}, {kDone}, {"A"}},
        {"own and other article's rows",
         {{"A", "Uno", "8001"}, {"B", "Due", "8002"}},
         {{"A", "8001"}, {"Z", "8002"}, {"B", "9999"}},
         {"Barcode doppio :A  Uno", "Barcode doppio :B  Due", kDone},
         {"B"}},
        {"one row per article and run",
         {{"A", "Uno", "8001"}},
         {{"X", "8001"}, {"Y", "8001"}},
         {"Barcode doppio :A  Uno", kDone},
         {"Y"}},
        {"shared main barcode",
         {{"A", "Uno", "8001"}, {"B", "Due", "8001"}},
         {{"X", "8001"}},
         {"Barcode doppio :A  Uno", kDone},
         {}},
        {"null description", {{"A", null, "8001"}}, {{"X", "8001"}}, {"Barcode doppio :A", kDone}, {}},
        {"no code or no numeric barcode",
         {{null, "Uno", "8001"},
          {"", "Due", "8001"},
          {"C", "Tre", null},
          {"D", "Quattro", ""},
          {"E", "Cinque", "80A1"}},
         {{"X", "8001"}, {"Y", "80A1"}, {"Z", ""}},
         {kDone},
         {"X", "Y", "Z"}},
        {"numeric forms",
         {{"A", "Uno", " 8001 "}, {"B", "Due", "-1.5e3"}},
         {{"X", " 8001 "}, {"Y", "-1.5E3"}},
         {"Barcode doppio :A  Uno", "Barcode doppio :B  Due", kDone},
         {}},
    };
    // Each case gets a fresh fixture, so deletions never leak between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.articles, c.alternatives);
        ops::ControllaBarcode(f.session, f.op);
        EXPECT_THAT(f.op.messages(), ElementsAreArray(c.messages));
        EXPECT_THAT(f.alternatives(), ElementsAreArray(c.remaining));
    }
}

TEST(ControllaBarcode, LooksUpOnlyArticlesWithCodeAndNumericBarcode) {
    const Value null;
    // A has no code, B's barcode is not numeric and D has neither, so only C's 8003 should produce
    // a look-up.
    Fixture f({{null, "Uno", "8001"}, {"B", "Due", "80A1"}, {"C", "Tre", "8003"}, {"D", null, null}}, {});
    ops::ControllaBarcode(f.session, f.op);
    EXPECT_THAT(f.lookups(), ElementsAre(" SELECT * FROM VLX_bca where bc = \"8003\""));
    // The first statement reads the whole article table before any look-up.
    EXPECT_EQ(f.db->statements.front(), " SELECT * FROM VLX_art");
    EXPECT_EQ(f.op.status(), "D") << "the last article stays in the status box";
}

TEST(ControllaBarcode, StatusBoxShowsCodeAndDescriptionOfEachArticle) {
    const Value null;
    Fixture f({{null, "Senza codice", "8001"}, {"B", "Due", "8002"}}, {{"X", "8002"}});
    std::vector<std::string> seen;
    // The callback records the status box at each DoEvents. The expected list shows a null code
    // written as empty text, followed by two spaces and the description.
    f.op.onDoEvents([&] { seen.push_back(f.op.status()); });
    ops::ControllaBarcode(f.session, f.op);
    EXPECT_THAT(seen, ElementsAre("", "  Senza codice", "B", "B  Due", "B  Due", "B  Due"));
}

TEST(ControllaBarcode, SecondRunDeletesTheNextRepeat) {
    // The two rows repeat A's barcode, and each run deletes only one of them, so it takes two runs
    // to clear both.
    Fixture f({{"A", "Uno", "8001"}}, {{"X", "8001"}, {"Y", "8001"}});
    ops::ControllaBarcode(f.session, f.op);
    ops::ControllaBarcode(f.session, f.op);
    EXPECT_TRUE(f.alternatives().empty());
    EXPECT_THAT(f.op.messages(), ElementsAre("Barcode doppio :A  Uno", kDone, "Barcode doppio :A  Uno", kDone));
}

TEST(ControllaBarcode, WithoutArchivePathOnlyTheGuardSpeaks) {
    Fixture f({{"A", "Uno", "8001"}}, {{"X", "8001"}});
    f.session.STRINGA_ARK.clear();
    f.session.focus = "CMDverbc";
    // With an empty path the guard runs alone: one message, no statement opened, and focus moved
    // from CMDverbc to CMDcerca.
    ops::ControllaBarcode(f.session, f.op);
    EXPECT_THAT(f.op.messages(), ElementsAre("Selezionare database."));
    EXPECT_TRUE(f.db->statements.empty());
    EXPECT_EQ(f.session.focus, "CMDcerca");
}

TEST(ControllaBarcode, EngineErrorEndsTheRunAndKeepsWhatWasDeleted) {
    Fixture f({{"A", "Uno", "8001"}, {"B", "Due", "8002"}}, {{"X", "8001"}, {"Y", "8002"}});
    // Statement 0 reads the articles, statement 1 looks up A's 8001 and statement 2 looks up B's
    // 8002. So the failure hits after X has been deleted and before Y is reached.
    f.db->failOnStatement = 2;  // the second look-up
    ops::PressResult r = ops::press(f.session, f.op, "CMDverbc");
    EXPECT_EQ(r.outcome, ops::Outcome::Failed);
    EXPECT_EQ(r.errorNumber, 3078);
    ASSERT_EQ(f.op.messageBoxes().size(), 2u);
    EXPECT_EQ(f.op.messageBoxes()[0].text, "Barcode doppio :A  Uno");
    const shell::Message& shown = f.op.messageBoxes()[1];
    // The error reaches the operator as a critical run-time box carrying the engine's number 3078
    // and text.
    EXPECT_THAT(shown.text, testing::StartsWith("Errore di run-time '3078':\n\nThe Microsoft Jet database engine"));
    EXPECT_EQ(shown.icon, shell::Icon::Critical);
    EXPECT_THAT(f.alternatives(), ElementsAre("Y"));
    // The window is usable again with the archive open: a second press runs to its end.
    EXPECT_FALSE(f.session.busy);
    EXPECT_TRUE(f.session.archiveOpen());
    // -1 matches no statement index, so the second press runs clean and deletes Y.
    f.db->failOnStatement = -1;
    EXPECT_EQ(ops::press(f.session, f.op, "CMDverbc").outcome, ops::Outcome::Completed);
    EXPECT_TRUE(f.alternatives().empty());
}

TEST(ControllaBarcode, PanelIsLockedWhileTheCheckRuns) {
    Fixture f({{"A", "Uno", "8001"}, {"B", "Due", "8002"}}, {});
    std::vector<ops::Outcome> nested;
    f.op.onDoEvents([&] {
        // The guard makes the nested presses happen only at the first DoEvents. Otherwise every
        // later DoEvents would press again.
        if (nested.empty()) {
            nested.push_back(ops::press(f.session, f.op, "CMDverbc").outcome);
            nested.push_back(ops::press(f.session, f.op, "CMDcerca").outcome);
        }
    });
    EXPECT_EQ(ops::press(f.session, f.op, "CMDverbc").outcome, ops::Outcome::Completed);
    EXPECT_THAT(nested, ElementsAre(ops::Outcome::Unavailable, ops::Outcome::Unavailable));
    // The refused nested presses add no messages, and with no alternative rows nothing is
    // reported, so only the closing message appears.
    EXPECT_THAT(f.op.messages(), ElementsAre(kDone));
}

}  // namespace

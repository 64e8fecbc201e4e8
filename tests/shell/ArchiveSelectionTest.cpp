/*
 * Tests the archive selection of the shell: where the system database lies for a given archive
 * path, the connect string, and CercaArchivio and ArchivioSelezionato run against a
 * ScriptedOperator. The scripted operator answers the file dialog ("" for a cancel) and records
 * every message and file request, so the tests check both what the operator was asked and what the
 * Session holds afterwards. Cancelled or failed selections must leave no archive open and the
 * design caption in place.
 */
#include "shell/ArchiveSelection.h"

#include <gtest/gtest.h>

#include "shell/ScriptedOperator.h"
#include "shell/Session.h"

namespace {

TEST(ArchiveSelection, SystemDatabaseLiesUnderTheFirstFolderLevel) {
    const struct {
        std::string archive, system;
    } cases[] = {
        {"C:\\DIZUVEVAZ\\DATI\\ARK.MDB", "C:\\DIZUVEVAZ\\Sys\\VORLIX_sys.mdb"},
        {"D:\\VORLIXEXPARC\\2015\\ARK.MDB", "D:\\VORLIXEXPARC\\Sys\\VORLIXEXP_sys.mdb"},
        {"d:\\vorlixExpArc\\2015\\ark.mdb", "d:\\vorlixExpArc\\Sys\\VORLIXEXP_sys.mdb"},
        {"C:\\DIZUVEVAZ\\DATI\\01_2015\\A\\B\\VORLIX.MDB", "C:\\DIZUVEVAZ\\Sys\\VORLIX_sys.mdb"},
        {"C:\\A\\VORLIXEXPARC.MDB", "C:\\A\\Sys\\VORLIXEXP_sys.mdb"},
        // Fewer than two backslashes: the drive's root folder, or the name whole (never with a character cut off).
        {"C:\\ARK.MDB", "C:\\Sys\\VORLIX_sys.mdb"},
        {"lonely/VORLIX.MDB", "lonely/VORLIX.MDB\\Sys\\VORLIX_sys.mdb"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::systemDatabasePath(c.archive), c.system) << c.archive;
    EXPECT_EQ(shell::topLevelFolder("C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB"), "C:\\DIZUVEVAZ");
}

TEST(ArchiveSelection, ConnectStringCarriesPathAndPassword) {
    // The connect string is ";DATABASE=" plus the path, then ";PWD=" plus the password.
    EXPECT_EQ(shell::connectString("C:\\X\\A.MDB", "ZUPE"), ";DATABASE=C:\\X\\A.MDB;PWD=ZUPE");
}

TEST(ArchiveSelection, CancelledFirstDialogOpensNothing) {
    shell::Session s;
    shell::ScriptedOperator op;
    // An empty path answers the file dialog as cancelled.
    op.file("");
    // Focus starts elsewhere so the test shows that a cancel moves it back to CMDcerca.
    s.focus = "elsewhere";
    shell::CercaArchivio(s, op);
    EXPECT_EQ(op.messages(),
              std::vector<std::string>{
                  "PRIMA DI PROCEDERE CON LE ELABORAZIONI E' OPPORTUNO EFFETTUARE UNA COPIA DEGLIA ARCHIVI."});
    ASSERT_EQ(op.fileRequests().size(), 1u);
    const shell::FileRequest& r = op.fileRequests()[0];
    EXPECT_EQ(r.title, "Selezionare il database Vorlix");
    EXPECT_EQ(r.filter, "File dati (*.mdb)|*.mdb|");
    EXPECT_EQ(r.defaultExtension, ".mdb");
    EXPECT_FALSE(s.archiveOpen());
    EXPECT_FALSE(s.comandiEnabled);
    EXPECT_EQ(s.focus, "CMDcerca");
    EXPECT_EQ(s.caption, shell::kDesignCaption);
    // With no path selected the guard refuses and tells the operator to select a database.
    EXPECT_FALSE(shell::ArchivioSelezionato(s, op));
    EXPECT_EQ(op.messages().back(), "Selezionare database.");
}

TEST(ArchiveSelection, FailedOpenLeavesNoArchive) {
    shell::Session s;
    shell::ScriptedOperator op;
    op.file("/nonexistent/DIZUVEVAZ/DATI/VORLIX.MDB");
    // The open failure reaches the caller as DbError, and the session keeps no path, no caption
    // change and no enabled commands.
    EXPECT_THROW(shell::CercaArchivio(s, op), archive::DbError);
    EXPECT_TRUE(s.STRINGA_ARK.empty());
    EXPECT_EQ(s.caption, shell::kDesignCaption);
    EXPECT_FALSE(s.comandiEnabled);
    EXPECT_FALSE(s.archiveOpen());
}

TEST(ArchiveSelection, GuardAnswersByThePathAlone) {
    shell::Session s;
    shell::ScriptedOperator op;
    // The guard checks only that STRINGA_ARK is set, so it passes here without any database being
    // open.
    s.STRINGA_ARK = "C:\\side.mdb";  // no archive open: the guard does not look
    EXPECT_TRUE(shell::ArchivioSelezionato(s, op));
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace

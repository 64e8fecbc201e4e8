#include "ops/adoptions/ImportaAdozioni.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AbbinaEditori.h"
#include "ops/adoptions/AbbinaMaterie.h"
#include "ops/adoptions/ImportaLibri.h"
#include "ops/adoptions/ImportaRigheAdozioni.h"
#include "ops/adoptions/ImportaScuole.h"
#include "ops/adoptions/VerificaAdozioni.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

using shell::Answer;
using shell::Buttons;
using shell::Icon;

// Lets go of the adoption file and the sets over it.
void closeAdoptionFile(shell::Session& s) {
    s.RsTEMP1.reset();
    s.RsTEMP2.reset();
    if (s.ARKDATIimpo) {
        auto file = std::move(s.ARKDATIimpo);
        file->close();
    }
}

void closeQuietly(shell::Session& s) {
    try {
        closeAdoptionFile(s);
    } catch (const archive::DbError&) {
        // The error that ended the import is the one the operator sees.
    }
}

// The six steps, in the order in which each one needs what the one before wrote into the adoption file.
void runSteps(shell::Session& s, shell::Operator& op) {
    archive::Database& db = *s.ARKDATI;
    auto open = [&](const char* table, const std::string& tail) {
        return db.openRecordset(std::string(" SELECT * FROM ") + table + tail);
    };
    auto schools = open(" VLX_sc ", " ");
    auto producers = open(" VLX_pro ", " order by descriz ");
    auto articles = open(" VLX_art ", " ");
    auto adoptions = open(" VLX_rad ", " ");
    auto subjects = open(" VLX_ALT ", " where tip = " + shell::DoppioApice("MA") + " order by des ");

    ImportaScuole(s, op, *schools);
    AbbinaEditori(s, op, *producers);
    AbbinaMaterie(s, op, *subjects);
    ImportaLibri(s, op, *articles, db);
    VerificaAdozioni(s, op);
    ImportaRigheAdozioni(s, op, *adoptions);

    op.messageBox({"IMPORTAZIONE CONCLUSA"});
    for (auto* rs : {&schools, &producers, &articles, &adoptions, &subjects}) (*rs)->close();
}

}  // namespace

void ImportaAdozioni(shell::Session& s, shell::Operator& op) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    shell::FileRequest request;
    request.title = "Selezionare il database di origine dati";
    request.filter = "File dati (adozioni.mdb)|adozioni.mdb|";
    request.defaultExtension = "mdb";
    request.fileName = "adozioni";
    s.STRINGA_ARK = op.fileDialog(request);
    if (s.STRINGA_ARK.empty()) {
        s.focus = "cmdimportaado";
        return;
    }

    // The engine holds a file for one user at a time: an adoption file left open by an earlier import goes first.
    closeAdoptionFile(s);
    s.ARKDATIimpo = archive::Engine::instance().openDatabase(
        "", false, false, shell::connectString(s.STRINGA_ARK, archive::tables::kShopPassword));
    try {
        {
            auto rows = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni ");
            const bool empty = rows->bof() && rows->eof();
            rows->close();
            if (empty) {
                op.messageBox({"Attenzione: archivio adozioni vuoto."});
                closeAdoptionFile(s);
                return;
            }
        }

        s.risposta = op.messageBox({"Continua l'importazione con sovrapposizione (si) o Accodamento (no) ? ",
                                    Buttons::YesNoCancel, Icon::Information, 1});
        if (s.risposta == Answer::Cancel) {
            closeAdoptionFile(s);
            return;
        }
        if (s.risposta == Answer::Yes) {
            s.risposta = op.messageBox(
                {"Sicuro di azzerare il database esistente in vorlix ? ", Buttons::YesNo, Icon::Information, 1});
            if (s.risposta == Answer::Yes) {
                s.ARKDATI->execute(std::string("DELETE * FROM ") + " VLX_art ");
                s.ARKDATI->execute(std::string("DELETE * FROM ") + " VLX_rad ");
                s.ARKDATI->execute(std::string("DELETE * FROM ") + " VLX_SC  ");
            }
            s.risposta = Answer::Ok;  // cleared: the import runs either way
        } else {
            s.risposta =
                op.messageBox({"Sicuro di importare i libri e le adozioni accodandole all'archivio vorlix "
                               "esistente ? ",
                               Buttons::YesNo, Icon::Information, 1});
            if (s.risposta != Answer::Yes) return;  // the adoption file stays open
        }

        runSteps(s, op);
    } catch (...) {
        // The import stops where the error came; what was written stays, and the file is let go.
        closeQuietly(s);
        throw;
    }
    closeAdoptionFile(s);
}

}  // namespace ops

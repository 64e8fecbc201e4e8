/*
 * Merges the adoption rows that share school code, class and book code into the group's row with
 * the lowest section, then deletes the rows merged away. VerificaAdozioni walks the file in key
 * order through Session::RsTEMP1 and calls UnisciGruppo once per key. UnisciGruppo opens the group
 * in Session::RsTEMP2, joins the sections into the kept row and marks the kept row's materia and
 * the other rows' nomescuola with kMarcatore. A final walk deletes every row whose school name
 * carries the marker.
 */
#include "ops/adoptions/VerificaAdozioni.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {
namespace ad = archive::tables::adozioni;
}

void VerificaAdozioni(shell::Session& s, shell::Operator& op) {
    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni " +
                                             "  order by codicescuola,classe,CODICELIBRO ");
    archive::RecordSet& rs = *s.RsTEMP1;
    // An empty file has nothing to merge.
    if (!(rs.bof() && rs.eof())) {
        rs.moveLast();
        rs.moveFirst();
    }
    op.messageBox({"VERIFICA ADOZIONI"});
    // The merge of a group marks it, so a second call with the same key finds it merged (or, when its statement
    // selected nothing, selects nothing again): the rows of one key, adjacent in this order, need one call.
    std::string lastSchool, lastClass, lastBook;
    bool called = false;
    while (!rs.eof()) {
        const std::string school = rs.fieldText(ad::kCodiceScuola);
        const std::string classe = rs.fieldText(ad::kClasse);
        const std::string book = rs.fieldText(ad::kCodiceLibro);
        if (!called || school != lastSchool || classe != lastClass || book != lastBook) {
            UnisciGruppo(s, op, school, classe, book);
            lastSchool = school, lastClass = classe, lastBook = book;
            called = true;
        }
        rs.moveNext();
    }
    if (rs.bof() && rs.eof()) return;
    rs.moveFirst();
    while (!rs.eof()) {
        // Only the rows marked in nomescuola go; the kept row is marked in materia and stays.
        if (rs.fieldText(ad::kNomeScuola) == kMarcatore) rs.deleteRow();
        rs.moveNext();
    }
}

void UnisciGruppo(shell::Session& s, shell::Operator& op, const std::string& school, const std::string& classe,
                  const std::string& book) {
    using shell::DoppioApice;
    s.RsTEMP2 = s.ARKDATIimpo->openRecordset(
        std::string(" SELECT * FROM ") + " adozioni " + "  where codicescuola= " + DoppioApice(school) +
        " And Classe = " + DoppioApice(classe) + " And codicelibro = " + DoppioApice(book) + " order by lasez ");
    archive::RecordSet& g = *s.RsTEMP2;
    if (g.bof() && g.eof()) {
        g.close();
        return;
    }
    // A first row that already carries the marker, either as a kept row or as a merged row,
    // belongs to a group merged by an earlier call, which is left as it is.
    if (g.fieldText(ad::kMateria) == kMarcatore || g.fieldText(ad::kNomeScuola) == kMarcatore) {
        g.close();
        return;
    }
    g.moveLast();
    g.moveFirst();
    std::string sections;
    while (!g.eof()) {
        op.setStatus(school + "  " + classe + "  " + book + std::string(20, ' ') + adoptions::positionText(g));
        op.doEvents();
        // Sections join in lasez order: rows "C", "A", "B" give "ABC" on the kept row.
        sections += g.fieldText(ad::kLaSez);
        g.moveNext();
    }
    g.moveFirst();
    g.edit();
    g.setField(ad::kLaSez, sections);
    g.setField(ad::kMateria, kMarcatore);
    g.update();
    // Every row after the first is marked for deletion; a single-row group only gets its materia
    // marked.
    while (true) {
        g.moveNext();
        if (g.eof()) break;
        g.edit();
        g.setField(ad::kNomeScuola, kMarcatore);
        g.update();
    }
    g.close();
}

}  // namespace ops

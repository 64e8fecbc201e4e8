/*
 * Copies each article's supplier code onto its order rows. The article set, held in the session's
 * RsTEMP1, is walked in code order, with progress and status shown through the operator. For each
 * article with a code, the order rows with that code are opened in RsTEMP2. Any row whose supplier
 * differs from the article's, ignoring case, is rewritten. The archive must be selected and open
 * before the walk starts.
 */
#include "ops/masterdata/AggiornaFornitoreOrdini.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/masterdata/TextCase.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void AggiornaFornitoreOrdini(shell::Session& s, shell::Operator& op) {
    using archive::textOf;
    namespace art = archive::tables::art;
    namespace ord = archive::tables::ord;
    if (!shell::ArchivioSelezionato(s, op)) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    // The engine leaves out articles whose description or supplier code is Null or empty.
    const std::string none = shell::DoppioApice("");
    s.RsTEMP1 =
        s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + art::kTable + " where " + art::kDescriz + "<>" +
                                 none + " and " + art::kCodiceFo + "<>" + none + " order by " + art::kCodice);
    archive::RecordSet& a = *s.RsTEMP1;
    if (a.bof() && a.eof()) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }
    // Moving to the last row first makes the record count cover the whole set, which the progress
    // bar needs as its total.
    a.moveLast();
    const long total = a.recordCount();
    a.moveFirst();
    long done = 0;
    while (!a.eof()) {
        op.setStatus(textOf(a.field(art::kCodice)));
        op.progress(done, total);
        op.doEvents();
        // The code is read back from the status line, which holds only the code at this point,
        // before the description is added.
        const std::string code = op.status();
        archive::Value description = a.field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
        const std::string supplier = textOf(a.field(art::kCodiceFo));
        // An article without a code has no orders: the order rows with an empty code belong to no article.
        if (!code.empty()) {
            s.RsTEMP2 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + ord::kTable + " " + " where " +
                                                 ord::kCodice + " = " + shell::DoppioApice(code));
            archive::RecordSet& o = *s.RsTEMP2;
            if (!(o.bof() && o.eof())) {
                o.moveFirst();
                // The comparison is made in upper case, so an order with "f01" for an article with
                // "F01" is left as it is; a rewrite stores the article's own spelling.
                const std::string wanted = detail::ucase(supplier);
                while (!o.eof()) {
                    if (detail::ucase(textOf(o.field(ord::kFornit))) != wanted) {
                        o.edit();
                        o.setField(ord::kFornit, supplier);
                        o.update();
                    }
                    o.moveNext();
                }
            }
            o.close();
        }
        a.moveNext();
        ++done;
    }
    op.progress(total, total);
    a.close();
    op.messageBox({"ELABORAZIONE CONCLUSA."});
    op.doEvents();
}

}  // namespace ops

/*
 * Fills in the supplier code of articles that lack one, taking it from their producer's record.
 * Articles from RsTEMP1 are walked with progress shown. An article with no supplier but with a
 * producer code opens that producer in RsTEMP2 and, when the producer is found, takes its main
 * supplier or else its second one. Articles whose producer is not found keep their empty supplier.
 */
#include "ops/masterdata/ControllaFornitore.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void ControllaFornitore(shell::Session& s, shell::Operator& op) {
    using archive::textOf;
    namespace art = archive::tables::art;
    namespace pro = archive::tables::pro;
    if (!shell::ArchivioSelezionato(s, op)) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    // Articles without a supplier code come first.
    s.RsTEMP1 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + art::kTable + " order by " + art::kCodiceFo);
    archive::RecordSet& a = *s.RsTEMP1;
    if (a.bof() && a.eof()) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }
    a.moveLast();
    const long total = a.recordCount();
    a.moveFirst();
    long done = 0;
    while (!a.eof()) {
        op.setStatus(textOf(a.field(art::kCodice)));
        op.progress(done, total);
        op.doEvents();
        archive::Value description = a.field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
        const std::string supplier = textOf(a.field(art::kCodiceFo));
        const std::string producer = textOf(a.field(art::kCodicePro));
        // An article that already has a supplier, or has no producer to ask, is passed over
        // untouched.
        if (supplier.empty() && !producer.empty()) {
            s.RsTEMP2 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + pro::kTable + " where " +
                                                 pro::kCodice + " = " + shell::DoppioApice(producer));
            archive::RecordSet& p = *s.RsTEMP2;
            if (!(p.bof() && p.eof())) {
                const std::string main = textOf(p.field(pro::kFornitore));
                const std::string second = textOf(p.field(pro::kFornitore2));
                a.edit();
                // The second supplier is used only when the main one is empty: main "" and second
                // "F07" give "F07". When both are empty the article is still written, with an
                // empty code.
                a.setField(art::kCodiceFo, main.empty() ? second : main);
                a.update();
            }
            p.close();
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

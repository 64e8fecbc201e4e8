/*
 * Looks for alternative barcodes that repeat an article's main barcode. Every article is walked
 * from the session's RsTEMP1 with progress shown. When an article has a code and a non-empty main
 * barcode that passes shell::isNumeric, the alternative-barcode rows with that barcode are opened
 * in RsTEMP2. A match is reported to the operator and one row is deleted.
 */
#include "ops/masterdata/ControllaBarcode.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void ControllaBarcode(shell::Session& s, shell::Operator& op) {
    using archive::textOf;
    namespace art = archive::tables::art;
    namespace bca = archive::tables::bca;
    if (!shell::ArchivioSelezionato(s, op)) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    s.RsTEMP1 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + art::kTable);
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
        // The code comes back from the status line before the description is appended; the
        // duplicate message later shows both.
        const std::string code = op.status();
        archive::Value description = a.field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
        const std::string barcode = textOf(a.field(art::kBc));
        if (!code.empty() && !barcode.empty() && shell::isNumeric(barcode)) {
            s.RsTEMP2 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + bca::kTable + " where " + bca::kBc +
                                                 " = " + shell::DoppioApice(barcode));
            archive::RecordSet& b = *s.RsTEMP2;
            if (!(b.bof() && b.eof())) {
                op.messageBox({"Barcode doppio :" + op.status()});
                op.doEvents();
                // Only the row the set stands on after opening is deleted, and the operator's
                // message comes first.
                b.deleteRow();
            }
            b.close();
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

/*
 * Deletes, after confirmation, every previous-year operation of the generic customer except school
 * sales, together with its VF rows in the VLX_01C, VLX_01M and VLX_01I tables. Headers are walked
 * through the session's RsTEMP1, and each detail table is cleared through RsTEMP2, which every
 * call reopens.
 */
#include "ops/prevyear/EliminaOperazioniAnnoPrecedente.h"

#include <cctype>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Opens the statement in RsTEMP2 and deletes every row of it, from the first.
void deleteAll(shell::Session& s, const std::string& sql) {
    s.RsTEMP2 = s.ARKDATI->openRecordset(sql);
    // Each row is deleted and the cursor then moves on; an empty statement deletes nothing.
    for (; !s.RsTEMP2->eof(); s.RsTEMP2->moveNext()) s.RsTEMP2->deleteRow();
    s.RsTEMP2->close();
}

}  // namespace

void EliminaOperazioniAnnoPrecedente(shell::Session& s, shell::Operator& op) {
    namespace t = archive::tables;
    using shell::DoppioApice;
    s.risposta =
        op.messageBox({"Confermare la cancellazione di tutte le operazioni cliente generico (escluse "
                       "operazioni di vendite scolastico)  con riferimento anno precedente ",
                       shell::Buttons::YesNo, shell::Icon::Information, 0});
    if (s.risposta != shell::Answer::Yes) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    // Only operations with a non-zero ope_ap and the generic customer are taken, in operation
    // order.
    s.RsTEMP1 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " VLX_01t " +
                                         "where ope_ap <>0 AND CLIFOR = " + DoppioApice(t::t01::kClienteGenerico) +
                                         " order by operazione");
    archive::RecordSet& operations = *s.RsTEMP1;
    for (; !operations.eof(); operations.moveNext()) {
        const std::string school = upper(archive::textOf(operations.field(t::t01::kScuola)));
        // The number goes into the detail statements unquoted, as a number.
        const std::string number = archive::textOf(operations.field("OPERAZIONE"));
        if (!school.empty()) continue;  // a school sale stays whole
        // Detail rows are deleted before the header row, so no detail is left pointing at a
        // deleted operation.
        deleteAll(s, std::string(" SELECT * FROM ") + " VLX_01C " + "where opeRAZIONE = " + number +
                         " AND TIPO = " + DoppioApice("VF"));
        deleteAll(s, std::string(" SELECT * FROM ") + " VLX_01M " + "where opeRMOMA = " + number +
                         " AND TIPOMOMA = " + DoppioApice("VF"));
        deleteAll(s, std::string(" SELECT * FROM ") + " VLX_01I " + "where opeRAZIONE = " + number +
                         " AND TIPO = " + DoppioApice("VF"));
        // The header is deleted through the cursor, which the loop then advances.
        operations.deleteRow();
    }
    operations.close();
    op.messageBox({"ELABORAZIONE CONCLUSA"});
}

}  // namespace ops

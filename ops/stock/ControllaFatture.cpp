/*
 * Checks the issued invoices for the defiscalised mark. Two questions come first: whether to
 * check, and whether to also set the mark. The company's SCODE then decides whether the check
 * applies at all. Every "VF" row with an invoice number is walked, and each whose SCODE is empty
 * or "N" is shown to the operator and, when asked, marked "S".
 */
#include "ops/stock/ControllaFatture.h"

#include <cctype>
#include <memory>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

namespace {

std::string upper(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void ControllaFatture(shell::Session& s, shell::Operator& op) {
    namespace t = archive::tables;
    namespace t01 = t::t01;
    using archive::textOf;
    s.risposta = op.messageBox({"Confermare il controllo delle fatture emesse non defiscalizzate ",
                                shell::Buttons::YesNo, shell::Icon::Information, 0});
    if (s.risposta != shell::Answer::Yes) return;
    s.risposta =
        op.messageBox({"Si vuole anche cambiare il test defiscalizzato da NO a SI \r\n"
                       "(tutte le fatture dovranno essere ristampate in quanto il totale cambia)",
                       shell::Buttons::YesNo, shell::Icon::Information, 1});
    const bool correct = s.risposta == shell::Answer::Yes;
    // Without an open archive the routine stops with error 91 before any table is read.
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    std::string discount;
    {
        std::unique_ptr<archive::RecordSet> company =
            s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + "VLX_DITT");
        discount = upper(textOf(company->field(t::ditt::kScode)));
        company->close();
    }
    // The test is case-insensitive: "n" becomes "N" and counts as disabled.
    if (discount.empty() || discount == "N") {
        op.messageBox({"Sconto defiscalizzato disabilitato."});
        s.programEnded = true;
        return;
    }

    // Rows with an empty FAT are left out, so only invoices that carry a number are checked.
    s.RsTEMP1 = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " VLX_01T " + " where tipo= " +
                                         shell::DoppioApice("VF") + " AND FAT<>" + shell::DoppioApice(""));
    archive::RecordSet& invoices = *s.RsTEMP1;
    if (invoices.bof() && invoices.eof()) {
        op.messageBox({"Nessuna fattura emessa."});
        return;
    }
    for (; !invoices.eof(); invoices.moveNext()) {
        const std::string flag = upper(textOf(invoices.field(t01::kScode)));
        if (flag.empty() || flag == "N") {
            if (correct) {
                invoices.edit();
                invoices.setField("SCODE", "S");
                invoices.update();
            }
            // One message per unmarked invoice, shown whether or not the mark was just set.
            op.messageBox({"fattura " + upper(textOf(invoices.field(t01::kFat))) + " operazione " +
                           upper(textOf(invoices.field(t01::kOperazione)))});
        }
        op.setStatus(textOf(invoices.field(t01::kOperazione)));
        op.doEvents();
    }
    // An error on closing is ignored so the closing message still appears.
    try {
        invoices.close();
    } catch (const archive::DbError&) {
    }
    op.messageBox({"Elaborazione conclusa."});
}

}  // namespace ops

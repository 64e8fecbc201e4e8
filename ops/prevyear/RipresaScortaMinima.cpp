/*
 * Copies each article's minimum stock (scorta) from the previous year's stock table into the
 * current archive. The previous year's folder is asked for first, and its stock file is opened as
 * a second database. After a confirmation, each of its rows is matched by code against the current
 * table. A row missing here is first created in the default warehouse, and then its scorta is
 * overwritten.
 */
#include "ops/prevyear/RipresaScortaMinima.h"

#include <memory>
#include <optional>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/prevyear/AggiornaPrezzi.h"
#include "shell/ArchiveSelection.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {

void RipresaScortaMinima(shell::Session& s, shell::Operator& op) {
    namespace t = archive::tables;
    namespace s01 = t::s01;
    const std::optional<std::string> folder =
        CartellaAnnoPrecedente(s, op, {" SELECT * FROM vlx_ditt ", " SELECT * FROM sys_azi ", "Command5"});
    if (!folder) return;
    std::shared_ptr<archive::Database> previous = archive::Engine::instance().openDatabase(
        "", false, false, shell::connectString(*folder + "\\" + t::kPreviousYearStockFile, t::kShopPassword));

    s.risposta = op.messageBox(
        {"Continua la ripresa del sottoscorta? ", shell::Buttons::YesNoCancel, shell::Icon::Information, 1});
    // Only Yes goes on; No and Cancel leave both archives untouched.
    if (s.risposta != shell::Answer::Yes) return;

    s.RsTEMP1 = previous->openRecordset(std::string(" SELECT * FROM ") + "VLX_01s");
    archive::RecordSet& old = *s.RsTEMP1;
    if (old.bof() && old.eof()) {
        op.messageBox({"Attenzione: archivio articoli anno precedente vuoto."});
        return;
    }
    const std::string head = std::string(" SELECT * FROM ") + "VLX_01s" + " where codice = ";
    for (; !old.eof(); old.moveNext()) {
        op.setStatus(archive::textOf(old.field(s01::kCodice)));
        op.doEvents();
        // The code is taken back from the status box, so what is matched and stored is the text
        // shown there.
        const std::string code = op.status();
        s.RsTEMP2 = s.ARKDATI->openRecordset(head + shell::DoppioApice(code));
        if (s.RsTEMP2->bof() && s.RsTEMP2->eof()) {
            s.RsTEMP2->addNew();
            s.RsTEMP2->setField(s01::kCodice, code);
            s.RsTEMP2->setField(s01::kMaga, t::kDefaultWarehouse);
            s.RsTEMP2->update();
            // The selection is opened again so that the row just added is the current one for the
            // edit below.
            s.RsTEMP2 = s.ARKDATI->openRecordset(head + shell::DoppioApice(code));
        }
        s.RsTEMP2->edit();
        s.RsTEMP2->setField(s01::kScorta, old.field(s01::kScorta));
        s.RsTEMP2->update();
    }
    old.close();
    s.RsTEMP2->close();
    op.messageBox({"ELABORAZIONE CONCLUSA."});
    op.doEvents();
}

}  // namespace ops

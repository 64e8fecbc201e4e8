/*
 * Lists producers for the operator to pick and deletes a picked producer with all its articles.
 * ElencoProduttori builds the pick list from the producer table ordered by description, hides the
 * command panel and loops on the operator's clicks. Each click goes to EliminaProduttore, which
 * asks twice, deletes every article of the producer through EliminaArticoloOvunque and then
 * deletes the producer row. Both share the session's panel flags, focus and last answer, and
 * showPanel puts the panel back.
 */
#include "ops/masterdata/EliminaProduttore.h"

#include <memory>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/masterdata/EliminaArticolo.h"
#include "ops/masterdata/TextCase.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace t = archive::tables;

constexpr char kFine[] = "Fine";

// A postcode counts as none when it is empty or its leading number is zero ("0", "00000", "X").
bool noPostcode(const std::string& cap) {
    // Leading blanks and one sign are skipped; after that only zeros, dots and spaces may come
    // before the first non-zero digit. For example, "00120" gives false at the '1', while "0.0"
    // and "X" give true.
    size_t i = 0;
    while (i < cap.size() && (cap[i] == ' ' || cap[i] == '\t')) ++i;
    if (i < cap.size() && (cap[i] == '+' || cap[i] == '-')) ++i;
    for (; i < cap.size(); ++i) {
        const char c = cap[i];
        if (c >= '1' && c <= '9') return false;
        if (c != '0' && c != '.' && c != ' ') break;
    }
    return true;
}

void showPanel(shell::Session& s) {
    s.comandiVisible = true;
    s.cmdCercaEnabled = true;
    s.focus = "CMDcerca";
}

shell::Message question(std::string text) {
    return {std::move(text), shell::Buttons::YesNo, shell::Icon::Information, 1};
}

}  // namespace

void ElencoProduttori(shell::Session& s, shell::Operator& op) {
    using archive::textOf;
    namespace pro = t::pro;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    auto p = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + pro::kTable + " " + " order by " +
                                      pro::kDescriz + " ");
    if (p->bof() && p->eof()) {
        p->close();
        op.messageBox({"Archivio produttori vuoto."});
        op.doEvents();
        return;
    }
    p->moveFirst();
    shell::PickRequest lista;
    lista.caption = "LISTA";
    lista.inCommandWindow = true;
    lista.columns = {{"Codice", 1500}, {"Ragione sociale", 4300}, {"Città", 2000}};
    // The first row is the exit entry; choosing it, in any letter case, or choosing nothing at all
    // closes the list.
    lista.rows.push_back({kFine, {kFine}});
    s.cmdCercaEnabled = false;
    while (!p->eof()) {
        const std::string code = textOf(p->field(pro::kCodice));
        if (code.empty()) {
            // A producer without a code is deleted while the list is built, with no question.
            p->deleteRow();
        } else {
            const std::string cap = textOf(p->field(pro::kCap));
            const std::string town = textOf(p->field(pro::kCitta));
            lista.rows.push_back(
                {code, {code, textOf(p->field(pro::kDescriz)), noPostcode(cap) ? town : cap + " " + town}});
        }
        p->moveNext();
    }
    p->close();
    s.comandiVisible = false;
    s.focus = "LISTA";

    while (true) {
        const std::string tag = op.pickList(lista);
        if (tag.empty() || detail::ucase(tag) == "FINE") {
            showPanel(s);
            return;
        }
        // The clicked tag is looked up in the list rows; a tag that matches none ends the
        // operation with an error rather than a question.
        const shell::PickRow* item = nullptr;
        for (const shell::PickRow& row : lista.rows)
            if (row.tag == tag) {
                item = &row;
                break;
            }
        if (!item) throw shell::Unanswered("no producer \"" + tag + "\" in the list");
        // The second cell is the producer's description, passed as its name; on false the list is
        // shown again unchanged.
        if (EliminaProduttore(s, op, item->tag, item->cells.at(1))) return;
    }
}

bool EliminaProduttore(shell::Session& s, shell::Operator& op, const std::string& code, const std::string& name) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    s.risposta = op.messageBox(question("Confermare con la cancellazione del produttore " + name + " (" + code + ") " +
                                        " con tutti gli articoli e movimenti ?  "));
    if (s.risposta != shell::Answer::Yes) return false;
    s.risposta = op.messageBox(question("SICURI DI PROCEDERE CON LA CANCELLAZIONE ?  "));
    if (s.risposta != shell::Answer::Yes) return false;

    auto a = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + t::art::kTable + " " + " WHERE " +
                                      t::art::kCodicePro + " = " + shell::DoppioApice(code) + " ORDER BY " +
                                      t::art::kCodice + " ");
    // A producer with no articles is kept, and its own row is not deleted.
    if (a->bof() && a->eof()) {
        a->close();
        op.messageBox({"Produttore senza articoli inseriti."});
        op.doEvents();
        return false;
    }
    // Each article goes with its cascade before its own row; what was deleted before a failure stays deleted.
    a->moveFirst();
    while (!a->eof()) {
        EliminaArticoloOvunque(s, op, *a);
        // The cascade reads the code from the article's current row, so that row is deleted only
        // after the cascade.
        a->deleteRow();
        a->moveNext();
    }
    a->close();

    auto r = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + " " + t::pro::kTable + " " + " WHERE " +
                                      t::pro::kCodice + " = " + shell::DoppioApice(code));
    if (!(r->bof() && r->eof())) r->deleteRow();
    r->close();
    op.messageBox({"Elaborazione conclusa"});
    op.doEvents();
    showPanel(s);
    return true;
}

}  // namespace ops

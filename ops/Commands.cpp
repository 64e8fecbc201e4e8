/*
 * Binds the command panel's buttons to their operations and runs a press from start to end.
 * commands() pairs each button from shell::commandButtons() with the routine of the same name, or
 * with an empty routine. press() checks isEnabled, wraps the operator so progress is shown and
 * databases commit before any blocking interaction, and holds the session's busy flag while the
 * guard and routine run. Engine errors and operator stops are caught at this one boundary: the
 * window state is restored, work is committed and the result is reported as an Outcome.
 */
#include "ops/Commands.h"

#include <algorithm>
#include <map>

#include "archive/Archive.h"
#include "archive/VerificaCampi.h"
#include "ops/Progress.h"
#include "ops/adoptions/ControllaNumeroAlunni.h"
#include "ops/adoptions/ImportaAdozioni.h"
#include "ops/catalogue/AggiornaCatalogo.h"
#include "ops/catalogue/AggiornaCodiceSpecifico.h"
#include "ops/catalogue/CodiceFornitoreDaCatalogo.h"
#include "ops/masterdata/AggiornaFornitoreOrdini.h"
#include "ops/masterdata/ControllaAnagrafiche.h"
#include "ops/masterdata/ControllaBarcode.h"
#include "ops/masterdata/ControllaFornitore.h"
#include "ops/masterdata/EliminaArticolo.h"
#include "ops/masterdata/EliminaProduttore.h"
#include "ops/merge/AccorpaArchivi.h"
#include "ops/merge/AggiornaCodiceCasaBarcode.h"
#include "ops/merge/CodiceCasaDaArchivio.h"
#include "ops/merge/RicodificaDoppi.h"
#include "ops/prevyear/AggiornaPrezzi.h"
#include "ops/prevyear/EliminaOperazioniAnnoPrecedente.h"
#include "ops/prevyear/RipresaScortaMinima.h"
#include "ops/stock/ControllaFatture.h"
#include "ops/stock/RicalcolaPrenotazioni.h"
#include "shell/ArchiveSelection.h"
#include "shell/AzzeraPosizioniForm.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace ops {
namespace {

// The operations built so far, by routine name.
const std::map<std::string_view, Routine>& builtRoutines() {
    // Built once on first use. Keys view string literals, so they stay valid. Only
    // AggiornaCodiceCasaBarcode uses the button's argument; the other routines ignore it.
    static const std::map<std::string_view, Routine> routines{
        {"CercaArchivio",
         [](shell::Session& s, shell::Operator& op, const std::string&) { shell::CercaArchivio(s, op); }},
        {"ControllaBarcode",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ControllaBarcode(s, op); }},
        {"RicodificaDoppi", [](shell::Session& s, shell::Operator& op, const std::string&) { RicodificaDoppi(s, op); }},
        {"AccorpaArchivi", [](shell::Session& s, shell::Operator& op, const std::string&) { AccorpaArchivi(s, op); }},
        {"CodiceCasaDaArchivio",
         [](shell::Session& s, shell::Operator& op, const std::string&) { CodiceCasaDaArchivio(s, op); }},
        {"AggiornaCodiceCasaBarcode",
         [](shell::Session& s, shell::Operator& op, const std::string& a) { AggiornaCodiceCasaBarcode(s, op, a); }},
        {"AggiornaCatalogo",
         [](shell::Session& s, shell::Operator& op, const std::string&) { AggiornaCatalogo(s, op); }},
        {"CodiceFornitoreDaCatalogo",
         [](shell::Session& s, shell::Operator& op, const std::string&) { CodiceFornitoreDaCatalogo(s, op); }},
        {"AggiornaCodiceSpecifico",
         [](shell::Session& s, shell::Operator& op, const std::string&) { AggiornaCodiceSpecifico(s, op); }},
        {"ImportaAdozioni", [](shell::Session& s, shell::Operator& op, const std::string&) { ImportaAdozioni(s, op); }},
        {"ControllaNumeroAlunni",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ControllaNumeroAlunni(s, op); }},
        {"ControllaFornitore",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ControllaFornitore(s, op); }},
        {"ControllaAnagrafiche",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ControllaAnagrafiche(s, op); }},
        {"EliminaArticolo", [](shell::Session& s, shell::Operator& op, const std::string&) { EliminaArticolo(s, op); }},
        {"ElencoProduttori",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ElencoProduttori(s, op); }},
        {"AggiornaFornitoreOrdini",
         [](shell::Session& s, shell::Operator& op, const std::string&) { AggiornaFornitoreOrdini(s, op); }},
        {"AggiornaPrezzi", [](shell::Session& s, shell::Operator& op, const std::string&) { AggiornaPrezzi(s, op); }},
        {"RipresaScortaMinima",
         [](shell::Session& s, shell::Operator& op, const std::string&) { RipresaScortaMinima(s, op); }},
        {"EliminaOperazioniAnnoPrecedente",
         [](shell::Session& s, shell::Operator& op, const std::string&) { EliminaOperazioniAnnoPrecedente(s, op); }},
        {"RicalcolaPrenotazioni",
         [](shell::Session& s, shell::Operator& op, const std::string&) { RicalcolaPrenotazioni(s, op); }},
        {"ControllaFatture",
         [](shell::Session& s, shell::Operator& op, const std::string&) { ControllaFatture(s, op); }},
        {"VerificaCampi",
         [](shell::Session& s, shell::Operator& op, const std::string&) {
             // Each text VerificaCampi reports goes to a message box, which commits first, and
             // events are then pumped so a stop request can be seen.
             archive::VerificaCampi(s.ARKDATI.get(), s.ARKSISTEMA.get(), [&op](const std::string& text) {
                 op.messageBox({text});
                 op.doEvents();
             });
         }},
        {"AzzeraPosizioniForm",
         [](shell::Session& s, shell::Operator& op, const std::string&) { shell::AzzeraPosizioniForm(s, op); }},
    };
    return routines;
}

// Unlocks the panel however the operation ends.
class PanelLock {
public:
    // isEnabled refuses every button while busy is set, so nothing else can be pressed while an
    // operation runs. The destructor clears the flag on return and on any exception.
    explicit PanelLock(shell::Session& s) : m_session(s) { m_session.busy = true; }
    ~PanelLock() { m_session.busy = false; }
    PanelLock(const PanelLock&) = delete;
    PanelLock& operator=(const PanelLock&) = delete;

private:
    shell::Session& m_session;
};

// Whatever the operator has been told is on disk: before any message, question, dialog or list reaches the
// operator, every open database commits what it changed outside a transaction. Every operation talks through
// this, so none has to remember it.
class CommittingOperator : public shell::Operator {
public:
    explicit CommittingOperator(shell::Operator& op) : m_op(op) {}

    // Commits before handing over, so whatever the operator is asked or shown about is already on
    // disk.
    shell::Answer messageBox(const shell::Message& message) override {
        commit();
        return m_op.messageBox(message);
    }
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& text) override {
        commit();
        return m_op.inputBox(prompt, title, text);
    }
    std::string fileDialog(const shell::FileRequest& request) override {
        commit();
        return m_op.fileDialog(request);
    }
    std::string pickList(const shell::PickRequest& request) override {
        commit();
        return m_op.pickList(request);
    }
    // Status, progress and event pumping do not wait for the operator, so they pass straight
    // through without a commit.
    void setStatus(const std::string& text) override { m_op.setStatus(text); }
    std::string status() const override { return m_op.status(); }
    void progress(long done, long total) override { m_op.progress(done, total); }
    void doEvents() override { m_op.doEvents(); }
    bool stopRequested() const override { return m_op.stopRequested(); }

    // Static so press() can commit at the end of an operation and on its error paths without going
    // through an instance.
    static void commit() { archive::Engine::instance().flushAll(); }

private:
    shell::Operator& m_op;
};

}  // namespace

const std::vector<Command>& commands() {
    // Built once; the vector is never changed afterwards, so the Command pointers that findCommand
    // returns stay valid.
    static const std::vector<Command> all = [] {
        std::vector<Command> out;
        for (const shell::ButtonSpec& b : shell::commandButtons()) {
            auto it = builtRoutines().find(b.routine);
            out.push_back({&b, it == builtRoutines().end() ? Routine{} : it->second});
        }
        return out;
    }();
    return all;
}

// Matches on the ButtonSpec's address, so a command is found only when findButton returns an
// element of the same list commands() was built from.
const Command* findCommand(std::string_view control) {
    const shell::ButtonSpec* b = shell::findButton(control);
    if (!b) return nullptr;
    for (const Command& c : commands())
        if (c.button == b) return &c;
    return nullptr;
}

bool isEnabled(const shell::Session& s, const shell::ButtonSpec& b, Reach reach) {
    // An unavailable button still passes this check for Reach::Headless, which is how the command
    // line reaches buttons the window keeps from the operator.
    if ((!b.available && reach == Reach::Operator) || s.busy || !s.utilityOpen || s.programEnded) return false;
    // Buttons inside the frame follow the frame's enabled and visible state; CMDcerca has its own
    // flag.
    if (b.inFrame) return s.comandiEnabled && s.comandiVisible;
    if (b.control == "CMDcerca") return s.cmdCercaEnabled;
    return true;
}

std::string errorMessage(int number, const std::string& text) {
    // For number 5 and text "x" the result is "Errore di run-time '5':" followed by a blank line
    // and "x".
    return "Errore di run-time '" + std::to_string(number) + "':\n\n" + text;
}

PressResult press(shell::Session& s, shell::Operator& op, std::string_view control, Reach reach) {
    const Command* c = findCommand(control);
    if (!c || !isEnabled(s, *c->button, reach)) return {Outcome::Unavailable};
    CommittingOperator committing(op);
    // Layering order: progress and doEvents go through ProgressOperator, then CommittingOperator,
    // then op, and a message box from the routine commits before it reaches op. Constructing
    // ProgressOperator hides any leftover progress bar.
    ProgressOperator progressing(s, committing);
    try {
        // The lock lives inside the try, so busy is already cleared when either catch handler
        // runs.
        PanelLock lock(s);
        // The guard answers first, whether or not the operation behind the button is built yet.
        if (c->button->guarded && !shell::ArchivioSelezionato(s, progressing)) return {Outcome::Refused};
        // The guard runs before this check, so an unbuilt guarded button can still return Refused.
        if (!c->built()) return {Outcome::NotBuilt};
        c->routine(s, progressing, std::string(c->button->argument));
        // The operation has ended: what it changed is on disk before the window or the command line goes on.
        CommittingOperator::commit();
    } catch (const archive::DbError& e) {
        // The operation ends here; the window is usable again and the archive stays open. What it wrote before the
        // error stays written: committed before the error is shown (a commit that fails itself is undone, and the
        // first error is the one reported).
        s.comandiVisible = true;
        s.cmdCercaEnabled = true;
        try {
            CommittingOperator::commit();
        } catch (const archive::DbError&) {
        }
        // Shown through the raw op, not the committing wrapper, so showing the error does not
        // start another commit.
        op.messageBox({errorMessage(e.number(), e.description()), shell::Buttons::Ok, shell::Icon::Critical});
        return {Outcome::Failed, e.number(), e.description()};
    } catch (const shell::Stopped&) {
        // Stopped by the operator: kept like the work before an engine error, and committed now.
        s.comandiVisible = true;
        s.cmdCercaEnabled = true;
        try {
            // If the commit after a stop fails, that error is shown and reported as Failed instead
            // of Stopped.
            CommittingOperator::commit();
        } catch (const archive::DbError& e) {
            op.messageBox({errorMessage(e.number(), e.description()), shell::Buttons::Ok, shell::Icon::Critical});
            return {Outcome::Failed, e.number(), e.description()};
        }
        return {Outcome::Stopped};
    }
    return {Outcome::Completed};
}

}  // namespace ops

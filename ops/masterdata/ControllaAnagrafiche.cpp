#include "ops/masterdata/ControllaAnagrafiche.h"

#include <iterator>
#include <memory>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/masterdata/TextCase.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace ops {
namespace {

namespace t = archive::tables;

enum class Kind { Pair, Code, Article, Warehouse };

struct Pass {
    const char* table;
    Kind kind;
    const char* code;         // the field compared or filled
    const char* description;  // pair and article passes
    const char* label;
    bool countAll = false;  // moves to the last row first, so the count is the table's total
};

constexpr Pass kPasses[] = {
    {t::pro::kTable, Kind::Pair, t::pro::kCodice, t::pro::kDescriz, "Produttori :"},
    {t::pro::kTable, Kind::Code, t::pro::kCodice, nullptr, "Produttori :"},
    {t::fo::kTable, Kind::Pair, t::fo::kCodice, t::fo::kRagsoc, "Fornitori :"},
    {t::fo::kTable, Kind::Code, t::fo::kCodice, nullptr, "Fornitori :"},
    {t::cl::kTable, Kind::Pair, t::cl::kCodice, t::cl::kRagsoc, "Clienti :"},
    {t::cl::kTable, Kind::Code, t::cl::kCodice, nullptr, "Clienti :"},
    {t::con::kTable, Kind::Pair, t::con::kCodice, t::con::kDescrizion, "Conti :"},
    {t::con::kTable, Kind::Code, t::con::kCodice, nullptr, "Conti :", true},
    {t::art::kTable, Kind::Article, t::art::kCodice, t::art::kDescriz, "Articoli :"},
    {t::ord::kTable, Kind::Warehouse, t::ord::kMaga, nullptr, "Ordini :"},
};

constexpr int kNoCurrentRecord = 3021;

// Ends the check after the trap has reported an error.
struct Ended {};

// The check's error trap. Before it is armed every error ends the operation as usual. Once armed, a step that
// finds no current row is skipped and the pass goes on; any other error is reported in a message of the check's
// own and ends the check.
class Trap {
public:
    explicit Trap(shell::Operator& op) : m_op(op) {}
    void arm() { m_armed = true; }

    template <class Step>
    void operator()(Step&& step) {
        if (!m_armed) {
            step();
            return;
        }
        try {
            step();
        } catch (const archive::DbError& e) {
            if (e.number() == kNoCurrentRecord) return;
            m_op.messageBox({e.description() + std::string(10, ' ') + std::to_string(e.number())});
            throw Ended{};
        }
    }

private:
    shell::Operator& m_op;
    bool m_armed = false;
};

class Walk {
public:
    Walk(const Pass& pass, archive::RecordSet& rs, shell::Operator& op, Trap& trap)
        : m_pass(pass), m_rs(rs), m_op(op), m_trap(trap) {}

    void run() {
        switch (m_pass.kind) {
            case Kind::Pair: pairs(); break;
            case Kind::Code: codes(); break;
            case Kind::Article: articles(); break;
            case Kind::Warehouse: warehouses(); break;
        }
    }

private:
    std::string text(const char* field) const { return detail::ucase(archive::textOf(m_rs.field(field))); }

    void status() {
        m_op.setStatus(std::string(m_pass.label) + "Record " + std::to_string(m_rs.absolutePosition()) + "/" +
                       std::to_string(m_rs.recordCount()));
        m_op.doEvents();
    }
    void next() {
        m_trap([&] { m_rs.moveNext(); });
    }
    void remove() {
        m_trap([&] { m_rs.deleteRow(); });
    }

    // Rows come in code order. Of two rows with the same non-empty code the one that alone has a description
    // survives, otherwise the first; the survivor is then compared with the following row, so every repeat of a
    // code goes in one run.
    void pairs() {
        const bool accounts = m_pass.table == std::string(t::con::kTable);
        std::string codeA, descA, codeB, descB;
        m_trap([&] {
            codeA = text(m_pass.code);
            descA = text(m_pass.description);
        });
        while (!m_rs.eof()) {
            next();
            if (m_rs.eof()) break;
            m_trap([&] {
                codeB = text(m_pass.code);
                descB = text(m_pass.description);
            });
            // An account loaded automatically counts as undescribed when it is the second of the two.
            const bool describedB = !descB.empty() && !(accounts && descB == t::con::kCaricatoAutomaticamente);
            if (codeA == codeB && !codeA.empty()) {
                if (descA.empty() && describedB) {
                    m_trap([&] { m_rs.movePrevious(); });
                    remove();
                    next();
                    codeA = codeB;
                    descA = descB;
                } else {
                    remove();
                }
            } else {
                codeA = codeB;
                descA = descB;
            }
            status();
        }
    }

    void codes() {
        if (m_pass.countAll) {
            m_trap([&] { m_rs.moveLast(); });
            m_trap([&] { m_rs.moveFirst(); });
        }
        while (!m_rs.eof()) {
            m_trap([&] {
                if (text(m_pass.code).empty()) m_rs.deleteRow();
            });
            next();
            status();
        }
    }

    // Rows come in order of code and description. Of two neighbours with the same code, the second goes when its
    // description is the first's or empty, the first when it alone has none; different descriptions both stay.
    void articles() {
        while (!m_rs.eof()) {
            std::string codeA, descA, codeB, descB;
            m_trap([&] {
                codeA = text(m_pass.code);
                descA = text(m_pass.description);
            });
            if (codeA.empty()) {
                remove();
                next();
            } else {
                next();
                if (m_rs.eof()) break;
                m_trap([&] { codeB = text(m_pass.code); });
                if (codeB == codeA) {
                    m_trap([&] { descB = text(m_pass.description); });
                    if (descA == descB || descB.empty()) {
                        remove();
                        next();
                    } else if (descA.empty()) {
                        m_trap([&] { m_rs.movePrevious(); });
                        remove();
                        next();
                    }
                }
            }
            status();
        }
    }

    void warehouses() {
        while (!m_rs.eof()) {
            m_trap([&] {
                if (text(m_pass.code).empty()) {
                    m_rs.edit();
                    m_rs.setField(m_pass.code, std::string(t::kDefaultWarehouse));
                    m_rs.update();
                }
            });
            status();
            next();
        }
    }

    const Pass& m_pass;
    archive::RecordSet& m_rs;
    shell::Operator& m_op;
    Trap& m_trap;
};

std::string ordering(const Pass& pass) {
    std::string keys = pass.code;
    if (pass.kind == Kind::Article) keys += std::string(",") + pass.description;
    if (pass.kind == Kind::Warehouse) keys = t::ord::kCodice;
    return " order by " + keys + " ";
}

}  // namespace

void ControllaAnagrafiche(shell::Session& s, shell::Operator& op) {
    s.risposta =
        op.messageBox({"Confermare il controllo delle anagrafica clienti, fornitori e conti e "
                       "l'eliminazione di eventuale record doppi ",
                       shell::Buttons::YesNo, shell::Icon::Information, 0});
    if (s.risposta != shell::Answer::Yes) return;
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");

    Trap trap(op);
    const long passes = static_cast<long>(std::size(kPasses));
    try {
        for (long i = 0; i < passes; ++i) {
            const Pass& pass = kPasses[i];
            op.progress(i, passes);
            std::unique_ptr<archive::RecordSet> rs;
            trap([&] {
                rs = s.ARKDATI->openRecordset(std::string(" SELECT * FROM ") + pass.table + " " + ordering(pass));
            });
            if (!rs) continue;
            if (!(rs->bof() && rs->eof())) {
                Walk(pass, *rs, op, trap).run();
            }
            // Armed once the producers have been walked, before their set is closed, and to the end.
            if (i == 0) trap.arm();
            trap([&] { rs->close(); });
        }
    } catch (const Ended&) {
        return;
    }
    op.progress(passes, passes);
    op.messageBox({"Elaborazione conclusa."});
}

}  // namespace ops

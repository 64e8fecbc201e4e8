#include "ops/merge/AccorpaArchivi.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/merge/SideArchive.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace art = archive::tables::art;
using shell::textOf;

constexpr char kControl[] = "cmdACCorpa";
const std::string kSelect = " SELECT * FROM ";
constexpr int kRequiredNull = 3314;
constexpr int kZeroLengthRefused = 3315;

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The field a refusal at update names: "... 'VLX_art.FIELD' ..."; empty when the text names none.
std::string refusedField(const std::string& description) {
    size_t open = description.find('\'');
    if (open == std::string::npos) return {};
    size_t close = description.find('\'', open + 1);
    if (close == std::string::npos) return {};
    std::string qualified = description.substr(open + 1, close - open - 1);
    size_t dot = qualified.rfind('.');
    return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
}

// Fields of the source that were not copied, each with the number of rows it was left out of, listed in the
// source's field order.
class Skipped {
public:
    explicit Skipped(const std::vector<archive::FieldInfo>& sourceFields) {
        for (const archive::FieldInfo& f : sourceFields) m_fields.emplace_back(f.name, 0);
    }
    void add(const std::string& field) {
        for (auto& [name, rows] : m_fields)
            if (name == field) ++rows;
    }
    bool empty() const {
        return std::none_of(m_fields.begin(), m_fields.end(), [](const auto& f) { return f.second > 0; });
    }
    std::string text() const {
        std::string out = "Campi non copiati: ";
        bool first = true;
        for (const auto& [name, rows] : m_fields) {
            if (rows == 0) continue;
            out += (first ? "" : ", ") + name + " (" + std::to_string(rows) + ")";
            first = false;
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, long>> m_fields;
};

// Appends the current row of `source` to `destination`. A field the destination lacks or whose value it refuses
// is left out of the row and noted; the row is stored without it. A row stored without a code is removed again.
void appendRow(archive::RecordSet& source, archive::RecordSet& destination, const std::vector<std::string>& shared,
               const std::vector<std::string>& missing, Skipped& skipped) {
    std::set<std::string> refused;
    while (true) {
        std::vector<std::string> notCopied = missing;
        destination.addNew();
        for (const std::string& name : shared) {
            if (refused.count(name)) {
                notCopied.push_back(name);
                continue;
            }
            try {
                destination.setField(name, source.field(name));
            } catch (const archive::DbError&) {
                notCopied.push_back(name);
            }
        }
        destination.setField(art::kUltedes, std::string("LIB"));
        try {
            destination.update();
        } catch (const archive::DbError& e) {
            // A Null or zero-length text that a field of the source refuses at storing: that field is left out.
            destination.cancelUpdate();
            if (e.number() != kRequiredNull && e.number() != kZeroLengthRefused) throw;
            const std::string field = refusedField(e.description());
            auto it =
                std::find_if(shared.begin(), shared.end(), [&](const std::string& n) { return sameName(n, field); });
            if (it == shared.end() || !refused.insert(*it).second) throw;
            continue;
        }
        for (const std::string& name : notCopied) skipped.add(name);
        break;
    }
    destination.moveLast();  // the row just stored
    if (destination.field(art::kCodice).isNull()) destination.deleteRow();
}

}  // namespace

void AccorpaArchivi(shell::Session& s, shell::Operator& op) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    const std::string path = merge::chooseSideArchive(s, op, "Selezionare il database di origine dati",
                                                      "File dati (vorlix.mdb)|vorlix.mdb|", kControl);
    if (path.empty()) return;
    archive::Database& source = merge::openSideArchive(s, path);

    s.risposta = op.messageBox({"Continua l'importazione con L'accodamento dei dati ? ", shell::Buttons::YesNoCancel,
                                shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) {
        merge::closeSideArchive(s);
        return;
    }

    auto d = s.ARKDATI->openRecordset(kSelect + art::kTable);
    auto src = source.openRecordset(kSelect + art::kTable);
    if (src->bof() && src->eof()) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }

    // Which source fields the destination has, in the source's order.
    std::vector<std::string> shared, missing;
    for (const archive::FieldInfo& f : src->fields()) {
        const auto& own = d->fields();
        bool found =
            std::any_of(own.begin(), own.end(), [&](const archive::FieldInfo& g) { return sameName(g.name, f.name); });
        (found ? shared : missing).push_back(f.name);
    }

    Skipped skipped(src->fields());
    src->moveFirst();
    while (!src->eof()) {
        op.setStatus(textOf(src->field(art::kCodice)));
        op.doEvents();
        const archive::Value description = src->field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
        appendRow(*src, *d, shared, missing, skipped);
        src->moveNext();
    }
    d->close();
    src->close();
    merge::closeSideArchive(s);
    if (!skipped.empty()) op.messageBox({skipped.text()});
    op.messageBox({"ELABORAZIONE CONCLUSA."});
    op.doEvents();
}

}  // namespace ops

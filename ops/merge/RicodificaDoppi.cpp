/*
 * Scans a copy of the archive for neighbouring rows whose codes match regardless of case and, in
 * the open archive, gives one article of each pair a fresh code built from its producer's prefix
 * and running number. The operator answers with a VAT code, which recodes the article of the pair
 * carrying it, or with T, which recodes the earlier code's book when the second row is a book.
 * Each recoding keeps the producer's counter, the article, its adoption rows and its alternative
 * barcodes in step. The final message counts recodings by VAT, or the pairs seen in T mode.
 */
#include "ops/merge/RicodificaDoppi.h"

#include <cctype>
#include <string>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/merge/SideArchive.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace art = archive::tables::art;
namespace pro = archive::tables::pro;
namespace rad = archive::tables::rad;
namespace bca = archive::tables::bca;
using shell::DoppioApice;
using shell::textOf;

constexpr char kControl[] = "cmdRicodifica";
const std::string kSelect = " SELECT * FROM ";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The pattern "00000": at least five digits, zero-padded on the left.
std::string fiveDigits(long n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return digits;
}

bool empty(archive::RecordSet& rs) { return rs.bof() && rs.eof(); }

struct Article {
    std::string code, producer, vat;
};

// Writes only to the open archive `shop`; the caller reads the two counters for the closing
// message.
class Recoding {
public:
    Recoding(archive::Database& shop, shell::Operator& op) : m_op(op), m_shop(shop) {}

    long byVat = 0;  // recodings by VAT code
    long pairs = 0;  // pairs found in "T" mode

    // The article of a pair chosen by its VAT code.
    void recodeByVat(const Article& a) {
        const std::string noProducer =
            "Attenzione: Impossibile ricodificare articolo " + a.code + " : produttore non inserito.";
        // A producer is needed because the new code is made from the producer's prefix and
        // counter.
        if (a.producer.empty()) {
            refuse(noProducer);
            return;
        }
        // The article is found by code, VAT and producer together, so only the one of the two
        // duplicate rows that carries the chosen VAT is recoded.
        const std::string statement = kSelect + " " + art::kTable + " " + "Where  codice = " + DoppioApice(a.code) +
                                      " and codiva = " + DoppioApice(a.vat) +
                                      " and codicepro = " + DoppioApice(a.producer);
        if (recode(a.code, a.producer, statement, noProducer)) ++byVat;
    }

    // "T" mode: the second article of a pair when it is a book.
    void recodeBook(archive::RecordSet& w, const std::string& previousCode) {
        // Every pair counts in T mode, whether or not it is then recoded or refused.
        ++pairs;
        const std::string kind = textOf(w.field(art::kUltedes));
        // Only a book is recoded; the refusal shows the code alone.
        if (upper(kind) != "LIB") {
            refuse(previousCode);
            return;
        }
        const std::string producer = textOf(w.field(art::kCodicePro));
        if (producer.empty()) {
            refuse(previousCode);
            return;
        }
        recode(previousCode, producer,
               kSelect + " " + art::kTable + " " + "Where  codice = " + DoppioApice(previousCode) +
                   " and ULTEDES = " + DoppioApice(kind) + " and codicepro = " + DoppioApice(producer),
               previousCode);
    }

private:
    void refuse(const std::string& text) { m_op.messageBox({text}); }

    // Draws the producer's next running number whose code no article carries, gives it to the article the statement
    // finds and moves the article's adoption rows and alternative barcodes to it. A producer without a row is
    // refused with `noProducer`; when no article is found nothing moves. Returns whether the article was recoded.
    bool recode(const std::string& oldCode, const std::string& producer, const std::string& articleStatement,
                const std::string& noProducer) {
        auto p = m_shop.openRecordset(kSelect + " " + pro::kTable + " " + " WHERE codice = " + DoppioApice(producer));
        if (empty(*p)) {
            p->close();
            refuse(noProducer);
            return false;
        }
        // Example: producer "MON " with a running number of 41 tries "MON00042", then "MON00043"
        // if an article already has that code, and so on.
        const std::string prefix = trimBlanks(producer);
        long n = static_cast<long>(p->fieldNumber(pro::kCodiceLibr));
        std::string newCode;
        do {
            ++n;
            newCode = prefix + fiveDigits(n);
        } while (inUse(newCode));
        // The counter is stored before the article is looked up, so a statement that finds nothing
        // still uses up the number drawn.
        p->edit();
        p->setField(pro::kCodiceLibr, archive::Value(static_cast<int64_t>(n)));
        p->update();
        p->close();

        auto a = m_shop.openRecordset(articleStatement);
        if (empty(*a)) {
            a->close();
            return false;
        }
        a->edit();
        a->setField(art::kCodice, newCode);
        a->update();
        const std::string barcode = textOf(a->field(art::kBc));
        a->close();

        // Adoption rows point to the article by its old code and are moved one by one to the new
        // code.
        auto r = m_shop.openRecordset(kSelect + " " + rad::kTable + " " + "Where  codicelib = " + DoppioApice(oldCode));
        for (; !r->eof(); r->moveNext()) {
            r->edit();
            r->setField(rad::kCodiceLib, newCode);
            r->update();
        }
        r->close();

        // Alternative barcodes belong to the article through its main barcode; an article without one has none.
        if (!barcode.empty()) {
            auto b =
                m_shop.openRecordset(kSelect + " " + bca::kTable + " " + "Where  codice = " + DoppioApice(barcode));
            for (; !b->eof(); b->moveNext()) {
                b->edit();
                // Each alternative barcode row found by the main barcode gets the new article code
                // in its codice field.
                b->setField(bca::kCodice, newCode);
                b->update();
            }
            b->close();
        }
        return true;
    }

    bool inUse(const std::string& code) {
        auto a = m_shop.openRecordset(kSelect + art::kTable + " WHERE codice= " + DoppioApice(code));
        const bool found = !empty(*a);
        a->close();
        return found;
    }

    shell::Operator& m_op;
    archive::Database& m_shop;
};

}  // namespace

void RicodificaDoppi(shell::Session& s, shell::Operator& op) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    const std::string path = merge::chooseSideArchive(s, op, "Selezionare il database copia deglia archivi vorlix",
                                                      "File copia dati (*.mdb)", kControl);
    if (path.empty()) return;
    archive::Database& copy = merge::openSideArchive(s, path);

    s.risposta = op.messageBox({"Continuare con la ricodifica dei codici articoli doppi? ", shell::Buttons::YesNo,
                                shell::Icon::Information, 0});
    if (s.risposta != shell::Answer::Yes) {
        merge::closeSideArchive(s);
        return;
    }

    auto w = copy.openRecordset(kSelect + art::kTable);
    if (empty(*w)) {
        op.messageBox({"Attenzione: archivio articoli vuoto."});
        op.doEvents();
        return;
    }
    w->moveFirst();
    std::string answer = op.inputBox("Digitare il codice iva degli articoli da ricodificare\r\n T = TUTTI", "", "");
    if (answer.empty()) {
        op.messageBox({"Ricodica annullata."});
        op.doEvents();
        s.focus = kControl;
        return;
    }
    answer = upper(answer);

    Recoding recoding(*s.ARKDATI, op);
    // The first row only seeds the previous values and comparison starts with the second row, so a
    // pair is always two consecutive rows of the copy.
    std::string previousCode = upper(textOf(w->field(art::kCodice)));
    std::string previousProducer = upper(textOf(w->field(art::kCodicePro)));
    std::string previousVat = upper(textOf(w->field(art::kCodIva)));
    while (!w->eof()) {
        w->moveNext();
        if (w->eof()) break;
        const std::string storedCode = textOf(w->field(art::kCodice));
        const std::string code = upper(storedCode);
        const std::string producer = upper(textOf(w->field(art::kCodicePro)));
        const std::string vat = upper(textOf(w->field(art::kCodIva)));
        op.setStatus(storedCode);

        Article chosen;
        // Example: row A (code 123, VAT 4) then row B (code 123, VAT 22) with answer 22 choose B;
        // when both carry the answer the current row wins because it is assigned last. An empty
        // previous code never forms a pair.
        if (!previousCode.empty() && code == previousCode) {
            if (answer == previousVat) chosen = {previousCode, previousProducer, previousVat};
            if (answer == vat) chosen = {code, producer, vat};
            if (answer == "T") {
                recoding.recodeBook(*w, previousCode);
                // T mode recodes through recodeBook only, so nothing is left for recodeByVat.
                chosen = {};
            }
        }
        op.doEvents();
        // Only numeric codes are recoded by VAT; a pair with alphanumeric codes is passed over
        // without a message.
        if (!chosen.code.empty() && shell::isNumeric(chosen.code)) recoding.recodeByVat(chosen);

        // The current row becomes the previous one even after a recoding, so three equal codes in
        // a row form two overlapping pairs.
        previousCode = code;
        previousProducer = producer;
        previousVat = vat;
        const archive::Value description = w->field(art::kDescriz);
        if (!description.isNull()) op.setStatus(op.status() + "  " + textOf(description));
        op.doEvents();
    }
    w->close();
    merge::closeSideArchive(s);

    const long counted = answer == "T" ? recoding.pairs : recoding.byVat;
    op.messageBox({"ELABORAZIONE CONCLUSA (" + std::to_string(counted) + ")."});
    op.doEvents();
}

}  // namespace ops

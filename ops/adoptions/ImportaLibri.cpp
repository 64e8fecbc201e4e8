/*
 * Walks the adoption rows in EAN order. For each run of rows that share an EAN and whose first row
 * has no book code, CodiceLibro derives a code from the producer code; the code goes into every
 * row of the run, and one article built from the run's first row is added. The shared set
 * Session::RsTEMP1 is left where the inner loops stop: on the run's last row, or past the end.
 * Runs whose producer gives no code are passed over untouched.
 */
#include "ops/adoptions/ImportaLibri.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "ops/adoptions/CodiciImportazione.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace ad = archive::tables::adozioni;
namespace art = archive::tables::art;
namespace pro = archive::tables::pro;

// The price as the pattern "0.00" writes it: two decimals. Adoption files write the decimals after a comma or a
// point; a text that is no number stays as it is, and the article's price field refuses it.
std::string priceText(const std::string& price) {
    if (price.empty()) return "0.00";
    if (!shell::isNumeric(price)) return price;
    std::string number = price;
    for (char& c : number)
        if (c == ',') c = '.';
    char buf[64];
    // For example "12,5" becomes "12.5" and is written as "12.50"; an empty price gave "0.00"
    // above.
    std::snprintf(buf, sizeof buf, "%.2f", std::strtod(number.c_str(), nullptr));
    return buf;
}

}  // namespace

void ImportaLibri(shell::Session& s, shell::Operator& op, archive::RecordSet& articles, archive::Database& db) {
    using adoptions::leftChars;
    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni " + "  order by ean ");
    archive::RecordSet& rs = *s.RsTEMP1;
    rs.moveFirst();
    while (!rs.eof()) {
        const std::string ean = rs.fieldText(ad::kEan);
        const std::string book = rs.fieldText(ad::kCodiceLibro);
        // A row that already has a book code, or that has no EAN, is only stepped over by the
        // outer loop.
        if (book.empty() && !ean.empty()) {
            const std::string producer = rs.fieldText(ad::kCodiceEditore);
            const std::optional<std::string> code = CodiceLibro(op, db, producer);
            if (!code) {
                // No such producer: the book is left out, and its rows keep their empty book code.
                while (true) {
                    rs.moveNext();
                    if (rs.eof()) break;
                    if (rs.fieldText(ad::kEan) != ean) {
                        // Stepping back to the run's last row lets the outer moveNext land on the
                        // next run's first row; without it that row would be skipped.
                        rs.movePrevious();
                        break;
                    }
                }
            } else {
                rs.edit();
                rs.setField(ad::kCodiceLibro, *code);
                rs.update();

                // The title is cut to 55 characters and the author to 15, and the EAN serves as
                // both barcode and publisher code.
                articles.addNew();
                articles.setField(art::kCodice, *code);
                articles.setField(art::kDescriz, leftChars(rs.fieldText(ad::kIlTitolo), 55));
                articles.setField(art::kAutore, leftChars(rs.fieldText(ad::kLAutore), 15));
                articles.setField(art::kVolume, rs.fieldText(ad::kVol));
                articles.setField(art::kCodIva, "0");
                articles.setField(art::kCodMat, rs.fieldText(ad::kCodiceMateria));
                articles.setField(art::kPrezzo, priceText(rs.fieldText(ad::kIlPrezzo)));
                articles.setField(art::kBc, ean);
                articles.setField(art::kCodiceCasa, ean);
                articles.setField(art::kCodicePro, producer);
                // The producer's supplier becomes the article's usual supplier, "VLX" when that
                // field is null; a producer missing from VLX_pro leaves the supplier field unset.
                auto p = db.openRecordset(std::string(" SELECT * FROM ") + " VLX_pro " +
                                          " WHERE CODICE = " + shell::DoppioApice(producer));
                if (!(p->bof() && p->eof())) {
                    archive::Value supplier = p->field(pro::kFornitore);
                    articles.setField(art::kCodiceFo, supplier.isNull() ? archive::Value("VLX") : supplier);
                }
                p->close();
                articles.update();

                while (true) {
                    op.setStatus(ean + std::string(20, ' ') + adoptions::positionText(rs));
                    op.doEvents();
                    rs.moveNext();
                    if (rs.eof()) break;
                    if (rs.fieldText(ad::kEan) != ean) {
                        rs.movePrevious();
                        break;
                    }
                    rs.edit();
                    rs.setField(ad::kCodiceLibro, *code);
                    rs.update();
                }
            }
        }
        // The inner loops can leave the set past its end; the break keeps the walk from moving on
        // from there.
        if (rs.eof()) break;
        rs.moveNext();
    }
}

}  // namespace ops

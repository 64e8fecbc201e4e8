/*
 * Walks the adoption rows in book-code order and adds one VLX_rad row for each, copying book,
 * school and class and turning the file's "SI" answers, in any case, into the archive's S/N
 * letters.
 */
#include "ops/adoptions/ImportaRigheAdozioni.h"

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "shell/Operator.h"
#include "shell/Session.h"

namespace ops {

void ImportaRigheAdozioni(shell::Session& s, shell::Operator& op, archive::RecordSet& radSet) {
    using adoptions::ucase;
    namespace ad = archive::tables::adozioni;
    namespace rad = archive::tables::rad;

    s.RsTEMP1 = s.ARKDATIimpo->openRecordset(std::string(" SELECT * FROM ") + " adozioni " + "  order by CODICElibro ");
    archive::RecordSet& rs = *s.RsTEMP1;
    rs.moveLast();
    rs.moveFirst();
    while (!rs.eof()) {
        const std::string book = rs.fieldText(ad::kCodiceLibro);
        // The file says whether the book is to be bought, the archive whether it is already owned.
        const char* nuova = ucase(rs.fieldText(ad::kNa)) == "SI" ? "S" : "N";
        // A book the file marks as to be bought ("SI") is recorded as not owned ("N"); any other
        // answer, blank included, counts as owned.
        const char* inPossesso = ucase(rs.fieldText(ad::kAcq)) == "SI" ? "N" : "S";
        const char* consigliato = ucase(rs.fieldText(ad::kCons)) == "SI" ? "S" : "N";
        const std::string school = rs.fieldText(ad::kCodiceScuola);
        const std::string sections = ucase(rs.fieldText(ad::kLaSez));
        const std::string classe = rs.fieldText(ad::kClasse);
        op.setStatus(rs.fieldText(ad::kCodice) + std::string(10, ' ') + school + std::string(20, ' ') +
                     adoptions::positionText(rs));
        op.doEvents();
        radSet.addNew();
        radSet.setField(rad::kCodiceLib, book);
        radSet.setField(rad::kScuola, school);
        radSet.setField(rad::kClasse, classe);
        // Sections are uppercased first, then the i-th letter goes to field s<i+1>: sections "abc"
        // give s1 "A", s2 "B" and s3 "C".
        for (int i = 0; i < rad::kSectionFields; ++i)
            radSet.setField("s" + std::to_string(i + 1), adoptions::charAt(sections, i));
        radSet.setField(rad::kInPossesso, inPossesso);
        radSet.setField(rad::kConsigliat, consigliato);
        radSet.setField(rad::kNuovaAdo, nuova);
        radSet.update();
        rs.moveNext();
    }
}

}  // namespace ops

/*
 * Recalculates the student rows of the archive in two passes over RsTEMP1, after the operator
 * confirms. The first pass walks every adoption row ordered by book and reads its sections through
 * CARICA_sezioni. For each section character it makes sure a VLX_ALU row exists for that school,
 * class, book and section, either creating it or stamping the adoption date on it. The second pass
 * walks all student rows and deletes those with no book code, no students or a no-date marker.
 * Each adoption row is shown on the status line.
 */
#include "ops/adoptions/ControllaNumeroAlunni.h"

#include "archive/Archive.h"
#include "archive/FieldConversion.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

namespace rad = archive::tables::rad;
namespace alu = archive::tables::alu;
using shell::DoppioApice;

// 1 January 1900 and 1 January 1800: no date known.
const jet::DateTime kNoDate1900 = *archive::parseDate("01/01/1900");
// Both dates mark an unknown date. isNoDate accepts either one, given as a date or as text; any
// other value counts as a real date.
const jet::DateTime kNoDate1800 = *archive::parseDate("01/01/1800");

// A date field as the recount reads it: Null as 1 January 1900.
archive::Value dateOf(const archive::Value& v) { return v.isNull() ? archive::Value(kNoDate1900) : v; }

bool isNoDate(const archive::Value& v) {
    std::optional<jet::DateTime> d;
    if (v.isDate())
        d = v.asDate();
    else if (v.isText())
        d = archive::parseDate(v.asText());
    return d && (*d == kNoDate1900 || *d == kNoDate1800);
}

std::string dateText(const archive::Value& v) { return archive::textOf(v); }

}  // namespace

// Only the first matching adoption row is read. With S1 holding A, S2 holding B and the others
// empty, the result is AB.
std::string CARICA_sezioni(archive::Database& db, const std::string& school, const std::string& classe,
                           const std::string& book) {
    auto rs = db.openRecordset(" SELECT * FROM vlx_rad " + std::string(" WHERE scuola= ") + DoppioApice(school) +
                               " AND classe = " + DoppioApice(classe) + " and codicelib = " + DoppioApice(book));
    std::string sections;
    if (!(rs->bof() && rs->eof()))
        for (int i = 1; i <= rad::kSectionFields; ++i) sections += rs->fieldText("S" + std::to_string(i));
    rs->close();
    return sections;
}

void ControllaNumeroAlunni(shell::Session& s, shell::Operator& op) {
    if (!s.ARKDATI) throw archive::DbError(91, "Object variable or With block variable not set");
    s.risposta = op.messageBox(
        {"Confermare il ricalcolo del numero alunni  ", shell::Buttons::YesNo, shell::Icon::Information, 1});
    if (s.risposta != shell::Answer::Yes) return;

    archive::Database& db = *s.ARKDATI;
    s.RsTEMP1 = db.openRecordset(std::string(" SELECT * FROM ") + "VLX_RAD" + " order by codicelib");
    archive::RecordSet& rows = *s.RsTEMP1;
    // An empty adoption table ends the operation here, without the cleanup pass or the closing
    // message.
    if (rows.bof() && rows.eof()) return;
    while (!rows.eof()) {
        const std::string book = rows.fieldText(rad::kCodiceLib);
        const std::string school = rows.fieldText(rad::kScuola);
        const std::string classe = rows.fieldText(rad::kClasse);
        const archive::Value date = dateOf(rows.field(rad::kAdottatoDal));
        // Upper-cased so that tutte matches TUTTE and each section letter is stored in capitals.
        // Every character of the result is one section, so ABC leads to three student rows.
        const std::string sections = adoptions::ucase(CARICA_sezioni(db, school, classe, book));
        op.setStatus(book + "    " + school + "    " + sections + "     " + classe + "    " + dateText(date));
        // Lets the progress operator report the walk over RsTEMP1 and end the operation when a
        // stop was asked for.
        op.doEvents();
        if (!sections.empty() && sections != "TUTTE") {
            const long count = adoptions::charCount(sections);
            for (long i = 0; i < count; ++i) {
                const std::string section = adoptions::charAt(sections, i);
                s.RsTEMP2 =
                    db.openRecordset(" SELECT * FROM vlx_alu " + std::string(" WHERE scuola = ") + DoppioApice(school) +
                                     " AND classe = " + DoppioApice(classe) + " AND codice = " + DoppioApice(book) +
                                     " AND SEZIONE = " + DoppioApice(section));
                archive::RecordSet& students = *s.RsTEMP2;
                // A missing row is created with no students and test L. An existing row keeps its
                // count and only takes the adoption's date.
                if (students.bof() && students.eof()) {
                    students.addNew();
                    students.setField(alu::kScuola, school);
                    students.setField(alu::kCodice, book);
                    students.setField(alu::kClasse, classe);
                    students.setField(alu::kSezione, section);
                    students.setField(alu::kAlunni, archive::Value(0));
                    students.setField(alu::kTest, "L");
                    students.setField(alu::kAdottatoDaAl, date);
                } else {
                    students.edit();
                    students.setField(alu::kAdottatoDaAl, date);
                }
                students.update();
                students.close();
            }
        }
        rows.moveNext();
    }

    // Replaces the adoption walk in RsTEMP1, so progress now follows the student rows.
    s.RsTEMP1 = db.openRecordset(std::string(" SELECT * FROM ") + "VLX_ALU" + " order by codice");
    archive::RecordSet& counts = *s.RsTEMP1;
    if (counts.bof() && counts.eof()) return;
    while (!counts.eof()) {
        const std::string code = counts.fieldText(alu::kCodice);
        const archive::Value date = dateOf(counts.field(alu::kAdottatoDaAl));
        const archive::Value students = counts.field(alu::kAlunni);
        const std::string studentsText = students.isNull() ? "0" : archive::textOf(students);
        // A Null student count reads as 0 and a Null date as 1900, so rows with either are
        // deleted. moveNext then leaves the deleted row.
        if (code.empty() || studentsText == "0" || isNoDate(date)) counts.deleteRow();
        counts.moveNext();
    }
    op.messageBox({"ELABORAZIONE CONCLUSA."});
    op.doEvents();
}

}  // namespace ops

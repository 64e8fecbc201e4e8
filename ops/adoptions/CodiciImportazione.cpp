/*
 * Derives new codes for the records the adoption import creates. Each code is tested free by
 * opening a query on it and seeing whether any row comes back. Producer and school codes come from
 * the name: first its prefixes, then combinations of its letters, then a bare number. Subject
 * codes count up within their kind. Book codes append the producer's stored running number, which
 * is written back once a free code is found.
 */
#include "ops/adoptions/CodiciImportazione.h"

#include <cstdio>
#include <stdexcept>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "ops/adoptions/AdoptionText.h"
#include "shell/Operator.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops {
namespace {

using namespace ops::adoptions;
using shell::DoppioApice;
namespace pro = archive::tables::pro;

bool hasRows(archive::RecordSet& rs) { return !(rs.bof() && rs.eof()); }

// True when the statement selects no row; the set is closed either way.
bool selectsNothing(archive::Database& db, const std::string& sql) {
    auto rs = db.openRecordset(sql);
    bool none = !hasRows(*rs);
    rs->close();
    return none;
}

class NameCodes {
public:
    NameCodes(archive::Database& db, bool producers) : m_db(db), m_producers(producers) {}

    // Producers are looked up by codice in VLX_PRO and schools by codiceISTI in VLX_SC. The two
    // phases of the school statement differ only in blanks and select the same rows.
    bool free(const std::string& candidate, int phase) const {
        std::string sql;
        if (m_producers)
            sql = std::string(" SELECT * FROM ") + "VLX_PRO" + " where codice = " + DoppioApice(candidate) +
                  " order by codice";
        else if (phase == 1)
            sql = std::string(" SELECT * FROM ") + "VLX_SC" + " where codiceISTI= " + DoppioApice(candidate) +
                  " order by ISTITUTO ";
        else
            sql = std::string(" SELECT * FROM ") + "VLX_SC" + " where codiceISTI = " + DoppioApice(candidate) +
                  " order by ISTITUTO";
        return selectsNothing(m_db, sql);
    }

private:
    archive::Database& m_db;
    bool m_producers;
};

}  // namespace

std::string CodiceDaNome(shell::Session& s, const std::string& kind, const std::string& name, archive::Database& db) {
    const std::string k = ucase(kind);
    if (k != "PRODUTTORI" && k != "SCUOLA") throw std::invalid_argument("no name codes for the kind " + kind);
    const bool producers = k == "PRODUTTORI";
    NameCodes codes(db, producers);

    // Prefixes of the name, longest first.
    long n = producers ? 5 : 7;
    // Example for the producer MONDADORI: MONDA, then MOND, MON, MO and M. Blanks inside a prefix
    // are dropped, and a prefix that is all blanks ends this phase early.
    std::string candidate = removeBlanks(midChars(name, 1, n));
    if (codes.free(candidate, 1)) return candidate;
    while (true) {
        if (--n == 0) break;
        candidate = removeBlanks(midChars(name, 1, n));
        if (candidate.empty()) break;
        if (codes.free(candidate, 1)) return candidate;
    }

    // The first letters with a second part taken further along the name.
    long l = producers ? 3 : 5, b = 4, a = 0, c = 2, attempts = 0;
    candidate = trimBlanks(midChars(name, 1, l)) + trimBlanks(midChars(name, 4, c));
    if (codes.free(candidate, 2)) return candidate;
    const long trimmedLength = charCount(trimBlanks(name));
    // Only names of four or more characters get combinations. For MONDADORI, b falls from 3 to 1,
    // giving MONND, MONON and MONMO. When b reaches 0 the walk restarts with two letters, giving
    // MOAD from positions 5 and 6. At most 20 tries are made, or 5 for names of up to five
    // characters.
    while (trimmedLength >= 4) {
        ++attempts;
        if (--b == 0) {
            const bool wasTwo = l == 2;
            if (producers) {
                if (wasTwo)
                    l = 3, c = 1, b = 1, a = 1;
                else
                    l = 2, c = 2, b = 4, a = 1;
            } else {
                l = 4;
                if (wasTwo)
                    c = 2, b = 1, a = 1;
                else
                    c = 0, b = 3, a = 1;
            }
        }
        candidate = midChars(name, 1, l) + midChars(name, b + a, c);
        if (codes.free(candidate, 2)) return candidate;
        if (attempts >= 20 || (attempts >= 5 && trimmedLength <= 5)) break;
    }

    // No combination is free: the smallest number not yet used as a code, so that no two records share one.
    long number = (producers ? s.CODICEMANUALEPRO : s.CODICEMANUALESC) ? 1 : 0;
    while (true) {
        candidate = std::to_string(++number);
        if (codes.free(candidate, 2)) return candidate;
    }
}

std::string CodiceMateria(const std::string& kind, archive::Database& db) {
    const std::string base = std::string(" SELECT * FROM ") + " VLX_ALT " + " WHERE TIP = " + DoppioApice(kind);
    if (selectsNothing(db, base)) return "001";
    std::string candidate = "001";
    // Each taken code is followed by the next number, padded with zeros to three characters while
    // it is below 99: 001 leads to 002, 009 to 010, 098 to 99 and 99 to 100. A kind with no
    // records gets 001 without a lookup.
    while (!selectsNothing(db, base + " AND COD = " + DoppioApice(candidate))) {
        const size_t previousLength = candidate.size();
        const long next = std::strtol(candidate.c_str(), nullptr, 10) + 1;
        candidate = std::to_string(next);
        for (size_t i = 0; i < previousLength; ++i) {
            if (std::strtol(candidate.c_str(), nullptr, 10) >= 99) break;
            candidate = "0" + candidate;
            if (candidate.size() >= 3) break;
        }
    }
    return candidate;
}

// The producer's stored number is raised until no article of VLX_ART has the code. For example,
// MOND with 41 stored tries MOND00042 first, and numbers above 99999 take more digits. The number
// of the returned code is saved, so the next call starts past it.
std::optional<std::string> CodiceLibro(shell::Operator& op, archive::Database& db, const std::string& producer) {
    auto rs = db.openRecordset(std::string(" SELECT * FROM ") + "VLX_PRO" + " WHERE CODICE = " + DoppioApice(producer));
    if (!hasRows(*rs)) {
        rs->close();
        op.messageBox({"ANOMALIA CODICE EDITORE " + producer});
        return std::nullopt;
    }
    long n = static_cast<long>(rs->fieldNumber(pro::kCodiceLibr));
    rs->close();
    const std::string prefix = trimBlanks(producer);
    std::string candidate;
    do {
        ++n;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%05ld", n);
        candidate = prefix + digits;
    } while (
        !selectsNothing(db, std::string(" SELECT * FROM ") + "VLX_ART" + " WHERE codice= " + DoppioApice(candidate)));
    auto p = db.openRecordset(std::string(" SELECT * FROM ") + "VLX_PRO" + " WHERE codice= " + DoppioApice(producer));
    p->edit();
    p->setField(pro::kCodiceLibr, archive::Value(static_cast<int64_t>(n)));
    p->update();
    p->close();
    return candidate;
}

}  // namespace ops

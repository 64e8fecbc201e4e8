// Prices from the previous year, and the look-up of the previous year's archive that the minimum-stock carry-over
// shares.
#pragma once

#include <optional>
#include <string>

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// The statements of the look-up, which differ in their blanks between the two callers, and the control that gets
// the focus when the company register has no archive for the previous year.
struct AnnoPrecedenteQuery {
    std::string companySql;   // the company row of the open archive
    std::string registerSql;  // the register of the system database, before " WHERE codice = "
    std::string control;
};

// The previous year's data folder (cartelladati + "\DATI\" + company code + "_" + year) when the company has a
// previous-year code and the register lists that company and year; otherwise tells the operator and answers nothing.
std::optional<std::string> CartellaAnnoPrecedente(shell::Session& session, shell::Operator& op,
                                                  const AnnoPrecedenteQuery& query);

// Carries listino, ULTIMOPREZZO, DTULACQ and DTULVEN of the variant rows over from the previous year's archive for
// the articles kept per issue or variant, then closes the command window.
void AggiornaPrezzi(shell::Session& session, shell::Operator& op);

}  // namespace ops

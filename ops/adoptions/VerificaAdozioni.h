// Adoption verification: the rows of the adoption file that differ only by section are merged into one row that
// lists all their sections; the others are deleted.
#pragma once

#include <string>

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Marker of a merged group's kept row (in `materia`) and of a row merged into another (in `nomescuola`).
inline constexpr char kMarcatore[] = "******";

// Works on the open adoption file through the adoption rows set.
void VerificaAdozioni(shell::Session& session, shell::Operator& op);

// Merges the rows of one school, class and book into the one with the lowest section; does nothing for a group
// merged before.
void UnisciGruppo(shell::Session& session, shell::Operator& op, const std::string& school, const std::string& classe,
                  const std::string& book);

}  // namespace ops

// Reservation recalculation: the reserved quantity of every stock row recomputed from the reservation lines.
#pragma once

#include <string>

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Recomputes the reserved quantity of one stock row from the "VP" lines of the article in the warehouse (and the
// issue or variant `numper` for types "E" and "A"), tells the operator when the stored value differed, and stores
// the sum; a stock row that does not exist is created. Without any "VP" line the stored value stays. Engine errors
// are reported here and end the routine for this row (3159 lets it go on with its next step); `mode` is not used.
void RICALCOLAPROGRESSIVI(shell::Session& session, shell::Operator& op, const std::string& code,
                          const std::string& maga, const std::string& type, const std::string& numper,
                          const std::string& mode);

void RicalcolaPrenotazioni(shell::Session& session, shell::Operator& op);

}  // namespace ops

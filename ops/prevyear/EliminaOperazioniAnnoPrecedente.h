// Deletion of the generic customer's operations that refer to the previous year, with their "VF" rows.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void EliminaOperazioniAnnoPrecedente(shell::Session& session, shell::Operator& op);

}  // namespace ops

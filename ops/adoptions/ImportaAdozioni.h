// Adoption import: choosing the adoption file, the overwrite-or-append questions, the optional reset of the
// archive's articles, adoptions and schools, and the six steps in their fixed order.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void ImportaAdozioni(shell::Session& session, shell::Operator& op);

}  // namespace ops

// Adoption rows import: every row left in the adoption file becomes an adoption row of the archive (VLX_rad),
// its sections spread one letter per field and its three marks converted to the archive's letters.
#pragma once

namespace archive {
class RecordSet;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Works on the open adoption file through the adoption rows set; adds the rows to `radSet`, a set over VLX_rad.
void ImportaRigheAdozioni(shell::Session& session, shell::Operator& op, archive::RecordSet& radSet);

}  // namespace ops

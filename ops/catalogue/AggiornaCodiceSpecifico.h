// Supplier-specific codes from a multi-code archive (multi.mdb): each supplier code is written into the order row
// of the article whose publisher code equals the row's barcode, for the article's usual supplier.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void AggiornaCodiceSpecifico(shell::Session& session, shell::Operator& op);

}  // namespace ops

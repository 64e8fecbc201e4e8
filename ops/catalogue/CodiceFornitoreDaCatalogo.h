// Supplier article code from the catalogue: every article with a usual supplier and a 13-character publisher code
// or barcode gets the catalogue number of its title as its supplier's code; an article without barcode receives
// its numeric 13-character publisher code as barcode.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void CodiceFornitoreDaCatalogo(shell::Session& session, shell::Operator& op);

}  // namespace ops

// Catalogue update from a publisher's title list (rcs.mdb): every title with a publisher code is made present in
// the catalogue database, and an article of the shop archive that carries the code gets the title's catalogue
// number as its supplier's code.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// A publisher stores its titles with every character's code raised by this digit; the update lowers them again
// (the title shift's key text is a minus sign and this digit).
inline constexpr int kCifraChiaveTitolo = 3;
// Catalogue numbers of the publisher's titles lie above this one.
inline constexpr long kNumeroCatalogoBase = 64391;
// The catalogue mark of a title the update adds or refreshes.
inline constexpr int kMarcaCatalogo = 2008;

void AggiornaCatalogo(shell::Session& session, shell::Operator& op);

}  // namespace ops

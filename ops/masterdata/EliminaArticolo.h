// Article cascade deletion: the rows of every table that carries an article's code, and the article itself.
#pragma once

namespace archive {
class RecordSet;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Deletes, table by table, the rows that carry the code of the article on which `articoli` stands; `articoli` is
// neither moved nor changed, and its caller deletes the article row right afterwards. An article without a code
// deletes nothing here. A table or key field that the archive lacks is passed over; any other engine error ends
// the cascade where it stands and is thrown on.
void EliminaArticoloOvunque(shell::Session& session, shell::Operator& op, archive::RecordSet& articoli);

// "Elimina articoli ed i movimenti inseriti": asks for a code, confirms, runs the cascade and deletes the article.
void EliminaArticolo(shell::Session& session, shell::Operator& op);

}  // namespace ops

// Producer deletion: the producer list LISTA in the command window, and the deletion of the producer clicked there
// with all its articles, each with the article cascade.
#pragma once

#include <string>

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Fills LISTA with "Fine" and the producers by name (deleting producers without a code on the way), shows it in
// place of the panel and handles the clicks on it until "Fine", an empty choice or a completed deletion.
void ElencoProduttori(shell::Session& session, shell::Operator& op);

// Deletes the producer `code` named `name` (the clicked item) after two confirmations: its articles in code order,
// each with its cascade, then the first producer row with that code. Returns true when the deletion ran to its
// end and the panel is back; false when the operator refused or the producer has no articles (the list stays).
bool EliminaProduttore(shell::Session& session, shell::Operator& op, const std::string& code, const std::string& name);

}  // namespace ops

// Master-data duplicate check: after one confirmation, deletes repeated and code-less producers, suppliers,
// customers and accounts, repeated and code-less articles, and gives orders without a warehouse "DP".
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void ControllaAnagrafiche(shell::Session& session, shell::Operator& op);

}  // namespace ops

// Supplier code on orders: every order row of an article with a description and a supplier code takes that code.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void AggiornaFornitoreOrdini(shell::Session& session, shell::Operator& op);

}  // namespace ops

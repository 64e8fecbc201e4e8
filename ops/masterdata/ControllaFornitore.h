// Supplier code check: articles without a supplier code take their producer's main supplier, or its second one.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void ControllaFornitore(shell::Session& session, shell::Operator& op);

}  // namespace ops

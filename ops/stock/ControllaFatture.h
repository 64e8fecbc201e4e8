// Non-defiscalised invoice check: lists the issued invoices without the defiscalised mark and can set it.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// When the company's defiscalised discount is disabled the program ends after the message (session.programEnded).
void ControllaFatture(shell::Session& session, shell::Operator& op);

}  // namespace ops

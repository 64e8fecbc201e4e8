// Minimum stock from the previous year: the previous year's scorta onto each article's stock row.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void RipresaScortaMinima(shell::Session& session, shell::Operator& op);

}  // namespace ops

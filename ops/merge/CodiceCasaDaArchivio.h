// Publisher code from another archive: the publisher codes of a second shop archive are written into the articles
// of the open archive that have the same article code.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void CodiceCasaDaArchivio(shell::Session& session, shell::Operator& op);

}  // namespace ops

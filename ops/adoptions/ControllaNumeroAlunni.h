// Student count recalculation: the student rows (VLX_ALU) of every section of every adoption row (VLX_RAD) take
// the adoption's date, and rows without students, book or a real date are removed.
#pragma once

#include <string>

namespace archive {
class Database;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// The sections of the first adoption row of the school, class and book: its fields S1 to S19 joined in order;
// empty when there is no such row.
std::string CARICA_sezioni(archive::Database& archive, const std::string& school, const std::string& classe,
                           const std::string& book);

void ControllaNumeroAlunni(shell::Session& session, shell::Operator& op);

}  // namespace ops

// New codes for the records the adoption import creates: producers and schools from their names, subjects from
// the next free number, books from the producer's running number.
#pragma once

#include <optional>
#include <string>

namespace archive {
class Database;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// A code derived from a name that no producer ("PRODUTTORI") or school ("SCUOLA") of the archive holds yet; the
// kind is compared after upper-casing. First the name's prefixes, then combinations of its letters; when none is
// free, the smallest number not yet used as a code, counting from one more than the window's manual-code flag.
std::string CodiceDaNome(shell::Session& session, const std::string& kind, const std::string& name,
                         archive::Database& archive);

// The first free code of the coded list of the kind ("MA": subjects) in the sequence "001", "002" ... "098", "99",
// "100" ...
std::string CodiceMateria(const std::string& kind, archive::Database& archive);

// The next article code of a producer: its code followed by its running number as five digits; the number is
// stored on the producer. Without such a producer the operator is told and there is no code.
std::optional<std::string> CodiceLibro(shell::Operator& op, archive::Database& archive, const std::string& producer);

}  // namespace ops

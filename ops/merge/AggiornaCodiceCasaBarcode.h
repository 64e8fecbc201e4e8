// Publisher code and barcode exchange over every article of the open archive: "bc" fills an empty publisher code
// from the barcode, "CODCASA" an empty barcode from a 13-digit publisher code (the direction's case does not
// matter; any other direction stores every row unchanged).
#pragma once

#include <string>

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void AggiornaCodiceCasaBarcode(shell::Session& session, shell::Operator& op, const std::string& direction);

}  // namespace ops

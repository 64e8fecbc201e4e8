// Barcode check: removes alternative barcodes that repeat an article's numeric main barcode.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void ControllaBarcode(shell::Session& session, shell::Operator& op);

}  // namespace ops

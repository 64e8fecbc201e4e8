// Recoding of duplicate articles: pairs of neighbouring articles with one code, found in a copy of the archive;
// one article of each pair gets a new code from its producer's running number in the open archive, and its adoption
// rows and alternative barcodes follow it.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void RicodificaDoppi(shell::Session& session, shell::Operator& op);

}  // namespace ops

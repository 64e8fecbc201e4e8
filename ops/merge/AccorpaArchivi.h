// Merge of two archives: every article of a second shop archive is appended to the open archive's articles, field
// by field by name, and marked as a book.
#pragma once

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

void AccorpaArchivi(shell::Session& session, shell::Operator& op);

}  // namespace ops

// Book import: every book of the adoption file without a book code becomes an article of the archive, and the
// article's code goes into the file's rows of that book.
#pragma once

namespace archive {
class Database;
class RecordSet;
}  // namespace archive
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Works on the open adoption file through the adoption rows set; adds the articles to `articles`, a set over
// VLX_art of `archive`.
void ImportaLibri(shell::Session& session, shell::Operator& op, archive::RecordSet& articles,
                  archive::Database& archive);

}  // namespace ops

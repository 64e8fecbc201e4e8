// School import: every school of the adoption file becomes a new school of the archive, and its code goes back
// into the file's rows of that school.
#pragma once

namespace archive {
class RecordSet;
}
namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

// Works on the open adoption file (Session::ARKDATIimpo) through the adoption rows set (Session::RsTEMP1); adds the
// schools to `schools`, a set over VLX_sc.
void ImportaScuole(shell::Session& session, shell::Operator& op, archive::RecordSet& schools);

}  // namespace ops

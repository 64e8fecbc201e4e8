// Subject matching: each subject of the adoption file without a code is matched, in the pick list, to a subject
// of the archive or created there, and its code written into the file's rows of that subject.
#pragma once

#include "shell/Operator.h"

namespace archive {
class RecordSet;
}
namespace shell {
struct Session;
}

namespace ops {

// The pick list of the subjects of `subjects` (a set over VLX_ALT, kind MA) that have a code.
shell::PickRequest ListaMaterie(archive::RecordSet& subjects);

// Works on the open adoption file through the adoption rows set; new subjects are added to `subjects`.
void AbbinaMaterie(shell::Session& session, shell::Operator& op, archive::RecordSet& subjects);

}  // namespace ops

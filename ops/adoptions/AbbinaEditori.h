// Publisher matching: each publisher of the adoption file without a code is matched, in the pick list, to a
// producer of the archive or created there, and its code written into the file's rows of that publisher.
#pragma once

#include "shell/Operator.h"

namespace archive {
class RecordSet;
}
namespace shell {
struct Session;
}

namespace ops {

// The pick list of the producers of `producers` (a set over VLX_pro) that have a code.
shell::PickRequest ListaEditori(archive::RecordSet& producers);

// Works on the open adoption file through the adoption rows set; new producers are added to `producers`.
void AbbinaEditori(shell::Session& session, shell::Operator& op, archive::RecordSet& producers);

}  // namespace ops

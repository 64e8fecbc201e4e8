// The walk shared by the subject and the publisher matching: one question in the pick list per name of the
// adoption file that has no code, the chosen or new code written into every row of that name.
#pragma once

#include <functional>
#include <string>

#include "shell/Operator.h"

namespace archive {
class RecordSet;
}
namespace shell {
struct Session;
}

namespace ops::adoptions {

struct Abbinamento {
    std::string announcement;  // the message box before the walk
    std::string orderBy;       // ordering of the adoption rows set, with its leading blank
    std::string nameField;     // the name in the adoption file
    std::string codeField;     // its code in the adoption file
    std::string instruction;   // the pick list's instruction box
    // Fills the pick list from the archive's set (caption, columns, rows).
    std::function<shell::PickRequest(archive::RecordSet&)> fillList;
    // Adds a record for a name nobody picked a match for and returns its new code.
    std::function<std::string(const std::string& name)> addNew;
};

void abbina(shell::Session& session, shell::Operator& op, archive::RecordSet& archiveSet, const Abbinamento& how);

}  // namespace ops::adoptions

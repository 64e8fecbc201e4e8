// Reset of saved window positions: deletes the rows of sys_Form of one user, or of every user.
#pragma once

namespace shell {

class Operator;
struct Session;

// Runs "Cerca archivio" from its first step, then asks for the user code ("TUTTI" for every user) and deletes that
// user's saved window positions in the system database. Once the code is asked, a failing step ends the routine
// without a message.
void AzzeraPosizioniForm(Session& session, Operator& op);

}  // namespace shell

// Placeholder bodies of the index call points, used until index maintenance is linked in: they change no index.
#include "jet/IndexUpkeep.h"

namespace jet {

Status indexCheck(TableImpl&, const Row*, RowId, const Row*) { return Status::ok(); }
Status indexApply(TableImpl&, const Row*, RowId, const Row*, RowId) { return Status::ok(); }
Status indexVerify(TableImpl&, std::vector<std::string>&) { return Status::ok(); }

}  // namespace jet

// Look-ups through a table's indexes: O(log n) index pages read, then the matching entries in index order.
#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMaintenance.h"

namespace jet {

namespace {

Status noIndex(const TableDef& def, int indexNumber) {
    return Status::notFound("table '" + def.name + "' has no index number " + std::to_string(indexNumber));
}

}  // namespace

Result<std::vector<RowId>> TableImpl::seekEqual(int indexNumber, const std::vector<Value>& key) {
    index::IndexMaintenance* ix = indexes();
    if (!ix) return noIndex(def(), indexNumber);
    return ix->seekEqual(indexNumber, key);
}

Result<std::vector<RowId>> TableImpl::seekRange(int indexNumber, const std::vector<Value>& low, bool lowInclusive,
                                                const std::vector<Value>& high, bool highInclusive) {
    index::IndexMaintenance* ix = indexes();
    if (!ix) return noIndex(def(), indexNumber);
    return ix->seekRange(indexNumber, low, lowInclusive, high, highInclusive);
}

}  // namespace jet

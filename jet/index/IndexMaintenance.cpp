/*
 * Keeps a table's indexes in step with row inserts, updates and deletes, answers look-ups, and
 * checks stored entries against the rows. Index definitions that share a physical index number are
 * merged into one Physical, which holds its root, key columns, page cache and a page access that
 * records page ownership. checkInsert and checkUpdate validate a row before addRow and updateRow
 * change the trees. A unique check caches the key it computed, and the next checkedKey call takes
 * that key when the row's values are equal. Indexes with legacy text order settle, once and
 * lazily, which of two key forms their stored entries use.
 */
#include "jet/index/IndexMaintenance.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

namespace jet::index {

// Constraint messages for duplicate and Null keys, which are paired below with codes 3022 and
// 3058.
const char* const kDuplicateKeyText =
    "The changes you requested to the table were not successful because they would create duplicate values in the "
    "index, primary key, or relationship. Change the data in the field or fields that contain duplicate data, "
    "remove the index, or redefine the index to permit duplicate entries and try again.";
const char* const kNullKeyText = "Index or primary key cannot contain a Null value.";

namespace {

constexpr int kDuplicateKey = 3022;
constexpr int kNullKey = 3058;

// A Boolean column never counts as Null, since appendKey keys Null there as false.
bool isNullFor(const Value& v, const KeyColumn& c) { return c.type != ColumnType::Boolean && v.isNull(); }

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // At most 64 bytes are printed, and " ..." marks anything longer.
    for (size_t i = 0; i < b.size() && i < 64; ++i) {
        if (i) out += ' ';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    if (b.size() > 64) out += " ...";
    return out;
}

// The pages of one index: allocations and releases also go into the index's own record of its pages.
class OwnedPageIo : public IndexPageIo {
public:
    OwnedPageIo(IndexPageIo& io, int realIndex) : m_io(io), m_realIndex(realIndex) {}
    uint32_t pageSize() const override { return m_io.pageSize(); }
    Status readPage(uint32_t page, uint8_t* out) override { return m_io.readPage(page, out); }
    Status writePage(uint32_t page, const uint8_t* data) override { return m_io.writePage(page, data); }
    // The owner is noted after the page is allocated, and in freePage it is noted before the page
    // is released.
    Result<uint32_t> allocatePage() override {
        auto page = m_io.allocatePage();
        JET_TRY(page);
        JET_TRY(m_io.notePageOwner(m_realIndex, *page, true));
        return *page;
    }
    Status freePage(uint32_t page) override {
        JET_TRY(m_io.notePageOwner(m_realIndex, page, false));
        return m_io.freePage(page);
    }
    Status notePageOwner(int realIndex, uint32_t page, bool owned) override {
        return m_io.notePageOwner(realIndex, page, owned);
    }
    Status noteNewKey(int realIndex) override { return m_io.noteNewKey(realIndex); }
    Status noteKeyGone(int realIndex) override { return m_io.noteKeyGone(realIndex); }
    uint64_t changeCount() const override { return m_io.changeCount(); }
    bool defersWrites() const override { return m_io.defersWrites(); }
    size_t pagesToKeep() const override { return m_io.pagesToKeep(); }
    void hold(uint32_t page, PageHolder& holder) override { m_io.hold(page, holder); }
    void unhold(uint32_t page) override { m_io.unhold(page); }

private:
    IndexPageIo& m_io;
    int m_realIndex;
};

}  // namespace

IndexMaintenance::IndexMaintenance(const TableDef& table, const DatabaseInfo& info, IndexPageIo& io, RowSource rows)
    : m_table(table), m_io(io), m_layout(PageLayout::of(info.version, info.pageSize)), m_rows(std::move(rows)) {
    TextOrder order = textOrderOf(info);
    // byReal maps a physical index number to its place in m_physical, so that later definitions of
    // the same physical index merge into the first.
    std::map<int, size_t> byReal;
    for (const IndexDef& def : table.indexes) {
        auto it = byReal.find(def.realIndex);
        if (it == byReal.end()) {
            Physical p;
            p.realIndex = def.realIndex;
            p.root = def.rootPage;
            p.name = def.name;
            p.columns = keyColumns(table, def, order);
            // The code page is set here because keyColumns leaves it 0.
            for (index::KeyColumn& k : p.columns) k.codePage = info.codePage;
            p.cache = IndexTree::newCache();
            p.io = std::make_shared<OwnedPageIo>(io, def.realIndex);
            // Only an index with a legacy-order text or memo column can need settling.
            for (const KeyColumn& c : p.columns)
                p.legacyText = p.legacyText || ((c.type == ColumnType::Text || c.type == ColumnType::Memo) &&
                                                c.order == TextOrder::GeneralLegacy);
            for (const IndexColumnDef& ic : def.columns) {
                int pos = -1;
                for (size_t i = 0; i < table.columns.size(); ++i)
                    if (table.columns[i].number == ic.columnNumber) pos = static_cast<int>(i);
                p.columnPos.push_back(pos);
            }
            it = byReal.emplace(def.realIndex, m_physical.size()).first;
            m_physical.push_back(std::move(p));
        }
        Physical& p = m_physical[it->second];
        // Flags are ORed across merged definitions, so one unique or primary definition makes the
        // whole physical index unique. A primary key's name replaces the first definition's name.
        p.unique = p.unique || def.unique || def.primary;
        p.ignoreNulls = p.ignoreNulls || def.ignoreNulls;
        p.noNulls = p.noNulls || def.primary || def.required;
        if (def.primary) p.name = def.name;
        m_logical.emplace_back(def.number, it->second);
    }
}

IndexMaintenance::~IndexMaintenance() {
    // Each cache hands over the changes it still holds through its index's page access, which goes right after.
    for (Physical& p : m_physical) p.cache.reset();
}

void IndexMaintenance::writeEmptyRoot(uint8_t* page, JetVersion version, uint32_t pageSize, uint32_t tdefPage) {
    IndexTree::emptyRoot(page, PageLayout::of(version, pageSize), tdefPage);
}

IndexTree IndexMaintenance::tree(const Physical& p) {
    // A fresh tree object is made for each operation, and the lasting state lives in p.cache and
    // p.io.
    return IndexTree(*p.io, m_layout, p.root, m_table.definitionPage, p.cache);
}

const IndexMaintenance::Physical* IndexMaintenance::physicalFor(int indexNumber) const {
    // The search is linear over the logical definitions and returns the first match.
    for (const auto& [number, at] : m_logical)
        if (number == indexNumber) return &m_physical[at];
    return nullptr;
}

// Texts with a letter that sorts as two letters ("ß", "æ") are keyed one way by the Jet 4 engine and another way by
// later engines (TextOrder::GeneralLegacyLate), which also write sort-version-0 files. Which way an index's
// entries follow is learnt from its entries the first time it matters: the first row with such a text whose two keys
// differ decides; without one the Jet 4 engine's way stands.
bool IndexMaintenance::hasDoubleLetters(const Physical& p, const Row& row) const {
    for (size_t i = 0; i < p.columns.size(); ++i) {
        int pos = p.columnPos[i];
        if (pos < 0 || static_cast<size_t>(pos) >= row.size()) continue;
        const Value& v = row[static_cast<size_t>(pos)];
        if (v.isText() && keyCountsDoubleLetters(v.asText(), p.columns[i].order)) return true;
    }
    return false;
}

Status IndexMaintenance::settle(const Physical& p, const std::vector<std::pair<RowId, Row>>* rows) {
    // Settled is set first, so settling is tried at most once even if it fails. `p` is const, so
    // the fields written here and below must be mutable.
    p.settled = true;
    std::vector<KeyColumn> late = p.columns;
    for (KeyColumn& c : late)
        if (c.order == TextOrder::GeneralLegacy) c.order = TextOrder::GeneralLegacyLate;
    std::optional<bool> useLate;
    Status failure = Status::ok();
    auto decide = [&](RowId id, const Row& row) {
        // The callback returns true to go on to the next row and false to stop the scan.
        if (!hasDoubleLetters(p, row)) return true;
        Bytes ours, theirs;
        // A key that fails to build, or that is the same in both forms, cannot decide, so the scan
        // moves on.
        if (!rowKey(ours, row, p.columnPos, p.columns) || !rowKey(theirs, row, p.columnPos, late) || ours == theirs)
            return true;
        IndexTree t = tree(p);
        for (const Bytes* k : {&ours, &theirs}) {
            auto found = t.equal(*k);
            if (!found) {
                failure = found.status();
                return false;
            }
            for (const Entry& e : *found)
                if (e.key == *k && e.rowId() == id) {
                    useLate = k == &theirs;
                    return false;
                }
        }
        return true;
    };
    if (rows) {
        for (const auto& [id, row] : *rows)
            if (!decide(id, row)) break;
    } else if (m_rows) {
        JET_TRY(m_rows(decide));
    }
    JET_TRY(failure);
    if (useLate && *useLate) {
        // The cached checked key was built with the old columns, so it is dropped.
        p.columns = std::move(late);
        p.checked = false;
    }
    return Status::ok();
}

Status IndexMaintenance::key(const Physical& p, const Row& row, Bytes& out) {
    // Settling happens lazily, only when this row holds a text whose two key forms can differ.
    if (p.legacyText && !p.settled && hasDoubleLetters(p, row)) JET_TRY(settle(p, nullptr));
    out.clear();
    return rowKey(out, row, p.columnPos, p.columns);
}

Status IndexMaintenance::checkedKey(const Physical& p, const Row& row, Bytes& out) {
    if (p.checked) {
        // The cache is used once. It is cleared whether or not the values match, and a match moves
        // the key out.
        p.checked = false;
        bool same = true;
        for (size_t i = 0; i < p.columnPos.size() && same; ++i) {
            int pos = p.columnPos[i];
            // A missing position, or any value not equal to the checked one, makes the key be
            // computed again.
            same = pos >= 0 && static_cast<size_t>(pos) < row.size() &&
                   row[static_cast<size_t>(pos)] == p.checkedValues[i];
        }
        if (same) {
            out = std::move(p.checkedKey);
            return Status::ok();
        }
    }
    return key(p, row, out);
}

bool IndexMaintenance::allNull(const Physical& p, const Row& row) const {
    for (size_t i = 0; i < p.columns.size(); ++i) {
        int pos = p.columnPos[i];
        // Missing positions count as Null. A Boolean column inside the row is never Null, so such
        // an index is never all-Null.
        if (pos >= 0 && static_cast<size_t>(pos) < row.size() &&
            !isNullFor(row[static_cast<size_t>(pos)], p.columns[i]))
            return false;
    }
    return true;
}

namespace {

// The same value bit for bit: 0.0 and -0.0 compare equal as numbers yet may key apart.
bool identical(const Value& a, const Value& b) {
    if (a.isDouble() && b.isDouble())
        return std::bit_cast<uint64_t>(a.asDouble()) == std::bit_cast<uint64_t>(b.asDouble());
    if (a.isDate() && b.isDate())
        return std::bit_cast<uint64_t>(a.asDate().days) == std::bit_cast<uint64_t>(b.asDate().days);
    return a == b;
}

}  // namespace

// Equal values give equal keys and the same entry or none: an update that leaves the index's columns as they were
// leaves the index as it is. (An index whose text order is not settled yet computes its keys, which settles it.)
bool IndexMaintenance::sameColumns(const Physical& p, const Row& oldRow, const Row& newRow) const {
    if (p.legacyText && !p.settled) return false;
    for (int pos : p.columnPos) {
        // An index column that is missing from the table is skipped, and a position past the end
        // of both rows counts as unchanged.
        if (pos < 0) continue;
        const auto at = static_cast<size_t>(pos);
        const bool inOld = at < oldRow.size(), inNew = at < newRow.size();
        if (inOld != inNew) return false;
        if (inOld && !identical(oldRow[at], newRow[at])) return false;
    }
    return true;
}

bool IndexMaintenance::anyNull(const Physical& p, const Row& row) const {
    for (size_t i = 0; i < p.columns.size(); ++i) {
        int pos = p.columnPos[i];
        // Here, unlike the Null test in allNull, a missing column makes the row count as having a
        // Null.
        if (pos < 0 || static_cast<size_t>(pos) >= row.size() || isNullFor(row[static_cast<size_t>(pos)], p.columns[i]))
            return true;
    }
    return false;
}

Result<Bytes> IndexMaintenance::keyOf(int indexNumber, const Row& row) {
    const Physical* p = physicalFor(indexNumber);
    if (!p) return Status::notFound("no index number " + std::to_string(indexNumber));
    Bytes out;
    JET_TRY(key(*p, row, out));
    return out;
}

Status IndexMaintenance::checkRow(const Physical& p, const Row& row, std::optional<RowId> self) {
    // The Null rule is checked before uniqueness, so a primary or required index reports the Null
    // first.
    if (p.noNulls && anyNull(p, row)) return Status::constraint(kNullKeyText, kNullKey);
    // Rows whose key columns are all Null are exempt from uniqueness, so many such rows can
    // coexist.
    if (!p.unique || allNull(p, row)) return Status::ok();
    Bytes k;
    JET_TRY(key(p, row, k));
    IndexTree t = tree(p);
    // `self` leaves out the updated row's own entry, so an update cannot collide with itself.
    auto found = t.contains(k, self);
    if (!found) return found.status();
    if (*found) return Status::constraint(kDuplicateKeyText, kDuplicateKey);
    p.checkedValues.clear();
    for (int pos : p.columnPos) {
        // When any position is missing, nothing is cached, and checkedKey later builds the key
        // afresh.
        if (pos < 0 || static_cast<size_t>(pos) >= row.size()) return Status::ok();
        p.checkedValues.push_back(row[static_cast<size_t>(pos)]);
    }
    p.checkedKey = std::move(k);
    p.checked = true;
    return Status::ok();
}

Status IndexMaintenance::checkInsert(const Row& row) {
    // The check stops at the first index that refuses the row.
    for (const Physical& p : m_physical) JET_TRY(checkRow(p, row, std::nullopt));
    return Status::ok();
}

Status IndexMaintenance::checkUpdate(RowId id, const Row& oldRow, const Row& newRow) {
    for (const Physical& p : m_physical) {
        if (sameColumns(p, oldRow, newRow)) continue;
        Bytes a, b;
        JET_TRY(key(p, oldRow, a));
        JET_TRY(key(p, newRow, b));
        // An unchanged key cannot create a new duplicate, so only changed keys are checked.
        if (a == b) continue;
        JET_TRY(checkRow(p, newRow, id));
    }
    return Status::ok();
}

Status IndexMaintenance::addRow(RowId id, const Row& row) {
    // Slots above 255 are rejected before any index is touched.
    if (id.slot > 0xFF) return Status::invalidArgument("row slot out of range for an index entry");
    for (const Physical& p : m_physical) {
        if (p.ignoreNulls && allNull(p, row)) continue;
        Bytes k;
        // After checkInsert this reuses the key computed in the uniqueness check.
        JET_TRY(checkedKey(p, row, k));
        IndexTree t = tree(p);
        bool keyIsNew = false;
        JET_TRY(t.insert(std::move(k), id, &keyIsNew));
        // The page access is told each time insert reports the key is new to the tree.
        if (keyIsNew) JET_TRY(m_io.noteNewKey(p.realIndex));
    }
    return Status::ok();
}

Status IndexMaintenance::removeRow(RowId id, const Row& row) {
    for (const Physical& p : m_physical) {
        if (p.ignoreNulls && allNull(p, row)) continue;
        Bytes k;
        JET_TRY(key(p, row, k));
        IndexTree t = tree(p);
        bool keyGone = false;
        Status s = t.remove(k, id, &keyGone);
        // A missing entry (NotFound) is tolerated. Only a successful removal that empties its key
        // is reported as a key gone.
        if (!s && s.code() != StatusCode::NotFound) return s;
        if (s && keyGone) JET_TRY(m_io.noteKeyGone(p.realIndex));
    }
    return Status::ok();
}

Status IndexMaintenance::updateRow(RowId id, const Row& oldRow, const Row& newRow) {
    for (const Physical& p : m_physical) {
        if (sameColumns(p, oldRow, newRow)) continue;
        Bytes a, b;
        JET_TRY(key(p, oldRow, a));
        // The old key is computed, while the new key may come from checkUpdate's cache.
        JET_TRY(checkedKey(p, newRow, b));
        bool hadEntry = !(p.ignoreNulls && allNull(p, oldRow));
        bool hasEntry = !(p.ignoreNulls && allNull(p, newRow));
        // With the same key and the same presence of an entry, the tree stays as it is.
        if (a == b && hadEntry == hasEntry) continue;
        IndexTree t = tree(p);
        if (hadEntry) {
            bool keyGone = false;
            Status s = t.remove(a, id, &keyGone);
            if (!s && s.code() != StatusCode::NotFound) return s;
            if (s && keyGone) JET_TRY(m_io.noteKeyGone(p.realIndex));
        }
        if (hasEntry) {
            bool keyIsNew = false;
            JET_TRY(t.insert(std::move(b), id, &keyIsNew));
            if (keyIsNew) JET_TRY(m_io.noteNewKey(p.realIndex));
        }
    }
    return Status::ok();
}

Result<Bytes> IndexMaintenance::boundKey(const Physical& p, const std::vector<Value>& values) {
    // Fewer values than columns give a prefix key. Missing values are not keyed as Null.
    if (values.size() > p.columns.size()) return Status::invalidArgument("more key values than index columns");
    // Settling happens here too, since a look-up key has to use the same form as the stored
    // entries.
    for (size_t i = 0; i < values.size() && p.legacyText && !p.settled; ++i)
        if (values[i].isText() && keyCountsDoubleLetters(values[i].asText(), p.columns[i].order))
            JET_TRY(settle(p, nullptr));
    Bytes out;
    for (size_t i = 0; i < values.size(); ++i) JET_TRY(appendKey(out, values[i], p.columns[i]));
    return out;
}

Result<std::vector<RowId>> IndexMaintenance::seekEqual(int indexNumber, const std::vector<Value>& keyValues) {
    const Physical* p = physicalFor(indexNumber);
    if (!p) return Status::notFound("no index number " + std::to_string(indexNumber));
    // An empty key is refused, while seekRange takes an empty vector as an open side.
    if (keyValues.empty()) return Status::invalidArgument("a look-up needs at least one key value");
    auto k = boundKey(*p, keyValues);
    if (!k) return k.status();
    IndexTree t = tree(*p);
    auto found = t.equal(*k);
    if (!found) return found.status();
    std::vector<RowId> out;
    out.reserve(found->size());
    for (const Entry& e : *found) out.push_back(e.rowId());
    return out;
}

Result<std::vector<RowId>> IndexMaintenance::seekRange(int indexNumber, const std::vector<Value>& low,
                                                       bool lowInclusive, const std::vector<Value>& high,
                                                       bool highInclusive) {
    const Physical* p = physicalFor(indexNumber);
    if (!p) return Status::notFound("no index number " + std::to_string(indexNumber));
    std::optional<KeyBound> lo, hi;
    if (!low.empty()) {
        auto k = boundKey(*p, low);
        if (!k) return k.status();
        lo = KeyBound{std::move(*k), lowInclusive};
    }
    if (!high.empty()) {
        auto k = boundKey(*p, high);
        if (!k) return k.status();
        hi = KeyBound{std::move(*k), highInclusive};
    }
    // Bounds are values; on descending columns the larger value comes first in the index.
    if (lo && hi && compareKeys(lo->key, hi->key) > 0 && !startsWith(lo->key, hi->key)) std::swap(lo, hi);
    IndexTree t = tree(*p);
    auto found = t.range(lo, hi);
    if (!found) return found.status();
    std::vector<RowId> out;
    out.reserve(found->size());
    for (const Entry& e : *found) out.push_back(e.rowId());
    return out;
}

Status IndexMaintenance::check(const std::vector<std::pair<RowId, Row>>& rows, std::vector<std::string>& problems) {
    for (const Physical& p : m_physical) {
        const std::string where = "table " + m_table.name + ", index " + p.name + ": ";
        if (p.legacyText && !p.settled) {
            // The rows at hand are used for settling, so the key comparison below uses the settled
            // form.
            Status s = settle(p, &rows);
            if (!s) {
                problems.push_back(where + s.message());
                continue;
            }
        }
        IndexTree t = tree(p);
        std::vector<std::string> pageProblems;
        auto entries = t.check(pageProblems);
        if (!entries) {
            problems.push_back(where + entries.status().message());
            continue;
        }
        for (const std::string& s : pageProblems) problems.push_back(where + s);
        std::map<RowId, Bytes> expected;
        std::set<RowId> nullKeys;
        for (const auto& [id, row] : rows) {
            // All-Null rows are left out of an index that ignores Nulls. Otherwise they are
            // remembered, because their repeated keys are allowed.
            if (allNull(p, row)) {
                if (p.ignoreNulls) continue;
                nullKeys.insert(id);
            }
            Bytes k;
            Status s = key(p, row, k);
            if (!s) {
                problems.push_back(where + "row " + std::to_string(id.page) + ":" + std::to_string(id.slot) + ": " +
                                   s.message());
                continue;
            }
            expected.emplace(id, std::move(k));
        }
        size_t reported = 0;
        // At most 20 problems per index are listed, and the rest are counted. For example, 25
        // problems give 20 lines and "5 more problems".
        auto report = [&](const std::string& text) {
            if (reported++ < 20) problems.push_back(where + text);
        };
        // This counts entries per row, which finds rows with two entries and rows with none.
        std::map<RowId, int> seen;
        const Entry* previous = nullptr;
        for (const Entry& e : *entries) {
            // A unique index holds each key once (several all-Null keys are allowed).
            if (p.unique && previous && previous->key == e.key && !nullKeys.count(e.rowId()))
                report("key of row " + std::to_string(e.dataPage) + ":" + std::to_string(e.dataRow) +
                       " repeats in a unique index");
            previous = &e;
            RowId id = e.rowId();
            std::string rowText = "row " + std::to_string(id.page) + ":" + std::to_string(id.slot);
            auto it = expected.find(id);
            if (it == expected.end()) {
                report("entry for " + rowText + ", which is not a row of the table");
                continue;
            }
            if (++seen[id] > 1) report("two entries for " + rowText);
            if (it->second != e.key)
                report("entry for " + rowText + " has other key bytes than the row gives (stored " + hex(e.key) +
                       "; row " + hex(it->second) + ")");
        }
        for (const auto& [id, k] : expected)
            if (!seen.count(id)) report("no entry for row " + std::to_string(id.page) + ":" + std::to_string(id.slot));
        if (reported > 20) problems.push_back(where + std::to_string(reported - 20) + " more problems");
    }
    // Problems go into `problems`, and the returned status is always ok.
    return Status::ok();
}

}  // namespace jet::index

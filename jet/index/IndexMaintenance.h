// Upkeep and look-ups of every index of one table, for the table layer: the writer calls it inside the same
// all-or-nothing change as the row (check first, then write the row, then add/remove the entries), the reader
// uses it for seeks, the integrity check for the index part. Pages come and go through IndexPageIo.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/Jet.h"
#include "jet/index/Collation.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"

namespace jet::index {

// The engine's refusal of a duplicate key (error 3022) and of a Null in a primary key (3058).
extern const char* const kDuplicateKeyText;
extern const char* const kNullKeyText;

class IndexMaintenance {
public:
    // `table` and `io` must outlive this object. Keep one per open table: it holds decoded index pages between
    // calls (checked against the file before use).
    // Visits the table's rows until the visitor returns false.
    using RowSource = std::function<Status(const std::function<bool(RowId, const Row&)>&)>;

    IndexMaintenance(const TableDef& table, const DatabaseInfo& info, IndexPageIo& io, RowSource rows = {});
    ~IndexMaintenance();
    IndexMaintenance(const IndexMaintenance&) = delete;
    IndexMaintenance& operator=(const IndexMaintenance&) = delete;

    // Before a new row is written: Constraint 3022 when a unique index already holds its key, Constraint 3058 when
    // a primary key (or required index) column is Null. Nothing is changed.
    Status checkInsert(const Row& row);
    // Before a row is rewritten: the same, for the indexes whose key changes.
    Status checkUpdate(RowId id, const Row& oldRow, const Row& newRow);

    // After the row is written / before it is removed: adds or removes its entry in every index.
    Status addRow(RowId id, const Row& row);
    Status removeRow(RowId id, const Row& row);
    // Moves the entries whose key changes (the row keeps its address).
    Status updateRow(RowId id, const Row& oldRow, const Row& newRow);

    // Look-ups by logical index number (IndexDef::number); `key` holds one value per leading index column.
    Result<std::vector<RowId>> seekEqual(int indexNumber, const std::vector<Value>& key);
    Result<std::vector<RowId>> seekRange(int indexNumber, const std::vector<Value>& low, bool lowInclusive,
                                         const std::vector<Value>& high, bool highInclusive);

    // Integrity: every index holds exactly one entry per row (none for all-Null keys of ignore-Nulls indexes),
    // with the key bytes the row gives, in order, on sound pages. Problems are added as text.
    Status check(const std::vector<std::pair<RowId, Row>>& rows, std::vector<std::string>& problems);

    // The page of an empty index, for new tables and indexes.
    static void writeEmptyRoot(uint8_t* page, JetVersion version, uint32_t pageSize, uint32_t tdefPage);

    // Key of `row` in the physical index behind logical index `indexNumber`; for tests and tools.
    Result<Bytes> keyOf(int indexNumber, const Row& row);

private:
    struct Physical {
        int realIndex = 0;
        uint32_t root = 0;
        std::string name;
        std::vector<int> columnPos;              // position in the row of each index column
        mutable std::vector<KeyColumn> columns;  // text order settled on first need (see settle)
        bool unique = false;
        bool ignoreNulls = false;
        bool noNulls = false;  // primary key or required
        std::shared_ptr<IndexPageCache> cache;
        std::shared_ptr<IndexPageIo> io;  // the table's page access, recording this index's pages
        bool legacyText = false;          // has text columns keyed in sort version 0
        mutable bool settled = false;     // the way its entries count double letters is known
        // The key the last check computed, with the values it came from: the insert or update that follows the
        // check takes it instead of computing it again.
        mutable std::vector<Value> checkedValues;
        mutable Bytes checkedKey;
        mutable bool checked = false;
    };

    const Physical* physicalFor(int indexNumber) const;
    Status key(const Physical& p, const Row& row, Bytes& out);
    // The key of `row`, taken from the last check when it was for the same values.
    Status checkedKey(const Physical& p, const Row& row, Bytes& out);
    bool hasDoubleLetters(const Physical& p, const Row& row) const;
    Status settle(const Physical& p, const std::vector<std::pair<RowId, Row>>* rows);
    bool allNull(const Physical& p, const Row& row) const;
    bool anyNull(const Physical& p, const Row& row) const;
    bool sameColumns(const Physical& p, const Row& oldRow, const Row& newRow) const;
    Status checkRow(const Physical& p, const Row& row, std::optional<RowId> self);
    Result<Bytes> boundKey(const Physical& p, const std::vector<Value>& values);
    IndexTree tree(const Physical& p);

    const TableDef& m_table;
    IndexPageIo& m_io;
    PageLayout m_layout;
    std::vector<Physical> m_physical;
    std::vector<std::pair<int, size_t>> m_logical;  // logical number -> m_physical index
    RowSource m_rows;
};

}  // namespace jet::index

// Call points of the row writer into index maintenance. Every insert, update and delete calls indexCheck() before
// it changes anything and indexApply() after the row is written, inside the same all-or-nothing change (the pages
// go through the same PageWriter, so a failure rolls both back together).
#pragma once

#include <string>
#include <vector>

#include "jet/Jet.h"
#include "jet/index/IndexTree.h"

namespace jet {

class DatabaseImpl;
class TableImpl;

// Index pages through the database's PageWriter and PageAllocator. Index trees keep their changed pages decoded
// within a transaction; the PageWriter has them written when they are read elsewhere or committed.
class TableIndexIo : public index::IndexPageIo {
public:
    explicit TableIndexIo(DatabaseImpl& db, TableImpl* table = nullptr) : m_db(db), m_table(table) {}
    uint32_t pageSize() const override;
    Status readPage(uint32_t page, uint8_t* out) override;
    Status writePage(uint32_t page, const uint8_t* data) override;
    Result<uint32_t> allocatePage() override;
    Status freePage(uint32_t page) override;
    uint64_t changeCount() const override;
    bool defersWrites() const override { return true; }
    // As many as the database's page cache holds.
    size_t pagesToKeep() const override;
    void hold(uint32_t page, PageHolder& holder) override;
    void unhold(uint32_t page) override;
    // The index's own usage map and its count of distinct keys in the table definition (IndexMetadata.cpp), which
    // follows every key that comes and goes.
    Status notePageOwner(int realIndex, uint32_t page, bool owned) override;
    Status noteNewKey(int realIndex) override;
    Status noteKeyGone(int realIndex) override;

private:
    Status addToKeyCount(int realIndex, int delta);

    DatabaseImpl& m_db;
    TableImpl* m_table;
};

// Refuses a change that an index forbids (Constraint 3022 for a duplicate key in a unique index, 3058 for a Null
// in a primary key or required index), changing nothing. `oldRow` is null for an insert, `newRow` null for a delete.
Status indexCheck(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow);

// Brings every index of the table in line with the change: removes the entries of `oldRow` at `oldId` (when given)
// and adds those of `newRow` at `newId` (when given).
Status indexApply(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow, RowId newId);

// Integrity check of every index of the table against its rows; each finding is appended to `problems`.
Status indexVerify(TableImpl& table, std::vector<std::string>& problems);

}  // namespace jet

// The row writer's index call points, over the index maintenance of each table. Index pages are read and written
// through the same PageWriter as the rows, so they commit or roll back together.
#include "jet/index/IndexUpkeep.h"

#include <cstring>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/space/PageAllocator.h"

namespace jet {

uint32_t TableIndexIo::pageSize() const { return m_db.format().pageSize; }

Status TableIndexIo::readPage(uint32_t page, uint8_t* out) {
    auto p = m_db.pager().page(page);
    JET_TRY(p);
    std::memcpy(out, (*p)->bytes.data(), pageSize());
    return Status::ok();
}

// Load compares page stamps with this counter to tell whether a cached page still matches the
// file.
uint64_t TableIndexIo::changeCount() const { return m_db.writer().indexChangeCount(); }

// Writes go through the writer's replace, inside the same change as the rows.
Status TableIndexIo::writePage(uint32_t page, const uint8_t* data) { return m_db.writer().replace(page, data); }

Result<uint32_t> TableIndexIo::allocatePage() {
    auto p = m_db.allocator().allocate();
    JET_TRY(p);
    return (*p)->number;
}

Status TableIndexIo::freePage(uint32_t page) { return m_db.allocator().release(page); }

// IndexTree keeps at least 16 pages whatever this returns.
size_t TableIndexIo::pagesToKeep() const { return m_db.pager().cacheLimit(); }

void TableIndexIo::hold(uint32_t page, PageHolder& holder) { m_db.writer().hold(page, holder); }
void TableIndexIo::unhold(uint32_t page) { m_db.writer().unhold(page); }

TableImpl::~TableImpl() = default;

// Returns null when the table defines no indexes. Otherwise the maintenance object, its io and the
// row source are built on first use and reused.
index::IndexMaintenance* TableImpl::indexes() {
    if (m_layout->def.indexes.empty()) return nullptr;
    if (!m_indexes) {
        m_indexIo = std::make_unique<TableIndexIo>(m_db, this);
        DatabaseInfo info = m_db.info();
        // The info's code page is overridden with the text code page.
        info.codePage = m_db.textCodePage();  // text is keyed in the code page it is stored in
        // Feeds every row to `visit` until the scan ends or `visit` returns false; cursor errors
        // are returned.
        auto rows = [this](const std::function<bool(RowId, const Row&)>& visit) -> Status {
            auto cursor = scan();
            JET_TRY(cursor);
            for (;;) {
                auto more = (*cursor)->next();
                JET_TRY(more);
                if (!*more || !visit((*cursor)->rowId(), (*cursor)->row())) return Status::ok();
            }
        };
        m_indexes = std::make_unique<index::IndexMaintenance>(m_layout->def, info, *m_indexIo, rows);
    }
    return m_indexes.get();
}

Status indexCheck(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow) {
    index::IndexMaintenance* ix = table.indexes();
    // A delete (no new row) has nothing to refuse.
    if (!ix || !newRow) return Status::ok();
    if (oldRow) return ix->checkUpdate(oldId, *oldRow, *newRow);
    return ix->checkInsert(*newRow);
}

Status indexApply(TableImpl& table, const Row* oldRow, RowId oldId, const Row* newRow, RowId newId) {
    index::IndexMaintenance* ix = table.indexes();
    if (!ix) return Status::ok();
    // The same row id is updated in place; otherwise old entries are removed before new ones are
    // added, and a failed removal skips the add.
    if (oldRow && newRow && oldId == newId) return ix->updateRow(oldId, *oldRow, *newRow);
    if (oldRow) JET_TRY(ix->removeRow(oldId, *oldRow));
    if (newRow) JET_TRY(ix->addRow(newId, *newRow));
    return Status::ok();
}

// Reads all rows into memory first, then prefixes only the problems appended by this call with the
// table name.
Status indexVerify(TableImpl& table, std::vector<std::string>& problems) {
    index::IndexMaintenance* ix = table.indexes();
    if (!ix) return Status::ok();
    auto cursor = table.scan();
    JET_TRY(cursor);
    std::vector<std::pair<RowId, Row>> rows;
    for (;;) {
        auto more = (*cursor)->next();
        JET_TRY(more);
        if (!*more) break;
        rows.emplace_back((*cursor)->rowId(), (*cursor)->row());
    }
    const size_t before = problems.size();
    JET_TRY(ix->check(rows, problems));
    for (size_t i = before; i < problems.size(); ++i) problems[i] = "table '" + table.def().name + "': " + problems[i];
    return Status::ok();
}

}  // namespace jet

/*
 * Keeps a fixed list of row keys taken from a select, with one flag byte per key that marks rows
 * deleted through this set and rows the cursor has reached. Moves skip deleted keys and track both
 * the index into the key list and the position among live rows. The current row is read from the
 * table the first time it is needed and cached until the next move or write. edit and addNew fill
 * a buffer, setField converts values into it, and update checks the buffer, writes it and clears
 * the mode.
 */
#include "archive/Dynaset.h"

#include <algorithm>

#include "archive/ArchiveDatabase.h"
#include "archive/EngineErrors.h"
#include "archive/FieldConversion.h"

namespace archive {

Dynaset::Dynaset(std::shared_ptr<ArchiveDatabase> db, jet::Table& table, std::string sql, std::vector<jet::RowId> keys,
                 std::vector<int> columns)
    : m_db(std::move(db)), m_table(&table), m_sql(std::move(sql)), m_columns(std::move(columns)) {
    // The constructor and requery both go through reset, so both start from the same state: the
    // first key is current, or the cursor is before the first key when there are none.
    reset(std::move(keys));
}

void Dynaset::reset(std::vector<jet::RowId> keys) {
    m_keys = std::move(keys);
    // Every key starts with no flags set: none is deleted and none has been reached yet.
    m_flags.assign(m_keys.size(), 0);
    m_liveCount = size();
    m_reached = 0;
    m_highest = -1;
    m_currentGone = false;
    m_mode = Mode::None;
    m_row.reset();
    if (m_keys.empty()) {
        m_pos = -1;
        m_livePos = -1;
    } else {
        // Making row 0 current also marks it reached, so recordCount starts at 1 for a non-empty
        // set and at 0 for an empty one.
        moveTo(0, 0);
    }
}

void Dynaset::ensureOpen() const {
    if (m_closed || m_db->closed()) errors::objectClosed();
}

// After a delete through this set the cursor keeps its index but has no current record until the
// next move.
bool Dynaset::hasCurrent() const { return m_pos >= 0 && m_pos < size() && !m_currentGone; }

void Dynaset::requireCurrent() const {
    ensureOpen();
    if (!hasCurrent()) errors::noCurrentRecord();
}

// Marks each key from just past m_highest up to pos as reached and counts the live ones. m_highest
// only grows, so each key is counted at most once. Example: with m_highest 2, reach(5) visits keys
// 3, 4 and 5, and if key 4 is deleted m_reached rises by 2. A pos past the end is clamped to the
// last key.
void Dynaset::reach(long pos) {
    if (pos >= size()) pos = size() - 1;
    for (long i = m_highest + 1; i <= pos; ++i) {
        uint8_t& f = m_flags[static_cast<size_t>(i)];
        if (!(f & kDeleted) && !(f & kReached)) ++m_reached;
        f |= kReached;
    }
    if (pos > m_highest) m_highest = pos;
}

// Every move drops the cached row and any pending edit or add. Only positions inside the list are
// marked reached, so -1 and size() are not.
void Dynaset::moveTo(long pos, long livePos) {
    m_pos = pos;
    m_livePos = livePos;
    m_currentGone = false;
    m_mode = Mode::None;
    m_row.reset();
    if (pos >= 0 && pos < size()) reach(pos);
}

bool Dynaset::bof() const {
    ensureOpen();
    // With no live rows both bof and eof are true, except right after the last live row was
    // deleted, when the cursor still sits on it.
    return m_pos < 0 || (m_liveCount == 0 && !m_currentGone);
}

bool Dynaset::eof() const {
    ensureOpen();
    return m_pos >= size() || (m_liveCount == 0 && !m_currentGone);
}

void Dynaset::moveFirst() {
    ensureOpen();
    // Because at least one live key exists, the scan below stops inside the list.
    if (m_liveCount == 0) errors::noCurrentRecord();
    long i = 0;
    while (!live(i)) ++i;
    moveTo(i, 0);
}

void Dynaset::moveLast() {
    ensureOpen();
    if (m_liveCount == 0) errors::noCurrentRecord();
    long i = size() - 1;
    while (!live(i)) --i;
    moveTo(i, m_liveCount - 1);
}

void Dynaset::moveNext() {
    ensureOpen();
    if (eof()) errors::noCurrentRecord();
    long from = m_pos;
    // From before the first row, the next live row is number 0. After a delete, m_livePos already
    // equals the next live row's number, so it is not advanced. Example: for live rows 0, 1 and 2,
    // deleting row 1 leaves m_livePos at 1, and the row after it is now number 1.
    long livePos = from < 0 ? 0 : m_livePos + (m_currentGone ? 0 : 1);
    long i = from + 1;
    while (i < size() && !live(i)) ++i;
    // Running off the end leaves the cursor after the last key, with m_livePos equal to the live
    // count.
    if (i >= size()) {
        moveTo(size(), m_liveCount);
        return;
    }
    moveTo(i, livePos);
}

void Dynaset::movePrevious() {
    ensureOpen();
    if (bof()) errors::noCurrentRecord();
    long i = m_pos - 1;
    while (i >= 0 && !live(i)) --i;
    if (i < 0) {
        moveTo(-1, -1);
        return;
    }
    // The previous live row has one fewer live row before it, whether or not the current row was
    // deleted.
    moveTo(i, m_livePos - 1);
}

long Dynaset::recordCount() const {
    ensureOpen();
    // Counts rows reached, not the whole list. A set of 10 keys reports 1 until moveLast reaches
    // all 10, less any deleted through the set.
    return m_reached;
}

long Dynaset::absolutePosition() const {
    ensureOpen();
    // The position is zero-based among live rows.
    return hasCurrent() ? m_livePos : -1;
}

RecordSet::Walk Dynaset::walk() const {
    if (m_closed || m_db->closed()) return {};
    // The walk starts from the current index clamped into [0, size()]. Once the set is closed the
    // walk is empty and nothing is thrown.
    return {std::clamp(m_pos, 0L, size()), size()};
}

const std::vector<FieldInfo>& Dynaset::fields() const {
    ensureOpen();
    // The field list is built once and kept until requery clears it. With chosen columns it holds
    // only those, in the statement's order.
    if (m_fields.empty()) {
        m_fields = fieldInfos(m_table->def(), m_db->version());
        if (!m_columns.empty()) {
            std::vector<FieldInfo> chosen;
            for (int c : m_columns) chosen.push_back(m_fields[static_cast<size_t>(c)]);
            m_fields = std::move(chosen);
        }
    }
    return m_fields;
}

size_t Dynaset::width() const { return m_table->def().columns.size(); }

int Dynaset::column(const std::string& name) const {
    // The result is the column number in the table, not in the chosen list, so it indexes both
    // stored rows and the edit buffer.
    int c = m_db->columnOf(*m_table, name);
    // A set of chosen fields has only those.
    if (c < 0 || (!m_columns.empty() && std::find(m_columns.begin(), m_columns.end(), c) == m_columns.end()))
        errors::itemNotFound();
    return c;
}

const jet::Row& Dynaset::currentRow() const {
    if (!m_row) {
        // NotFound means the row was removed after its key was taken. m_rowWrites keeps the write
        // count at read time so edit can tell whether the cache is stale.
        auto r = m_table->read(m_keys[static_cast<size_t>(m_pos)]);
        if (!r) {
            if (r.status().code() == jet::StatusCode::NotFound) errors::recordDeleted();
            errors::fromStatus(r.status(), m_db->path());
        }
        m_row = std::move(*r);
        m_rowWrites = m_db->writes();
    }
    return *m_row;
}

Value Dynaset::field(const std::string& name) const {
    ensureOpen();
    int c = column(name);
    // While an edit or add is pending, reads return the buffer, so values already set show before
    // update.
    if (m_mode != Mode::None) return m_buffer[static_cast<size_t>(c)];
    if (!hasCurrent()) errors::noCurrentRecord();
    const jet::Row& row = currentRow();
    // A stored row shorter than the table gives null for the missing trailing columns.
    return static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : Value();
}

void Dynaset::setField(const std::string& name, const Value& value) {
    ensureOpen();
    int c = column(name);
    if (m_mode == Mode::None) errors::updateWithoutEdit();
    const jet::ColumnDef& col = m_table->def().columns[static_cast<size_t>(c)];
    if (col.autoNumber || col.autoGuid) errors::raise(3164, "Field cannot be updated.");
    // Conversion happens now, so a bad value fails at assignment rather than at update. m_given
    // records which columns were set.
    m_buffer[static_cast<size_t>(c)] = convertForColumn(value, col, m_db->version());
    m_given[static_cast<size_t>(c)] = true;
}

void Dynaset::edit() {
    requireCurrent();
    // The row as the file holds it now: read again unless nothing was written since it was read.
    if (m_row && m_rowWrites != m_db->writes()) m_row.reset();
    jet::Row row = currentRow();
    // Padding to the table's width gives every column a slot in the buffer.
    row.resize(width());
    m_buffer = std::move(row);
    m_given.assign(width(), false);
    m_mode = Mode::Edit;
}

void Dynaset::addNew() {
    ensureOpen();
    m_buffer.assign(width(), Value());
    m_given.assign(width(), false);
    m_mode = Mode::Add;
}

// Required fields and zero-length texts, as the engine checks them when a row is saved.
void Dynaset::checkRow(const std::vector<bool>& given) const {
    // In Add mode, a required column that was not set may stay null when the engine fills it (auto
    // number, auto GUID or default). In Edit mode a null required column always fails. An empty
    // text is refused only when it was set through setField, so an empty text already stored
    // passes an edit.
    const jet::TableDef& def = m_table->def();
    for (size_t i = 0; i < width(); ++i) {
        const jet::ColumnDef& col = def.columns[i];
        const Value& v = m_buffer[i];
        bool filledByEngine = m_mode == Mode::Add && !given[i] && (col.autoNumber || col.autoGuid || col.defaultValue);
        if (col.required && v.isNull() && !filledByEngine) errors::requiredNull(def.name, col.name);
        bool text = col.type == jet::ColumnType::Text || col.type == jet::ColumnType::Memo;
        if (text && given[i] && v.isText() && v.asText().empty() && !col.allowZeroLength)
            errors::zeroLengthRefused(def.name, col.name);
    }
}

void Dynaset::update() {
    ensureOpen();
    if (m_mode == Mode::None) errors::updateWithoutEdit();
    // The checks run before any write, so a refused row touches neither the table nor the
    // database's write calls.
    checkRow(m_given);
    // noteWrite and beforeWrite come before the table call. A failing table call throws before
    // afterWrite is reached.
    m_db->noteWrite();
    m_db->beforeWrite();
    if (m_mode == Mode::Edit) {
        jet::Status s = m_table->update(m_keys[static_cast<size_t>(m_pos)], m_buffer);
        if (!s.isOk()) {
            if (s.code() == jet::StatusCode::NotFound) errors::recordDeleted();
            errors::fromStatus(s, m_db->path());
        }
        m_db->counted(*m_table, ChangeKind::Changed);
        m_row.reset();
    } else {
        jet::NewRow values(width());
        for (size_t i = 0; i < width(); ++i)
            if (m_given[i]) values[i] = m_buffer[i];
        auto id = m_table->insert(values);
        if (!id) errors::fromStatus(id.status(), m_db->path());
        m_db->counted(*m_table, ChangeKind::Added);
        // The new key is appended at the end as already reached, and the cursor stays where it
        // was. A cursor that was after the last key moves so it stays after the new one. Example:
        // with 3 keys and the cursor at 3, the list grows to 4 keys and the cursor moves to 4.
        bool atEnd = m_pos >= size();
        m_keys.push_back(*id);
        m_flags.push_back(kReached);
        ++m_liveCount;
        ++m_reached;
        if (atEnd) {
            m_pos = size();
            m_livePos = m_liveCount;
        }
    }
    m_mode = Mode::None;
    m_buffer.clear();
    m_db->afterWrite();
}

void Dynaset::cancelUpdate() {
    ensureOpen();
    // The cursor and the cached row stay as they were; only the pending buffer is dropped.
    m_mode = Mode::None;
    m_buffer.clear();
}

void Dynaset::deleteRow() {
    requireCurrent();
    m_mode = Mode::None;
    m_db->noteWrite();
    m_db->beforeWrite();
    jet::Status s = m_table->remove(m_keys[static_cast<size_t>(m_pos)]);
    if (!s.isOk()) {
        if (s.code() == jet::StatusCode::NotFound) errors::recordDeleted();
        errors::fromStatus(s, m_db->path());
    }
    m_db->counted(*m_table, ChangeKind::Deleted);
    // The key stays in the list, flagged as deleted, so indexes do not shift. Moves skip it, and
    // the reached count loses it only if it had been counted.
    uint8_t& f = m_flags[static_cast<size_t>(m_pos)];
    if (f & kReached) --m_reached;
    f |= kDeleted;
    --m_liveCount;
    m_currentGone = true;
    m_row.reset();
    m_db->afterWrite();
}

void Dynaset::requery() {
    ensureOpen();
    jet::Table* table = nullptr;
    // Preparing the statement again may resolve to a different table and set of columns. The keys
    // are then selected again and the cursor returns to the first row.
    Statement st = m_db->prepare(m_sql, table);
    m_table = table;
    m_columns = st.selectedColumns();
    m_fields.clear();
    reset(m_db->select(*table, st));
}

void Dynaset::takeCurrentRow(jet::Row row) {
    // Nothing is taken without a current row. A row that is taken counts as fresh as of the
    // current write count.
    if (!hasCurrent()) return;
    m_row = std::move(row);
    m_rowWrites = m_db->writes();
}

void Dynaset::close() {
    // Later calls that go through ensureOpen raise objectClosed, and walk returns an empty walk.
    m_closed = true;
    m_row.reset();
    m_keys.clear();
    m_flags.clear();
}

}  // namespace archive

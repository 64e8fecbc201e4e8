#include "archive/ArchiveDatabase.h"

#include <algorithm>

#include "archive/Dynaset.h"
#include "archive/EngineErrors.h"
#include "archive/FieldConversion.h"
#include "jet/Jet.h"

namespace archive {

namespace {

FieldType fieldTypeOf(jet::ColumnType t) {
    using jet::ColumnType;
    switch (t) {
        case ColumnType::Boolean: return FieldType::Boolean;
        case ColumnType::Byte: return FieldType::Byte;
        case ColumnType::Integer: return FieldType::Integer;
        case ColumnType::Long: return FieldType::Long;
        case ColumnType::Currency: return FieldType::Currency;
        case ColumnType::Single: return FieldType::Single;
        case ColumnType::Double: return FieldType::Double;
        case ColumnType::DateTime: return FieldType::Date;
        case ColumnType::Binary: return FieldType::Binary;
        case ColumnType::Text: return FieldType::Text;
        case ColumnType::LongBinary: return FieldType::LongBinary;
        case ColumnType::Memo: return FieldType::Memo;
        case ColumnType::Guid: return FieldType::Guid;
        case ColumnType::Numeric: return FieldType::Decimal;
    }
    return FieldType::Text;
}

jet::ColumnType columnTypeOf(FieldType t) {
    using jet::ColumnType;
    switch (t) {
        case FieldType::Boolean: return ColumnType::Boolean;
        case FieldType::Byte: return ColumnType::Byte;
        case FieldType::Integer: return ColumnType::Integer;
        case FieldType::Long: return ColumnType::Long;
        case FieldType::Currency: return ColumnType::Currency;
        case FieldType::Single: return ColumnType::Single;
        case FieldType::Double: return ColumnType::Double;
        case FieldType::Date: return ColumnType::DateTime;
        case FieldType::Binary: return ColumnType::Binary;
        case FieldType::Text: return ColumnType::Text;
        case FieldType::LongBinary: return ColumnType::LongBinary;
        case FieldType::Memo: return ColumnType::Memo;
        case FieldType::Guid: return ColumnType::Guid;
        case FieldType::Decimal: return ColumnType::Numeric;
    }
    return ColumnType::Text;
}

// The rows a select takes, in natural order, each with the values it is ordered by (`width` of them per row).
struct Selection {
    std::vector<jet::RowId> ids;
    std::vector<jet::Value> keys;
    size_t width = 0;
};

// A row met by a full scan, with its place among the selected rows (-1 when the condition leaves it out).
struct Scanned {
    jet::RowId id;
    int64_t selected = -1;
};

// <0, 0, >0 as selected row `a` comes before, together with, or after row `b` in the statement's order.
int compareSelected(const Selection& s, size_t a, size_t b, const Statement& st) {
    const jet::Value* x = s.keys.data() + a * s.width;
    const jet::Value* y = s.keys.data() + b * s.width;
    for (size_t i = 0; i < s.width; ++i) {
        int c = compareValues(x[i], y[i], st.order);
        if (c != 0) return st.orderBy[i].descending ? -c : c;
    }
    return 0;
}

// An index whose leading columns are the order's columns, each in the index's direction (walked from its start)
// or each against it (walked from its end); nullptr when there is none. An index that leaves out rows whose key is
// Null does not hold every row and is passed over.
const jet::IndexDef* orderingIndex(const jet::TableDef& def, const Statement& st, bool& backward) {
    for (const jet::IndexDef& ix : def.indexes) {
        if (ix.columns.size() < st.orderBy.size()) continue;
        bool fits = true;
        bool against = false;
        for (size_t i = 0; i < st.orderBy.size() && fits; ++i) {
            const OrderKey& k = st.orderBy[i];
            const bool a = k.descending == ix.columns[i].ascending;
            if (i == 0) against = a;
            fits = def.columns[static_cast<size_t>(k.column)].number == ix.columns[i].columnNumber && a == against;
        }
        for (const jet::IndexDef& other : def.indexes)
            if (other.realIndex == ix.realIndex && other.ignoreNulls) fits = false;
        if (fits) {
            backward = against;
            return &ix;
        }
    }
    return nullptr;
}

// The order of the selected rows as index `ix` walks them, instead of a sort. `scanned` holds every row of the
// table in rising address order. The index is taken only when it holds exactly one entry for each scanned row and
// its order agrees with the statement's at every step; rows that are equal for the statement keep the natural
// order (rising address), as the stable sort keeps them, whatever order the index gives them (later index columns,
// or falling addresses when walked from its end). Empty when the index does not give the order: the caller sorts.
// The order values are compared as the statement compares them, texts through the short way for plain codes,
// which agrees with their sort keys.
std::vector<size_t> indexOrder(jet::Table& table, const Statement& st, const jet::IndexDef& ix, bool backward,
                               const Selection& sel, const std::vector<Scanned>& scanned) {
    auto entries = table.seekRange(ix.number, {}, true, {}, true);
    if (!entries || entries->size() != scanned.size()) return {};  // the sort needs no index: it decides
    if (backward) std::reverse(entries->begin(), entries->end());
    std::vector<bool> seen(scanned.size(), false);
    std::vector<size_t> order;
    order.reserve(sel.ids.size());
    for (const jet::RowId& id : *entries) {
        auto it = std::lower_bound(scanned.begin(), scanned.end(), id,
                                   [](const Scanned& s, const jet::RowId& r) { return s.id < r; });
        if (it == scanned.end() || it->id != id) return {};
        const auto at = static_cast<size_t>(it - scanned.begin());
        if (seen[at]) return {};
        seen[at] = true;
        if (it->selected >= 0) order.push_back(static_cast<size_t>(it->selected));
    }
    size_t run = 0;  // first row of the current run of equal rows
    for (size_t i = 1; i <= order.size(); ++i) {
        const int c = i < order.size() ? compareSelected(sel, order[i - 1], order[i], st) : -1;
        if (c > 0) return {};
        if (c < 0) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(run), order.begin() + static_cast<std::ptrdiff_t>(i));
            run = i;
        }
    }
    return order;
}

}  // namespace

std::vector<FieldInfo> fieldInfos(const jet::TableDef& def, jet::JetVersion version) {
    std::vector<FieldInfo> out;
    out.reserve(def.columns.size());
    for (const jet::ColumnDef& c : def.columns) {
        FieldInfo f;
        f.name = c.name;
        f.type = fieldTypeOf(c.type);
        f.size = c.type == jet::ColumnType::Text ? c.maxChars(version) : c.length;
        out.push_back(std::move(f));
    }
    return out;
}

ArchiveDatabase::ArchiveDatabase(std::unique_ptr<jet::Database> db, std::string path)
    : m_db(std::move(db)), m_path(std::move(path)), m_version(m_db->info().version) {}

// The engine database commits what was written outside a transaction when it goes, and undoes an open one.
ArchiveDatabase::~ArchiveDatabase() = default;

void ArchiveDatabase::ensureOpen() const {
    if (m_closed) errors::objectClosed();
}

jet::Database& ArchiveDatabase::engine() {
    ensureOpen();
    return *m_db;
}

jet::Table& ArchiveDatabase::table(const std::string& name) {
    ensureOpen();
    auto t = m_db->table(name);
    if (!t) {
        if (t.status().code() == jet::StatusCode::NotFound) errors::tableNotFound(name);
        errors::fromStatus(t.status(), m_path, name);
    }
    return **t;
}

// Each spelling of a name is matched as the engine matches names once per table. Column names are unique in a table,
// so a column found earlier that still has its name at its place is the one the name matches.
int ArchiveDatabase::columnOf(jet::Table& table, const std::string& name) {
    const jet::TableDef& def = table.def();
    auto& known = m_columns[&table];
    if (auto it = known.find(name); it != known.end()) {
        const auto& [at, columnName] = it->second;
        if (at < def.columns.size() && def.columns[at].name == columnName) return static_cast<int>(at);
    }
    int c = def.findColumn(name);
    if (c >= 0) known[name] = {static_cast<size_t>(c), def.columns[static_cast<size_t>(c)].name};
    return c;
}

Statement ArchiveDatabase::prepare(const std::string& sql, jet::Table*& table) {
    ensureOpen();
    Statement st = Statement::parse(sql);
    table = &this->table(st.table);
    st.bind(table->def(), jet::textOrderOf(m_db->info()));
    return st;
}

std::vector<jet::RowId> ArchiveDatabase::select(jet::Table& table, const Statement& st,
                                                std::optional<jet::Row>* first) {
    const jet::TableDef& def = table.def();
    Selection sel;
    sel.width = st.orderBy.size();
    // The first row taken, as read here: the set's first row when the selection is not sorted or holds one row,
    // so that the set need not read it again.
    std::optional<jet::Row> firstTaken;
    auto take = [&](jet::RowId id, const jet::Row& row) {
        if (!st.matches(row)) return false;
        sel.ids.push_back(id);
        for (const OrderKey& k : st.orderBy) sel.keys.push_back(row[static_cast<size_t>(k.column)]);
        return true;
    };

    bool done = false;
    for (const jet::IndexDef& ix : def.indexes) {
        if (ix.columns.size() != 1) continue;
        int col = -1;
        for (size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].number == ix.columns[0].columnNumber) col = static_cast<int>(i);
        if (col < 0) continue;
        const Expr* lit = st.equalityOn(col);
        if (!lit) continue;
        jet::Value key;
        try {
            key = convertForColumn(lit->literal, def.columns[static_cast<size_t>(col)], m_version);
        } catch (const DbError&) {
            continue;  // a key the column cannot hold: the scan below decides
        }
        auto found = table.seekEqual(ix.number, {key});
        if (!found) {
            if (found.status().code() == jet::StatusCode::NotSupported) continue;
            errors::fromStatus(found.status(), m_path);
        }
        for (const jet::RowId& id : *found) {
            auto row = table.read(id);
            if (!row) errors::fromStatus(row.status(), m_path);
            if (take(id, *row) && first && sel.ids.size() == 1) firstTaken = std::move(*row);
        }
        done = true;
        break;
    }
    // A full scan may take its order from an index; it then keeps every row it meets, while they come in rising
    // address order.
    bool backward = false;
    const jet::IndexDef* ordering = !done && !st.orderBy.empty() ? orderingIndex(def, st, backward) : nullptr;
    std::vector<Scanned> scanned;
    if (!done) {
        auto cursor = table.scan();
        if (!cursor) errors::fromStatus(cursor.status(), m_path);
        while (true) {
            auto more = (*cursor)->next();
            if (!more) errors::fromStatus(more.status(), m_path);
            if (!*more) break;
            const jet::RowId id = (*cursor)->rowId();
            const bool taken = take(id, (*cursor)->row());
            if (taken && first && sel.ids.size() == 1) firstTaken = (*cursor)->row();
            if (!ordering) continue;
            if (!scanned.empty() && !(scanned.back().id < id)) {
                ordering = nullptr;
                scanned = {};
                continue;
            }
            scanned.push_back({id, taken ? static_cast<int64_t>(sel.ids.size()) - 1 : -1});
        }
    }
    if (st.orderBy.empty() || sel.ids.size() < 2) {
        if (first) *first = std::move(firstTaken);
        return std::move(sel.ids);
    }

    std::vector<size_t> order;
    if (ordering) order = indexOrder(table, st, *ordering, backward, sel, scanned);
    if (!order.empty()) {
        ++m_indexOrdered;
    } else {
        // Texts sort by their keys in the database's order, made once per row rather than per comparison.
        for (jet::Value& v : sel.keys)
            if (v.isText()) v = jet::Value(jet::textSortKey(v.asText(), st.order));
        order.resize(sel.ids.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return compareSelected(sel, a, b, st) < 0; });
    }
    std::vector<jet::RowId> ids;
    ids.reserve(order.size());
    for (size_t at : order) ids.push_back(sel.ids[at]);
    return ids;
}

std::unique_ptr<RecordSet> ArchiveDatabase::openRecordset(const std::string& sql) {
    jet::Table* table = nullptr;
    Statement st = prepare(sql, table);
    if (st.kind != Statement::Kind::Select) errors::raise(3219, "Invalid operation.");
    std::optional<jet::Row> first;
    std::vector<jet::RowId> ids = select(*table, st, &first);
    auto set = std::make_unique<Dynaset>(shared_from_this(), *table, sql, std::move(ids), st.selectedColumns());
    if (first) set->takeCurrentRow(std::move(*first));
    return set;
}

long ArchiveDatabase::execute(const std::string& sql) {
    jet::Table* table = nullptr;
    Statement st = prepare(sql, table);
    if (st.kind != Statement::Kind::Delete) errors::cannotExecuteSelect();
    std::vector<jet::RowId> ids = select(*table, st);
    noteWrite();
    long n = 0;
    for (const jet::RowId& id : ids) {
        beforeWrite();
        jet::Status s = table->remove(id);
        if (!s.isOk() && s.code() != jet::StatusCode::NotFound) errors::fromStatus(s, m_path);
        if (s.isOk()) {
            ++n;
            counted(*table, ChangeKind::Deleted);
        }
        afterWrite();
    }
    if (n > 0) commitNow();
    return n;
}

bool ArchiveDatabase::hasTable(const std::string& name) {
    ensureOpen();
    return m_db->table(name).isOk();
}

std::vector<FieldInfo> ArchiveDatabase::tableFields(const std::string& name) {
    ensureOpen();
    auto t = m_db->table(name);
    if (!t) errors::itemNotFound();
    return fieldInfos((*t)->def(), m_version);
}

void ArchiveDatabase::appendField(const std::string& name, const FieldSpec& field) {
    ensureOpen();
    auto t = m_db->table(name);
    if (!t) errors::itemNotFound();
    if ((*t)->def().findColumn(field.name) >= 0) errors::fieldDefinedTwice();
    noteWrite();
    jet::ColumnSpec spec;
    spec.name = field.name;
    spec.type = columnTypeOf(field.type);
    if (spec.type == jet::ColumnType::Text) spec.size = static_cast<uint16_t>(field.size > 0 ? field.size : 50);
    spec.defaultValue = field.defaultValue;
    // The zero-length property belongs to text and memo fields; on others it has no effect.
    spec.allowZeroLength = field.allowZeroLength.value_or(false);
    beforeWrite();
    errors::check((*t)->addColumn(spec), m_path);
    commitNow();
}

void ArchiveDatabase::beginTrans() {
    m_dirty = true;
    noteWrite();
    errors::check(engine().begin(), m_path);
}
void ArchiveDatabase::commitTrans() {
    noteWrite();
    errors::check(engine().commit(), m_path);
}
void ArchiveDatabase::rollback() {
    noteWrite();
    errors::check(engine().rollback(), m_path);
}

void ArchiveDatabase::close() {
    if (m_closed) return;
    m_closed = true;
    m_holding = false;
    if (m_dirty) {
        if (m_db->inTransaction()) (void)m_db->rollback();
        errors::check(m_db->flush(), m_path);
    }
}

void ArchiveDatabase::afterWrite() {
    m_dirty = true;
    noteWrite();
    if (!m_db->inTransaction()) errors::check(m_db->autoCommit(), m_path);
}

void ArchiveDatabase::commitPending() {
    noteWrite();
    if (!m_closed && !m_db->inTransaction()) errors::check(m_db->flush(), m_path);
}

void ArchiveDatabase::commitNow() {
    m_dirty = true;
    noteWrite();
    if (!m_db->inTransaction()) errors::check(m_db->flush(), m_path);
}

void ArchiveDatabase::beforeWrite() {
    ensureOpen();
    if (m_holding && !m_db->inTransaction()) errors::check(m_db->begin(), m_path);
}

void ArchiveDatabase::counted(const jet::Table& table, ChangeKind kind) {
    Engine::instance().countChange(m_db->path(), table.def().name, kind);
}

void ArchiveDatabase::holdChanges() {
    if (m_closed || m_holding || m_db->readOnly()) return;
    if (!m_db->inTransaction()) errors::check(m_db->begin(), m_path);
    m_holding = true;
    m_dirty = true;
}

void ArchiveDatabase::releaseChanges() {
    if (!m_holding) return;
    m_holding = false;
    if (!m_closed && m_db->inTransaction()) errors::check(m_db->rollback(), m_path);
}

}  // namespace archive

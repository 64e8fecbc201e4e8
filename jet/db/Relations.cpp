// Referential integrity of the relationships stored in MSysRelationships: a row of the referencing table needs
// its key in the referenced table (3201); a referenced row with related rows cannot be deleted or have its key
// changed (3200) unless the relationship cascades the delete or the update, which is then carried out.
#include <algorithm>
#include <cctype>
#include <map>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/row/Text.h"
#include "jet/schema/CatalogNames.h"

namespace jet {

namespace {

// Bits of the relationship flags column. A row carrying kDontEnforce is left out of the loaded
// relationships, and the cascade bits decide whether a blocked delete or key change is carried out
// instead of refused.
constexpr int64_t kDontEnforce = 0x00000002;
constexpr int64_t kCascadeUpdate = 0x00000100;
constexpr int64_t kCascadeDelete = 0x00001000;

// Keys compare as the engine's indexes do: text without regard to case, numbers by value.
bool sameValue(const Value& a, const Value& b) {
    // Values that numeric() can read as numbers compare by that number; anything else falls back
    // to plain Value equality.
    if (a.isText() && b.isText()) return sameName(a.asText(), b.asText());
    auto x = numeric(a), y = numeric(b);
    if (x && y) return *x == *y;
    return a == b;
}

// The key's parts come in the order of `columns`, which for a relationship is the order of its
// parts.
std::vector<Value> keyOf(const Row& row, const std::vector<int>& columns) {
    std::vector<Value> key;
    for (int c : columns) key.push_back(row[size_t(c)]);
    return key;
}

bool anyNull(const std::vector<Value>& key) {
    return std::any_of(key.begin(), key.end(), [](const Value& v) { return v.isNull(); });
}

// Compares only a.size() parts. Keys of one relationship are built from its foreign and primary
// column lists, which loadRelations fills pairwise to equal length.
bool sameKey(const std::vector<Value>& a, const std::vector<Value>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

// Turns column names into positions in the definition; a name the table lacks is reported as
// corruption.
Result<std::vector<int>> columnsOf(const TableDef& def, const std::vector<std::string>& names) {
    std::vector<int> out;
    for (const auto& n : names) {
        int c = def.findColumn(n);
        if (c < 0) return Status::corruption("relationship names column '" + n + "' missing from '" + def.name + "'");
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Reads the relationships once into m_relations; later calls return at once. Each row of the
// catalog is one column pair of a relationship, and rows with the same name are gathered into one
// Relation.
Status DatabaseImpl::loadRelations() {
    if (m_relations) return Status::ok();
    m_relations.emplace();
    auto t = table(catalog::kRelationships);
    if (!t) return Status::ok();  // a database without relationships
    const TableDef& def = (*t)->def();
    int cName = def.findColumn(catalog::kRelName), cFlags = def.findColumn(catalog::kRelFlags),
        cIndex = def.findColumn(catalog::kRelColumnIndex), cCol = def.findColumn(catalog::kRelColumn),
        cTable = def.findColumn(catalog::kRelTable), cRefCol = def.findColumn(catalog::kRelReferencedColumn),
        cRefTable = def.findColumn(catalog::kRelReferencedTable);
    // Without these columns the list stays empty and nothing is enforced. The index column may be
    // absent, and then every part counts as index 0.
    if (cName < 0 || cFlags < 0 || cCol < 0 || cTable < 0 || cRefCol < 0 || cRefTable < 0) return Status::ok();
    struct Part {
        int64_t index;
        std::string column, referenced;
    };
    // Keyed by name, so m_relations ends up in name order.
    std::map<std::string, std::pair<Relation, std::vector<Part>>> byName;
    auto cursor = (*t)->scan();
    JET_TRY(cursor);
    for (;;) {
        auto more = (*cursor)->next();
        JET_TRY(more);
        if (!*more) break;
        const Row& r = (*cursor)->row();
        auto text = [&](int c) { return r[size_t(c)].isText() ? r[size_t(c)].asText() : std::string(); };
        // Flags that are not an integer count as 0, so that relationship is enforced without
        // cascades.
        int64_t flags = r[size_t(cFlags)].isInt() ? r[size_t(cFlags)].asInt() : 0;
        if (flags & kDontEnforce) continue;
        // Every part row rewrites the same header fields, so the last row read for a name sets
        // them.
        auto& entry = byName[text(cName)];
        entry.first.name = text(cName);
        entry.first.foreign = text(cTable);
        entry.first.primary = text(cRefTable);
        entry.first.cascadeUpdate = (flags & kCascadeUpdate) != 0;
        entry.first.cascadeDelete = (flags & kCascadeDelete) != 0;
        int64_t index = cIndex >= 0 && r[size_t(cIndex)].isInt() ? r[size_t(cIndex)].asInt() : 0;
        entry.second.push_back({index, text(cCol), text(cRefCol)});
    }
    for (auto& [name, entry] : byName) {
        // Orders the parts by their index, so foreignColumns[i] pairs with primaryColumns[i].
        std::sort(entry.second.begin(), entry.second.end(),
                  [](const Part& a, const Part& b) { return a.index < b.index; });
        for (const auto& p : entry.second) {
            entry.first.foreignColumns.push_back(p.column);
            entry.first.primaryColumns.push_back(p.referenced);
        }
        m_relations->push_back(std::move(entry.first));
    }
    return Status::ok();
}

// Returns the ids of rows whose `columns` equal `key`, with text compared without regard to case.
Result<std::vector<RowId>> DatabaseImpl::findRows(TableImpl& t, const std::vector<int>& columns,
                                                  const std::vector<Value>& key) {
    std::vector<RowId> found;
    // An index whose leading columns are the key answers directly; otherwise the table is scanned.
    if (index::IndexMaintenance* ix = t.indexes()) {
        for (const IndexDef& idx : t.def().indexes) {
            // The first index whose leading columns match the key's columns in order answers, even
            // when it finds nothing; no match falls through to a full scan.
            if (idx.columns.size() < columns.size()) continue;
            bool leading = true;
            for (size_t i = 0; i < columns.size() && leading; ++i)
                leading = idx.columns[i].columnNumber == t.def().columns[size_t(columns[i])].number;
            if (!leading) continue;
            auto ids = ix->seekEqual(idx.number, key);
            JET_TRY(ids);
            return *ids;
        }
    }
    auto cursor = t.scan();
    JET_TRY(cursor);
    for (;;) {
        auto more = (*cursor)->next();
        JET_TRY(more);
        if (!*more) break;
        if (sameKey(keyOf((*cursor)->row(), columns), key)) found.push_back((*cursor)->rowId());
    }
    return found;
}

// A null oldRow means an insert, a null newRow a delete, and both given an update. System tables
// are not checked. The first violation found is returned, and a cascade's failure is passed up.
Status DatabaseImpl::checkRelations(TableImpl& table, const Row* oldRow, const Row* newRow) {
    if (table.def().system) return Status::ok();
    JET_TRY(loadRelations());
    for (const Relation& rel : *m_relations) {
        // The table references another: its key must exist there.
        // (A key update carried along this relationship points at the new key before the referenced row has it.)
        if (newRow && &rel != m_cascading && sameName(rel.foreign, table.def().name)) {
            auto cols = columnsOf(table.def(), rel.foreignColumns);
            JET_TRY(cols);
            auto key = keyOf(*newRow, *cols);
            // On an update with an unchanged key, no lookup is made; an insert always looks.
            bool changed = !oldRow || !sameKey(keyOf(*oldRow, *cols), key);
            // A key with any null part needs no referenced row.
            if (changed && !anyNull(key)) {
                auto primary = this->table(rel.primary);
                JET_TRY(primary);
                auto* p = static_cast<TableImpl*>(*primary);
                auto pcols = columnsOf(p->def(), rel.primaryColumns);
                JET_TRY(pcols);
                auto rows = findRows(*p, *pcols, key);
                JET_TRY(rows);
                if (rows->empty())
                    return Status::constraint(
                        "You cannot add or change a record because a related record is "
                        "required in table '" +
                            p->def().name + "'.",
                        3201);
            }
        }
        // The table is referenced: related rows keep it from going or changing its key.
        if (oldRow && sameName(rel.primary, table.def().name)) {
            auto cols = columnsOf(table.def(), rel.primaryColumns);
            JET_TRY(cols);
            auto key = keyOf(*oldRow, *cols);
            // An unchanged key or a key with a null part cannot leave related rows behind.
            if (newRow && sameKey(keyOf(*newRow, *cols), key)) continue;
            if (anyNull(key)) continue;
            auto foreign = this->table(rel.foreign);
            JET_TRY(foreign);
            auto* f = static_cast<TableImpl*>(*foreign);
            auto fcols = columnsOf(f->def(), rel.foreignColumns);
            JET_TRY(fcols);
            auto related = findRows(*f, *fcols, key);
            JET_TRY(related);
            if (related->empty()) continue;
            // A delete looks at cascadeDelete and an update at cascadeUpdate.
            const bool cascade = newRow ? rel.cascadeUpdate : rel.cascadeDelete;
            if (!cascade)
                return Status::constraint("The record cannot be deleted or changed because table '" + f->def().name +
                                              "' includes related records.",
                                          3200);
            // m_cascadeDepth keeps endChange from auto-committing half-way through a cascade.
            // m_cascading makes the foreign-key check above skip this relationship for the rows it
            // rewrites. The outer value is saved so nested cascades restore it.
            ++m_cascadeDepth;
            const Relation* outer = m_cascading;
            m_cascading = &rel;
            Status s;
            // remove and update run checkRelations again on the related table, so the cascade
            // carries on through its own relationships.
            for (RowId id : *related) {
                if (!newRow) {
                    s = f->remove(id);
                } else {
                    auto row = f->read(id);
                    if (!row) {
                        s = row.status();
                    } else {
                        Row changed = *row;
                        // Copies the referenced row's new key into the foreign columns pair by
                        // pair. For example, when Customers.ID changes from 7 to 9, each Orders
                        // row found with CustomerID 7 is rewritten with 9.
                        for (size_t i = 0; i < fcols->size(); ++i)
                            changed[size_t((*fcols)[i])] = (*newRow)[size_t((*cols)[i])];
                        s = f->update(id, changed);
                    }
                }
                // Stops at the first failure; the cascade state is restored before the failure is
                // returned.
                if (!s) break;
            }
            m_cascading = outer;
            --m_cascadeDepth;
            JET_TRY(s);
        }
    }
    return Status::ok();
}

}  // namespace jet

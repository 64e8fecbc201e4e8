// Compacting a database: a new file of the same version, sort order and password, laid down table by table from
// the rows of the old one as far as they read. Tables are created through the schema code and then given the
// old definition's column flags, index flags and index kinds; rows go in primary-key order, so the primary key's
// pages fill as an append fills them; column properties travel as the old catalog row holds them; relationships
// are copied last, so rows never wait on each other. The new file is checked before it takes its name.
// Format: docs/format.md, "Compacting".
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include <unistd.h>

#include "jet/db/DatabaseImpl.h"
#include "jet/file/Env.h"
#include "jet/index/Collation.h"
#include "jet/index/IndexKey.h"
#include "jet/schema/CatalogNames.h"
#include "jet/schema/DatabaseCreator.h"
#include "jet/schema/PropertyBlob.h"
#include "jet/schema/SchemaEditor.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

namespace fs = std::filesystem;

// Catalog object types of what the program that wrote a file keeps besides tables.
struct FrontEndKind {
    int type;
    const char* one;
    const char* many;
};
constexpr FrontEndKind kFrontEndKinds[] = {
    {5, "query", "queries"},     {-32768, "form", "forms"},     {-32764, "report", "reports"},
    {-32766, "macro", "macros"}, {-32761, "module", "modules"}, {-32756, "data access page", "data access pages"},
};

// Rows are committed in batches of this many: the journal of one batch stays small.
constexpr size_t kRowsPerCommit = 2000;
// A table whose rows fail this often in a row is given up (a walk over garbage).
constexpr size_t kFailuresToGiveUp = 10000;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string named(const std::string& name) { return "'" + name + "'"; }

// The page layer of an open database as the schema code sees it (reads only, for the file being compacted).
class FilePages : public schema::SchemaPages {
public:
    explicit FilePages(DatabaseImpl& db) : m_db(db), m_info(db.info()) {
        if (m_info.codePage == 0) m_info.codePage = db.textCodePage();
    }
    const DatabaseInfo& info() const override { return m_info; }
    Result<Bytes> readPage(uint32_t page) override {
        auto p = m_db.pager().page(page);
        if (!p) return p.status();
        return (*p)->bytes;
    }
    Status writePage(uint32_t page, const Bytes& data) override {
        auto p = m_db.writer().modify(page);
        if (!p) return p.status();
        (*p)->bytes = data;
        return Status::ok();
    }
    Result<uint32_t> allocatePage() override {
        auto p = m_db.allocator().allocate();
        if (!p) return p.status();
        return (*p)->number;
    }

private:
    DatabaseImpl& m_db;
    DatabaseInfo m_info;
};

// A table of the old file and its counterpart in the new one.
struct TablePair {
    const CatalogEntry* entry = nullptr;
    TableImpl* from = nullptr;
    schema::TableLayout fromLayout;  // the old definition as stored
    uint32_t toPage = 0;             // the new definition's first page
    TableImpl* to = nullptr;
};

// The new table's specification: one index per physical index of the old one, so indexes that share their
// entries keep sharing them once the definition is adjusted.
TableSpec specOf(const TableDef& def, const schema::TableLayout& stored, JetVersion v) {
    TableSpec spec;
    spec.name = def.name;
    for (const auto& c : def.columns) {
        ColumnSpec s;
        s.name = c.name;
        s.type = c.type;
        s.size = c.type == ColumnType::Text ? c.maxChars(v) : c.type == ColumnType::Binary ? c.length : 0;
        s.autoNumber = c.autoNumber || c.autoGuid;
        // Properties are copied with the old catalog row once the rows are in: rows the old file holds against a
        // property added later (a Null in a field made required) are carried over as they are.
        s.allowZeroLength = true;
        spec.columns.push_back(std::move(s));
    }
    auto nameOf = [&](uint16_t number) -> std::string {
        for (const auto& c : def.columns)
            if (c.number == number) return c.name;
        return {};
    };
    for (size_t r = 0; r < stored.realIndexes.size(); ++r) {
        const auto& real = stored.realIndexes[r];
        // The names are the logical indexes' and come with them afterwards; some the writing program gives
        // itself (".rB" for the referenced side of a relationship) are not names a specification may hold.
        IndexSpec x;
        x.name = "Index" + std::to_string(r);
        for (const auto& l : stored.indexes)
            if (l.realIndex == r) x.primary = x.primary || l.type == schema::kIndexTypePrimary;
        x.unique = (real.flags & schema::kIndexUnique) != 0;
        x.ignoreNulls = (real.flags & schema::kIndexIgnoreNulls) != 0;
        for (const auto& col : real.columns) x.columns.emplace_back(nameOf(col.columnNumber), col.ascending);
        spec.indexes.push_back(std::move(x));
    }
    return spec;
}

class Compactor {
public:
    Compactor(DatabaseImpl& from, DatabaseImpl& to, CompactReport& report)
        : m_from(from), m_to(to), m_report(report), m_fromPages(from), m_toPages(to) {}

    Status run() {
        JET_TRY(createTables());
        JET_TRY(adjustDefinitions());
        for (auto& t : m_tables) JET_TRY(copyRows(t));
        JET_TRY(copyProperties());
        JET_TRY(copyRelationships());
        return m_to.flush();
    }

private:
    Status createTables() {
        std::set<std::string> engineTables;
        for (const auto& e : m_to.catalog())
            if (e.isTable()) engineTables.insert(e.name);
        for (const auto& e : m_from.catalog()) {
            if (!e.isTable()) continue;
            if (e.isSystem()) {
                if (!engineTables.count(e.name))
                    m_report.leftBehind.push_back("system table " + named(e.name) +
                                                  " of the program that wrote the file");
                continue;
            }
            const std::string where = "table " + named(e.name);
            auto from = m_from.tableAt(e.definitionPage(), &e);
            if (!from) {
                m_report.notCarried.push_back(where + ": definition unreadable: " + from.status().message());
                continue;
            }
            auto stored = schema::readTableDefinition(m_fromPages, e.definitionPage());
            if (!stored) {
                m_report.notCarried.push_back(where + ": definition unreadable: " + stored.status().message());
                continue;
            }
            TableSpec spec = specOf((*from)->def(), stored->layout, m_from.info().version);
            auto to = m_to.createTable(spec);
            if (!to) {
                m_report.notCarried.push_back(where + ": cannot be created: " + to.status().message());
                continue;
            }
            TablePair pair;
            pair.entry = &e;
            pair.from = *from;
            pair.fromLayout = std::move(stored->layout);
            pair.to = static_cast<TableImpl*>(*to);
            pair.toPage = pair.to->def().definitionPage;
            m_pageMap[e.definitionPage()] = pair.toPage;
            m_tables.push_back(std::move(pair));
        }
        m_report.tables = m_tables.size();
        return m_to.flush();
    }

    // Gives each new definition what a specification cannot say: column flags, numeric precision and scale, text
    // sort orders and code pages, index flags, and the logical indexes with their kinds and relationship links.
    Status adjustDefinitions() {
        JET_TRY(m_to.beginChange());
        for (auto& t : m_tables) {
            const schema::TableLayout& old = t.fromLayout;
            const std::string where = "table " + named(t.entry->name);
            Status s = schema::rewriteTableDefinition(m_toPages, t.toPage, [&](schema::TableLayout& fresh) {
                for (size_t i = 0; i < fresh.columns.size() && i < old.columns.size(); ++i) {
                    ColumnDef& n = fresh.columns[i].def;
                    const ColumnDef& o = old.columns[i].def;
                    n.flags = uint8_t((o.flags & ~schema::kColumnFixed) | (n.flags & schema::kColumnFixed));
                    n.precision = o.precision;
                    n.scale = o.scale;
                    if (o.sortOrder != 0) n.sortOrder = o.sortOrder;
                    if (o.codePage != 0) n.codePage = o.codePage;
                    fresh.columns[i].extraFlags = old.columns[i].extraFlags;
                }
                for (size_t r = 0; r < fresh.realIndexes.size() && r < old.realIndexes.size(); ++r)
                    fresh.realIndexes[r].flags = old.realIndexes[r].flags;
                fresh.indexes = old.indexes;
                for (auto& l : fresh.indexes) {
                    if (l.type != schema::kIndexTypeForeign) continue;
                    auto mapped = m_pageMap.find(l.relatedTablePage);
                    if (mapped != m_pageMap.end()) {
                        l.relatedTablePage = mapped->second;
                        continue;
                    }
                    m_report.notCarried.push_back(where + ": index " + named(l.name) +
                                                  " refers to a table that is not carried over; it is kept as a "
                                                  "plain index");
                    l.type = schema::kIndexTypeNormal;
                    l.relatedTableType = 0;
                    l.relatedIndex = -1;
                    l.relatedTablePage = 0;
                }
            });
            if (!s) return m_to.failChange(s);
        }
        JET_TRY(m_to.endChange());
        JET_TRY(m_to.flush());
        for (auto& t : m_tables) JET_TRY(t.to->reloadDefinition(nullptr));
        return Status::ok();
    }

    struct RowRef {
        Bytes key;
        RowId id;
    };

    // The rows of an old table: through its usage map, and by a walk over every data page the table owns when the
    // map is unreadable or lists fewer rows than the table records.
    void collectRows(TablePair& t, std::vector<RowRef>& rows) {
        const TableDef& def = t.from->def();
        const std::string where = "table " + named(def.name);
        const IndexDef* primary = nullptr;
        for (const auto& x : def.indexes)
            if (x.primary) primary = &x;
        std::vector<index::KeyColumn> keyColumns;
        std::vector<int> keyPos;
        if (primary) {
            keyColumns = index::keyColumns(def, *primary, textOrderOf(m_from.info()));
            for (const auto& c : primary->columns) {
                int pos = -1;
                for (size_t i = 0; i < def.columns.size(); ++i)
                    if (def.columns[i].number == c.columnNumber) pos = int(i);
                keyPos.push_back(pos);
            }
            if (std::count(keyPos.begin(), keyPos.end(), -1) > 0) primary = nullptr;
        }
        std::set<RowId> seen;
        size_t failures = 0;
        auto take = [&](RowId id, const Row& row) {
            if (!seen.insert(id).second) return;
            RowRef ref;
            ref.id = id;
            if (primary && !index::rowKey(ref.key, row, keyPos, keyColumns)) ref.key.clear();
            rows.push_back(std::move(ref));
        };
        auto fail = [&](const std::string& what) {
            m_report.notCarried.push_back(where + ": " + what);
            ++failures;
        };

        bool walk = false;
        auto cursor = t.from->scan();
        if (!cursor) {
            fail("usage map unreadable (" + cursor.status().message() + "); its pages are looked for one by one");
            walk = true;
        } else {
            for (;;) {
                auto more = (*cursor)->next();
                if (!more) {
                    // The cursor has moved past the row that failed: the rest of the table still reads.
                    fail("a row is not carried over: " + more.status().message());
                    if (failures >= kFailuresToGiveUp) break;
                    continue;
                }
                if (!*more) break;
                take((*cursor)->rowId(), (*cursor)->row());
            }
            if (seen.size() + failures < def.rowCount) walk = true;
        }
        if (walk) walkPages(t, seen, take, fail);
        if (failures >= kFailuresToGiveUp) fail("given up after " + std::to_string(failures) + " unreadable rows");
        std::stable_sort(rows.begin(), rows.end(),
                         [](const RowRef& a, const RowRef& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
    }

    // Every data page of the file that names the table as its owner and that the database does not mark free.
    template <class Take, class Fail>
    void walkPages(TablePair& t, const std::set<RowId>& seen, Take& take, Fail& fail) {
        Pager& pager = m_from.pager();
        const Format& f = m_from.format();
        std::set<uint32_t> freePages;
        if (auto global = readUsageMap(pager, f, RowPointer{1, 0})) freePages.insert(global->begin(), global->end());
        const uint32_t owner = t.from->def().definitionPage;
        for (uint32_t p = 1; p < pager.pageCount(); ++p) {
            if (freePages.count(p)) continue;
            auto page = pager.page(p);
            if (!page) continue;
            ByteView v = (*page)->view();
            if (v.u8(0) != kPageData || v.u32(f.dataOwner) != owner) continue;
            auto slots = slotCount(pager, f, **page);
            if (!slots) {
                fail("data page " + std::to_string(p) + " unreadable: " + slots.status().message());
                continue;
            }
            for (uint16_t s = 0; s < *slots; ++s) {
                auto at = locateRow(pager, f, **page, s);
                if (!at || at->deleted) continue;
                RowId id{p, s};
                if (seen.count(id)) continue;
                auto row = t.from->read(id);
                if (!row) {
                    if (row.status().code() != StatusCode::NotFound)
                        fail("the row at page " + std::to_string(p) + " slot " + std::to_string(s) +
                             " is not carried over: " + row.status().message());
                    continue;
                }
                take(id, *row);
            }
        }
    }

    Status copyRows(TablePair& t) {
        std::vector<RowRef> rows;
        collectRows(t, rows);
        const std::string where = "table " + named(t.entry->name);
        size_t pending = 0;
        JET_TRY(m_to.begin());
        for (const auto& ref : rows) {
            auto row = t.from->read(ref.id);
            if (!row) {
                m_report.notCarried.push_back(where + ": the row at page " + std::to_string(ref.id.page) + " slot " +
                                              std::to_string(ref.id.slot) +
                                              " is not carried over: " + row.status().message());
                continue;
            }
            NewRow values(row->begin(), row->end());
            auto added = t.to->insert(values);
            if (!added) {
                // A refused row (a key the old file holds twice through a broken index) leaves the rest intact.
                if (added.status().code() != StatusCode::Constraint &&
                    added.status().code() != StatusCode::InvalidArgument)
                    return added.status();
                m_report.notCarried.push_back(where + ": the row at page " + std::to_string(ref.id.page) + " slot " +
                                              std::to_string(ref.id.slot) + " is refused: " + added.status().message());
                continue;
            }
            ++m_report.rows;
            if (++pending == kRowsPerCommit) {
                JET_TRY(m_to.commit());
                JET_TRY(m_to.begin());
                pending = 0;
            }
        }
        return m_to.commit();
    }

    // The old catalog rows' property lists (column properties and the table's own) replace the new rows' lists.
    Status copyProperties() {
        auto objects = m_to.table(catalog::kObjects);
        if (!objects) return objects.status();
        Table& catalogTable = **objects;
        const TableDef& def = catalogTable.def();
        const int idColumn = def.findColumn(catalog::kId);
        const int propColumn = def.findColumn(catalog::kLvProp);
        if (idColumn < 0 || propColumn < 0) return Status::corruption("catalog of the new file lacks Id or LvProp");
        std::map<int64_t, const TablePair*> byId;
        for (const auto& t : m_tables) {
            if (t.entry->lvProp.empty()) continue;
            if (!PropertyBlob::decode(m_from.info().version, t.entry->lvProp)) {
                m_report.notCarried.push_back("table " + named(t.entry->name) +
                                              ": column properties unreadable, the columns take the defaults");
                continue;
            }
            byId[int64_t(t.toPage)] = &t;
        }
        std::vector<std::pair<RowId, Row>> changes;
        auto cursor = catalogTable.scan();
        if (!cursor) return cursor.status();
        for (;;) {
            auto more = (*cursor)->next();
            if (!more) return more.status();
            if (!*more) break;
            const Row& row = (*cursor)->row();
            if (!row[size_t(idColumn)].isInt()) continue;
            auto it = byId.find(row[size_t(idColumn)].asInt());
            if (it == byId.end()) continue;
            Row changed = row;
            changed[size_t(propColumn)] = Value(it->second->entry->lvProp);
            changes.emplace_back((*cursor)->rowId(), std::move(changed));
        }
        DatabaseImpl::EngineWrite engine(m_to);
        JET_TRY(m_to.begin());
        for (const auto& [id, row] : changes) {
            Status s = catalogTable.update(id, row);
            if (!s) {
                (void)m_to.rollback();
                return s;
            }
        }
        JET_TRY(m_to.commit());
        return m_to.reloadCatalog();
    }

    // Relationship rows between tables that were carried over; the others are listed.
    Status copyRelationships() {
        auto from = m_from.table(catalog::kRelationships);
        if (!from) {
            if (from.status().code() == StatusCode::NotFound) return Status::ok();
            m_report.notCarried.push_back("relationships unreadable: " + from.status().message());
            return Status::ok();
        }
        auto to = m_to.table(catalog::kRelationships);
        if (!to) return to.status();
        const TableDef& fd = (*from)->def();
        const TableDef& td = (*to)->def();
        const int nameColumn = fd.findColumn(catalog::kRelName);
        const int tableColumn = fd.findColumn(catalog::kRelTable);
        const int referencedColumn = fd.findColumn(catalog::kRelReferencedTable);
        if (nameColumn < 0 || tableColumn < 0 || referencedColumn < 0) {
            m_report.notCarried.push_back("relationships unreadable: the relationship table lacks its fields");
            return Status::ok();
        }
        auto carried = [&](const Value& v) {
            if (!v.isText()) return false;
            return std::any_of(m_tables.begin(), m_tables.end(),
                               [&](const TablePair& t) { return sameName(t.entry->name, v.asText()); });
        };
        std::vector<NewRow> rows;
        std::set<std::string> names, dropped;
        auto cursor = (*from)->scan();
        if (!cursor) {
            m_report.notCarried.push_back("relationships unreadable: " + cursor.status().message());
            return Status::ok();
        }
        for (;;) {
            auto more = (*cursor)->next();
            if (!more) {
                m_report.notCarried.push_back("a relationship row is not carried over: " + more.status().message());
                continue;
            }
            if (!*more) break;
            const Row& row = (*cursor)->row();
            const std::string name = row[size_t(nameColumn)].isText() ? row[size_t(nameColumn)].asText() : "";
            if (!carried(row[size_t(tableColumn)]) || !carried(row[size_t(referencedColumn)])) {
                dropped.insert(name);
                continue;
            }
            NewRow out(td.columns.size());
            for (size_t c = 0; c < fd.columns.size(); ++c) {
                int at = td.findColumn(fd.columns[c].name);
                if (at >= 0) out[size_t(at)] = row[c];
            }
            rows.push_back(std::move(out));
            names.insert(name);
        }
        for (const auto& name : dropped)
            if (!names.count(name))
                m_report.leftBehind.push_back("relationship " + named(name) + " between tables not carried over");
        DatabaseImpl::EngineWrite engine(m_to);
        JET_TRY(m_to.begin());
        for (const auto& row : rows) {
            auto added = (*to)->insert(row);
            if (!added) {
                (void)m_to.rollback();
                return added.status();
            }
        }
        JET_TRY(m_to.commit());
        m_report.relationships = names.size();
        return Status::ok();
    }

    DatabaseImpl& m_from;
    DatabaseImpl& m_to;
    CompactReport& m_report;
    FilePages m_fromPages, m_toPages;
    std::vector<TablePair> m_tables;
    std::map<uint32_t, uint32_t> m_pageMap;  // old definition page -> new
};

// What the file holds besides tables and relationships, as "2 queries, 1 form", from the catalog's own Type
// field (the kinds are negative 16-bit numbers).
Result<std::string> frontEndObjects(Database& db) {
    auto objects = db.table(catalog::kObjects);
    if (!objects) return objects.status();
    const int typeColumn = (*objects)->def().findColumn(catalog::kType);
    if (typeColumn < 0) return std::string();
    std::map<int, size_t> counts;
    auto cursor = (*objects)->scan();
    if (!cursor) return cursor.status();
    for (;;) {
        auto more = (*cursor)->next();
        if (!more) return more.status();
        if (!*more) break;
        const Value& type = (*cursor)->row()[size_t(typeColumn)];
        if (type.isInt()) ++counts[int16_t(type.asInt())];
    }
    std::string out;
    for (const auto& kind : kFrontEndKinds) {
        const size_t n = counts[kind.type];
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " " + (n == 1 ? kind.one : kind.many);
    }
    return out;
}

void removeQuietly(const fs::path& p) { (void)file::Env::system().remove(p.string()); }

// The size of a file, 0 when it cannot be read.
uint64_t sizeOf(const std::string& path) {
    auto f = file::Env::system().open(path, file::OpenMode::Read);
    if (!f) return 0;
    auto size = (*f)->size();
    return size ? *size : 0;
}

// Writes the compacted copy of `in` under `temp`; the caller gives it its name.
Result<CompactReport> compactInto(const std::string& in, const fs::path& temp, const CompactOptions& options) {
    OpenOptions readOnly;
    readOnly.password = options.password;
    readOnly.readOnly = true;
    auto from = DatabaseImpl::openFile(in, readOnly);
    if (!from) return from.status();
    DatabaseImpl& source = **from;

    CompactReport report;
    report.sizeBefore = sizeOf(in);
    auto frontEnd = frontEndObjects(source);
    if (!frontEnd) return frontEnd.status();
    const std::string others = *frontEnd;
    if (!others.empty()) {
        if (!options.dataOnly)
            return Status(StatusCode::NotSupported,
                          "'" + in + "' holds " + others +
                              " besides its tables and relationships; only its data can be compacted (data only).",
                          3251);
        report.leftBehind.push_back(others);
    }
    if (source.info().encoded) report.notes.push_back("the pages of the new file are not RC4-encoded");

    CreateOptions create;
    create.version = source.info().version;
    create.password = source.header().password;
    create.sortOrder = source.info().sortOrder == 0 ? 1033 : source.info().sortOrder;
    create.sortVersion = source.info().sortVersion;
    JET_TRY(writeNewDatabase(temp.string(), create));

    Status written = [&]() -> Status {
        OpenOptions writable;
        writable.password = create.password;
        auto to = DatabaseImpl::openFile(temp.string(), writable);
        if (!to) return to.status();
        Compactor compactor(source, **to, report);
        Status s = compactor.run();
        if (!s) (void)(*to)->rollback();
        return s;
    }();
    from->reset();
    if (!written) {
        removeQuietly(temp);
        return written;
    }

    // The new file as a reader finds it must pass the integrity check.
    OpenOptions check;
    check.password = create.password;
    check.readOnly = true;
    auto reopened = DatabaseImpl::openFile(temp.string(), check);
    Result<CheckReport> checked = reopened ? (*reopened)->check() : Result<CheckReport>(reopened.status());
    if (reopened) reopened->reset();
    if (!checked || !checked->ok()) {
        removeQuietly(temp);
        if (!checked) return checked.status();
        std::string problems;
        for (const auto& p : checked->problems) problems += "\n" + p;
        return Status::corruption("the compacted copy of '" + in + "' fails its integrity check:" + problems);
    }
    report.sizeAfter = sizeOf(temp.string());
    return report;
}

fs::path temporaryBeside(const fs::path& target) {
    fs::path folder = target.parent_path();
    return folder / ("." + target.filename().string() + ".compact-" + std::to_string(::getpid()) + ".mdb");
}

bool present(const fs::path& p) { return file::Env::system().exists(p.string()); }

}  // namespace

Result<CompactReport> compactDatabase(const std::string& in, const std::string& out, const CompactOptions& options) {
    if (present(out)) return Status::invalidArgument("Database already exists.", 3204);
    const fs::path temp = temporaryBeside(out);
    auto report = compactInto(in, temp, options);
    if (!report) return report.status();
    // A hard link never replaces a file that appeared meanwhile.
    Status linked = file::Env::system().link(temp.string(), out);
    if (!linked) {
        removeQuietly(temp);
        if (linked.code() == StatusCode::InvalidArgument)
            return Status::invalidArgument("Database already exists.", 3204);
        return linked;
    }
    removeQuietly(temp);
    report->output = out;
    return report;
}

Result<CompactReport> compactInPlace(const std::string& in, const CompactOptions& options) {
    const fs::path backup = in + ".bak";
    if (present(backup)) return Status::invalidArgument("Database already exists. ('" + backup.string() + "')", 3204);
    if (!present(in)) return Status::notFound("Could not find file '" + in + "'.", 3024);
    const fs::path temp = temporaryBeside(in);
    auto report = compactInto(in, temp, options);
    if (!report) return report.status();
    // The old file keeps its name until the copy is whole: first the backup name, then the copy takes the name.
    Status linked = file::Env::system().link(in, backup.string());
    if (!linked) {
        removeQuietly(temp);
        if (linked.code() == StatusCode::InvalidArgument)
            return Status::invalidArgument("Database already exists. ('" + backup.string() + "')", 3204);
        return linked;
    }
    Status renamed = file::Env::system().rename(temp.string(), in);
    if (!renamed) {
        removeQuietly(temp);
        removeQuietly(backup);
        return renamed;
    }
    report->output = in;
    return report;
}

}  // namespace jet

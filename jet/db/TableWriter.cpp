// Row changes of a table: insert, update and delete with their long values, data pages, usage maps, row count and
// autonumber counter (docs/format.md, "Writing rows").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <unordered_set>

#include "jet/Coding.h"
#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexUpkeep.h"
#include "jet/row/RowEncoder.h"
#include "jet/space/DataPage.h"
#include "jet/space/PageAllocator.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

constexpr size_t kMaxChain = 1u << 20;  // pages of one long value: far above the engine's 1 GB limit

datapage::Layout pageLayout(const Format& f) {
    return datapage::Layout{f.pageSize, uint16_t(f.dataRowCount), uint16_t(f.dataSlots)};
}

RowLayout rowLayoutOf(const TableLayout& t, JetVersion v, uint16_t codePage) {
    RowLayout r;
    r.version = v;
    r.codePage = codePage;
    r.maxColumns = t.maxColumns;
    r.varColumns = t.varColumns;
    uint16_t highest = 0;
    for (const auto& c : t.columns) {
        RowColumn rc;
        rc.type = c.type;
        rc.number = c.number;
        rc.varIndex = c.varIndex;
        rc.fixedOffset = c.fixedOffset;
        rc.length = c.length;
        rc.fixed = c.fixed;
        rc.compressedText = c.compressedUnicode;
        r.columns.push_back(rc);
        highest = std::max<uint16_t>(highest, uint16_t(c.number + 1));
        if (!c.fixed) r.varColumns = std::max<uint16_t>(r.varColumns, uint16_t(c.varIndex + 1));
    }
    r.maxColumns = std::max(r.maxColumns, highest);
    return r;
}

// The value of a DefaultValue expression as the engine evaluates the simple forms found in table designs: numbers,
// quoted text, Yes/No/True/False, Date(), Now(), an optional leading '='. Other expressions give no value.
std::optional<Value> evaluateDefault(std::string expr) {
    auto trim = [](std::string& s) {
        size_t a = s.find_first_not_of(" \t");
        size_t b = s.find_last_not_of(" \t");
        s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    trim(expr);
    if (!expr.empty() && expr[0] == '=') {
        expr.erase(0, 1);
        trim(expr);
    }
    if (expr.empty()) return std::nullopt;
    if (expr.size() >= 2 && (expr.front() == '"' || expr.front() == '\'') && expr.back() == expr.front()) {
        std::string inner = expr.substr(1, expr.size() - 2);
        std::string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == expr.front() && i + 1 < inner.size() && inner[i + 1] == expr.front()) ++i;
        }
        return Value(out);
    }
    std::string lower;
    for (char c : expr) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "yes" || lower == "true" || lower == "on") return Value(true);
    if (lower == "no" || lower == "false" || lower == "off") return Value(false);
    if (lower == "date()") return Value(currentDateTime(false));
    if (lower == "now()") return Value(currentDateTime(true));
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(expr.c_str(), &end, 10);
    if (end && *end == '\0' && errno == 0) return Value(int64_t(n));
    double d = std::strtod(expr.c_str(), &end);
    if (end && *end == '\0') return Value(d);
    return std::nullopt;
}

Guid randomGuid() {
    static std::mt19937_64 rng{std::random_device{}()};
    Guid g{};
    uint64_t a = rng(), b = rng();
    std::memcpy(g.data(), &a, 8);
    std::memcpy(g.data() + 8, &b, 8);
    g[7] = uint8_t((g[7] & 0x0F) | 0x40);  // version 4, stored little-endian in the third group
    g[8] = uint8_t((g[8] & 0x3F) | 0x80);
    return g;
}

}  // namespace

// Long values that leave the row go to long-value pages of the table, packed while they fit.
// Long values go to long-value pages of their column: each long-value column lists the pages holding its values in
// one usage map and those of them with room in another (files whose definition lacks the maps get pages alone).
class TableLongValues : public LongValueSink {
public:
    TableLongValues(TableImpl& table, std::map<uint16_t, uint32_t>& currentPages)
        : m_table(table), m_current(currentPages) {}

    Result<uint32_t> storeLongValue(const Bytes& data, bool single, uint16_t column) override {
        DatabaseImpl& db = m_table.database();
        const Format& f = db.format();
        const RowLimits& lim = RowLimits::of(f.version);
        auto l = pageLayout(f);
        const LongValuePageMaps* maps = mapsOf(column);
        if (single) {
            auto page = pageWithRoom(column, maps, data.size());
            if (!page) return page.status();
            uint16_t slot = datapage::addRow((*page)->bytes.data(), l, data.data(), data.size(), 0);
            const uint32_t number = (*page)->number;
            JET_TRY(keepFreeMap(maps, *page));
            return packRowPointer(number, slot);
        }
        // A chain: each row starts with the pointer to the next one. Pages are taken first so that every row can
        // name its successor when written.
        const size_t chunk = lim.maxLongValueRow - 4;
        size_t pieces = (data.size() + chunk - 1) / chunk;
        std::vector<uint32_t> pages;
        pages.reserve(pieces);
        for (size_t i = 0; i < pieces; ++i) {
            auto page = newPage(maps);
            if (!page) return page.status();
            pages.push_back((*page)->number);
        }
        Bytes rowBytes;
        for (size_t i = 0; i < pieces; ++i) {
            size_t from = i * chunk, n = std::min(chunk, data.size() - from);
            rowBytes.assign(4 + n, 0);
            uint32_t next = i + 1 < pieces ? packRowPointer(pages[i + 1], 0) : 0;
            put32(rowBytes.data(), next);
            std::memcpy(rowBytes.data() + 4, data.data() + from, n);
            auto page = db.writer().modify(pages[i]);
            if (!page) return page.status();
            datapage::addRow((*page)->bytes.data(), l, rowBytes.data(), rowBytes.size(), 0);
            JET_TRY(keepFreeMap(maps, *page));
        }
        // The last page may take further small values.
        m_current[column] = pages.back();
        return packRowPointer(pages.front(), 0);
    }

private:
    const LongValuePageMaps* mapsOf(uint16_t column) const {
        for (const auto& m : m_table.layout().longValueMaps)
            if (m.column == column && !m.usedPages.isNull()) return &m;
        return nullptr;
    }

    static bool isLongValuePage(const uint8_t* b) { return b[0] == kPageData && std::memcmp(b + 4, "LVAL", 4) == 0; }

    // A new long-value page of the column, in both of its maps.
    Result<Page*> newPage(const LongValuePageMaps* maps) {
        DatabaseImpl& db = m_table.database();
        auto page = db.allocator().allocate();
        if (!page) return page;
        datapage::init((*page)->bytes.data(), pageLayout(db.format()), 0, true);
        if (maps) {
            const uint32_t number = (*page)->number;
            JET_TRY(db.allocator().mark(maps->usedPages, number, true));
            if (!maps->freePages.isNull()) JET_TRY(db.allocator().mark(maps->freePages, number, true));
            auto again = db.writer().modify(number);  // marking may have moved page pointers
            if (!again) return again;
            return *again;
        }
        return page;
    }

    // A page keeps its place in the free map while a row longer than what stays inside a row still fits.
    Status keepFreeMap(const LongValuePageMaps* maps, Page* page) {
        if (!maps || maps->freePages.isNull()) return Status::ok();
        DatabaseImpl& db = m_table.database();
        const RowLimits& lim = RowLimits::of(db.format().version);
        if (datapage::fits(page->bytes.data(), pageLayout(db.format()), kLongValueMaxInline + 1, lim.maxRowsPerPage))
            return Status::ok();
        return db.allocator().mark(maps->freePages, page->number, false);
    }

    Result<Page*> pageWithRoom(uint16_t column, const LongValuePageMaps* maps, size_t length) {
        DatabaseImpl& db = m_table.database();
        const Format& f = db.format();
        auto l = pageLayout(f);
        const RowLimits& lim = RowLimits::of(f.version);
        uint32_t& current = m_current[column];
        if (current != 0 && current < db.pager().pageCount()) {
            auto page = db.writer().modify(current);
            if (!page) return page;
            const uint8_t* b = (*page)->bytes.data();
            if (isLongValuePage(b)) {
                if (datapage::fits(b, l, length, lim.maxRowsPerPage)) return page;
                if (datapage::fitsCompacted(b, l, length, lim.maxRowsPerPage) &&
                    datapage::compact((*page)->bytes.data(), l))
                    return page;
            }
        }
        // The column's pages with room, from earlier sessions or left behind by a larger value.
        if (maps && !maps->freePages.isNull()) {
            auto candidates = readUsageMap(db.pager(), f, maps->freePages);
            if (!candidates) return candidates.status();
            for (uint32_t p : *candidates) {
                if (p == current) continue;
                auto seen = db.pager().page(p);
                if (!seen) return seen.status();
                const uint8_t* b = (*seen)->bytes.data();
                if (!isLongValuePage(b) || !datapage::fitsCompacted(b, l, length, lim.maxRowsPerPage)) continue;
                auto page = db.writer().modify(p);
                if (!page) return page;
                if (!datapage::fits((*page)->bytes.data(), l, length, lim.maxRowsPerPage) &&
                    !datapage::compact((*page)->bytes.data(), l))
                    continue;
                current = p;
                return page;
            }
        }
        auto page = newPage(maps);
        if (!page) return page;
        current = (*page)->number;
        return page;
    }

    TableImpl& m_table;
    std::map<uint16_t, uint32_t>& m_current;
};

Status TableImpl::longValueRows(const uint8_t* row, size_t length, const RowFields& fields,
                                std::vector<LongValueRow>& out) {
    DatabaseImpl& db = m_db;
    const Format& f = db.format();
    auto l = pageLayout(f);
    for (size_t i = 0; i < m_layout->columns.size(); ++i) {
        const auto& c = m_layout->columns[i];
        if (c.fixed || (c.type != ColumnType::Memo && c.type != ColumnType::LongBinary)) continue;
        if (c.varIndex >= fields.varCount) continue;
        size_t start = fields.varOffsets[c.varIndex], end = fields.varOffsets[c.varIndex + 1u];
        if (end <= start || end - start < 12 || end > length) continue;
        uint32_t word = get32(row + start);
        if (word & kLongValueInline) continue;
        uint32_t ptr = get32(row + start + 4);
        bool single = (word & kLongValueSinglePage) != 0;
        std::unordered_set<uint32_t> seen;
        while (ptr != 0 && seen.size() < kMaxChain && seen.insert(ptr).second) {
            RowPointer at = RowPointer::fromRaw(ptr);
            if (at.page == 0 || at.page >= db.pager().pageCount()) break;
            auto page = db.pager().page(at.page);
            JET_TRY(page);
            const uint8_t* b = (*page)->bytes.data();
            if (b[0] != kPageData || at.row >= datapage::rowCount(b, l)) break;
            if (datapage::slotWord(b, l, at.row) & kRowDeleted) break;
            out.push_back({at, c.number});
            auto [rs, re] = datapage::rowBounds(b, l, at.row);
            if (single || re < rs + 4 || re > f.pageSize) break;
            ptr = get32(b + rs);
        }
    }
    return Status::ok();
}

Result<std::vector<RowPointer>> TableImpl::longValueRowsOf(RowId id) {
    auto stored = locateStored(id);
    JET_TRY(stored);
    std::vector<LongValueRow> rows;
    JET_TRY(longValueRows(stored->bytes.data(), stored->bytes.size(), stored->fields, rows));
    std::vector<RowPointer> out;
    for (const auto& r : rows) out.push_back(r.at);
    return out;
}

// The rows of the long values go. A long-value page left without live rows is given back to the database (and
// leaves its column's maps); one that still holds values is offered for new ones again.
Status TableImpl::freeLongValues(const uint8_t* row, size_t length, const RowFields& fields) {
    std::vector<LongValueRow> rows;
    JET_TRY(longValueRows(row, length, fields, rows));
    auto l = pageLayout(m_db.format());
    std::map<uint32_t, uint16_t> touched;  // page -> column
    for (const auto& r : rows) {
        auto page = m_db.writer().modify(r.at.page);
        JET_TRY(page);
        uint8_t* b = (*page)->bytes.data();
        datapage::setSlotWord(b, l, r.at.row,
                              uint16_t(datapage::slotWord(b, l, r.at.row) | kRowDeleted | kRowForwarded));
        touched.emplace(r.at.page, r.column);
    }
    PageAllocator& alloc = m_db.allocator();
    for (const auto& [p, column] : touched) {
        const LongValuePageMaps* maps = nullptr;
        for (const auto& m : m_layout->longValueMaps)
            if (m.column == column && !m.usedPages.isNull()) maps = &m;
        auto page = m_db.pager().page(p);
        JET_TRY(page);
        const uint8_t* b = (*page)->bytes.data();
        if (std::memcmp(b + 4, "LVAL", 4) != 0) continue;
        if (!datapage::empty(b, l)) {
            if (maps && !maps->freePages.isNull()) JET_TRY(alloc.mark(maps->freePages, p, true));
            continue;
        }
        if (maps) {
            JET_TRY(alloc.mark(maps->usedPages, p, false));
            if (!maps->freePages.isNull()) JET_TRY(alloc.mark(maps->freePages, p, false));
        }
        JET_TRY(alloc.release(p));
        for (auto& [col, current] : m_longValuePages)
            if (current == p) current = 0;
    }
    return Status::ok();
}

Result<Row> TableImpl::completeRow(const NewRow& values, bool forInsert, const Row* oldRow) {
    const TableDef& def = m_layout->def;
    const JetVersion v = m_db.format().version;
    Row row(def.columns.size());
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        const bool given = i < values.size() && values[i].has_value();
        if (c.autoNumber && c.type == ColumnType::Long) {
            if (!forInsert) {
                row[i] = oldRow ? (*oldRow)[i] : Value();
                continue;
            }
            if (given && !values[i]->isNull()) {
                auto cv = coerceValue(c, v, *values[i]);
                JET_TRY(cv);
                row[i] = std::move(*cv);
            } else {
                JET_TRY(settleAutoNumberSeed(i));
                row[i] = Value(int64_t(m_layout->def.nextAutoNumber) + 1);
            }
            continue;
        }
        if (c.autoGuid && c.type == ColumnType::Guid && forInsert && (!given || values[i]->isNull())) {
            row[i] = Value(randomGuid());
            continue;
        }
        if (given) {
            auto cv = coerceValue(c, v, *values[i]);
            JET_TRY(cv);
            row[i] = std::move(*cv);
        } else if (forInsert && c.defaultValue) {
            if (auto d = evaluateDefault(*c.defaultValue)) {
                auto cv = coerceValue(c, v, *d);
                if (cv) row[i] = std::move(*cv);
            }
        }
        if (c.type == ColumnType::Boolean && row[i].isNull()) row[i] = Value(false);
    }
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (c.required && row[i].isNull())
            return Status::constraint("The field '" + def.name + "." + c.name +
                                          "' cannot contain a Null value because the Required property for this field "
                                          "is set to True.  Enter a value in this field.",
                                      3314);
        if (!c.allowZeroLength && (c.type == ColumnType::Text || c.type == ColumnType::Memo) && row[i].isText() &&
            row[i].asText().empty())
            return Status::constraint("Field '" + def.name + "." + c.name + "' cannot be a zero-length string.", 3315);
    }
    return row;
}

Result<int64_t> TableImpl::highestAutoNumber(size_t column) {
    const TableDef& def = m_layout->def;
    const uint16_t number = def.columns[column].number;
    int64_t highest = 0;
    auto consider = [&](const Row& row) {
        if (column < row.size() && row[column].isInt()) highest = std::max(highest, row[column].asInt());
    };
    for (const IndexDef& ix : def.indexes) {
        if (ix.columns.empty() || ix.columns[0].columnNumber != number || !ix.columns[0].ascending) continue;
        // Only the rows above the seed matter; normally there are none.
        auto above = seekRange(ix.number, {Value(int64_t(def.nextAutoNumber))}, false, {}, false);
        if (!above) {
            if (above.status().code() == StatusCode::NotSupported) continue;
            return above.status();
        }
        highest = int64_t(def.nextAutoNumber);
        for (RowId id : *above) {
            auto row = read(id);
            JET_TRY(row);
            consider(*row);
        }
        return highest;
    }
    auto cursor = scan();
    JET_TRY(cursor);
    for (;;) {
        auto more = (*cursor)->next();
        JET_TRY(more);
        if (!*more) return highest;
        consider((*cursor)->row());
    }
}

Status TableImpl::settleAutoNumberSeed(size_t column) {
    if (m_seedSettled) return Status::ok();
    auto highest = highestAutoNumber(column);
    JET_TRY(highest);
    TableDef& def = m_layout->def;
    if (*highest > int64_t(def.nextAutoNumber)) def.nextAutoNumber = uint32_t(std::min<int64_t>(*highest, INT32_MAX));
    m_seedSettled = true;
    return Status::ok();
}

Status TableImpl::refreshCounters() {
    m_insertPage = 0;
    m_seedSettled = false;
    m_longValuePages.clear();
    const Format& f = m_db.format();
    TableDef& def = m_layout->def;
    if (def.definitionPage >= m_db.pager().pageCount()) return Status::ok();  // made by the undone change
    auto page = m_db.pager().page(def.definitionPage);
    JET_TRY(page);
    def.rowCount = get32((*page)->bytes.data() + f.tdefRowCount);
    def.nextAutoNumber = get32((*page)->bytes.data() + f.tdefAutoNumber);
    return Status::ok();
}

Status TableImpl::writeCounters(int rowDelta, const Row* inserted) {
    const Format& f = m_db.format();
    TableDef& def = m_layout->def;
    def.rowCount = uint32_t(int64_t(def.rowCount) + rowDelta);
    if (inserted) {
        for (size_t i = 0; i < def.columns.size(); ++i) {
            const ColumnDef& c = def.columns[i];
            if (c.autoNumber && c.type == ColumnType::Long && (*inserted)[i].isInt() &&
                (*inserted)[i].asInt() > int64_t(def.nextAutoNumber))
                def.nextAutoNumber = uint32_t((*inserted)[i].asInt());
        }
    }
    auto page = m_db.writer().modify(def.definitionPage);
    JET_TRY(page);
    put32((*page)->bytes.data() + f.tdefRowCount, def.rowCount);
    put32((*page)->bytes.data() + f.tdefAutoNumber, def.nextAutoNumber);
    return Status::ok();
}

// A data page of the table with room for a row of `length` bytes: the page that took the last row, another page
// of the table's free-space map (room left by deleted rows is won back by compacting the page), or a new page.
Result<Page*> TableImpl::pageForRow(size_t length) {
    const Format& f = m_db.format();
    auto l = pageLayout(f);
    const uint16_t maxRows = RowLimits::of(f.version).maxRowsPerPage;
    PageAllocator& alloc = m_db.allocator();
    const bool haveFreeMap = !m_layout->freePages.isNull();
    auto ours = [&](const uint8_t* b) {
        return b[0] == kPageData && get32(b + f.dataOwner) == m_layout->def.definitionPage;
    };
    // The page when the row fits, compacted first where that is needed; null when it does not fit.
    auto take = [&](uint32_t number) -> Result<Page*> {
        auto ref = m_db.pager().page(number);
        JET_TRY(ref);
        const uint8_t* b = (*ref)->bytes.data();
        if (!ours(b)) return static_cast<Page*>(nullptr);
        const bool direct = datapage::fits(b, l, length, maxRows);
        if (!direct && !datapage::fitsCompacted(b, l, length, maxRows)) return static_cast<Page*>(nullptr);
        auto page = m_db.writer().modify(number);
        JET_TRY(page);
        if (!direct && !datapage::compact((*page)->bytes.data(), l)) return static_cast<Page*>(nullptr);
        return *page;
    };
    // First insert since the table was loaded: the pages the free-space map offers come first, lowest first, so that
    // a table emptied and filled again takes its pages back in order (rows then arrive in page order, and the
    // entries of an index whose keys repeat are appended at its end, filling its pages); then the last page of the
    // table; then a new page.
    uint32_t lastPage = 0;
    if (m_insertPage == 0) {
        auto pages = dataPages();
        JET_TRY(pages);
        if (!pages->empty()) lastPage = pages->back();
        if (!haveFreeMap) m_insertPage = lastPage;
    }
    if (m_insertPage != 0 && m_insertPage < m_db.pager().pageCount()) {
        auto page = take(m_insertPage);
        JET_TRY(page);
        if (*page) return *page;
        // Full: no longer offered for new rows.
        if (haveFreeMap) JET_TRY(alloc.mark(m_layout->freePages, m_insertPage, false));
    }
    if (haveFreeMap) {
        auto candidates = readUsageMap(m_db.pager(), f, m_layout->freePages);
        JET_TRY(candidates);
        for (uint32_t number : *candidates) {
            if (number == m_insertPage) continue;
            auto page = take(number);
            JET_TRY(page);
            if (*page) {
                m_insertPage = number;
                return *page;
            }
            JET_TRY(alloc.mark(m_layout->freePages, number, false));
        }
    }
    if (lastPage != 0 && lastPage != m_insertPage && lastPage < m_db.pager().pageCount()) {
        auto page = take(lastPage);
        JET_TRY(page);
        if (*page) {
            m_insertPage = lastPage;
            return *page;
        }
    }
    auto page = alloc.allocate();
    JET_TRY(page);
    datapage::init((*page)->bytes.data(), l, m_layout->def.definitionPage, false);
    m_insertPage = (*page)->number;
    JET_TRY(alloc.mark(m_layout->ownedPages, m_insertPage, true));
    if (haveFreeMap) JET_TRY(alloc.mark(m_layout->freePages, m_insertPage, true));
    return page;
}

// A page that lost rows is offered for new ones again.
Status TableImpl::offerPage(uint32_t page) {
    if (m_layout->freePages.isNull()) return Status::ok();
    return m_db.allocator().mark(m_layout->freePages, page, true);
}

Status TableImpl::permitted(const char* refusal, int number) const {
    if (!m_layout->def.system || m_db.engineWriting()) return Status::ok();
    return Status(StatusCode::Constraint,
                  std::string("Record(s) cannot be ") + refusal + " permission on '" + m_layout->def.name + "'.",
                  number);
}

Result<RowId> TableImpl::insert(const NewRow& values) {
    JET_TRY(permitted("added; no insert data", 3107));
    JET_TRY(m_db.beginChange());
    auto row = completeRow(values, true, nullptr);
    JET_TRY(row);
    JET_TRY(m_db.checkRelations(*this, nullptr, &*row));
    JET_TRY(indexCheck(*this, nullptr, RowId{}, &*row));
    TableLongValues lv(*this, m_longValuePages);
    auto bytes = encodeRow(rowLayoutOf(*m_layout, m_db.format().version, m_db.textCodePage()), *row, lv);
    // A refused row (too large) is refused before anything is written; other failures may leave long values.
    if (!bytes)
        return bytes.status().code() == StatusCode::Constraint ? bytes.status() : m_db.failChange(bytes.status());
    auto page = pageForRow(bytes->size());
    if (!page) return m_db.failChange(page.status());
    uint16_t slot = datapage::addRow((*page)->bytes.data(), pageLayout(m_db.format()), bytes->data(), bytes->size(), 0);
    RowId id{(*page)->number, slot};
    Status s = writeCounters(+1, &*row);
    if (s) s = indexApply(*this, nullptr, RowId{}, &*row, id);
    if (!s) return m_db.failChange(s);
    JET_TRY(m_db.endChange());
    return id;
}

// The row at `id` as stored: its header slot and the place holding its bytes.
Result<TableImpl::StoredRow> TableImpl::locateStored(RowId id) {
    Pager& pager = m_db.pager();
    const Format& f = m_db.format();
    if (id.page == 0 || id.page >= pager.pageCount()) return Status::notFound("No current record.", 3021);
    auto pg = pager.page(id.page);
    JET_TRY(pg);
    PageRef page = *pg;
    const uint8_t* b = page->bytes.data();
    if (b[0] != kPageData || get32(b + f.dataOwner) != m_layout->def.definitionPage)
        return Status::notFound("No current record.", 3021);
    auto n = slotCount(pager, f, *page);
    JET_TRY(n);
    if (id.slot >= *n) return Status::notFound("No current record.", 3021);
    auto loc = locateRow(pager, f, *page, id.slot);
    JET_TRY(loc);
    if (loc->deleted) return Status::notFound("No current record.", 3021);
    StoredRow s;
    s.header = *loc;
    RowDecoder dec = decoder();
    PageRef holder = page;
    auto at = dec.resolve(*loc, holder);
    JET_TRY(at);
    s.data = *at;
    JET_TRY(dec.decode(*holder, *at, s.values));
    ByteView rowView = holder->view().sub(at->start, at->end - at->start);
    s.bytes.assign(rowView.data(), rowView.data() + rowView.size());
    JET_TRY(parseRowFields(pager, f, m_layout->varColumns > 0, rowView, holder->number, at->start, s.fields));
    return s;
}

Status TableImpl::update(RowId id, const Row& values) {
    JET_TRY(permitted("edited; no update data", 3108));
    JET_TRY(m_db.beginChange());
    auto stored = locateStored(id);
    JET_TRY(stored);
    NewRow given(values.begin(), values.end());
    auto row = completeRow(given, false, &stored->values);
    JET_TRY(row);
    JET_TRY(m_db.checkRelations(*this, &stored->values, &*row));
    JET_TRY(indexCheck(*this, &stored->values, id, &*row));
    const Format& f = m_db.format();
    auto l = pageLayout(f);
    TableLongValues lv(*this, m_longValuePages);
    const size_t oldSize = size_t(stored->data.end - stored->data.start);
    auto bytes = encodeRow(rowLayoutOf(*m_layout, f.version, m_db.textCodePage()), *row, lv);
    if (!bytes)
        return bytes.status().code() == StatusCode::Constraint ? bytes.status() : m_db.failChange(bytes.status());
    // A row stored exactly as it was (no long value written anew) leaves its page, its long values and its index
    // entries as they are.
    if (bytes->size() == oldSize && std::memcmp(bytes->data(), stored->bytes.data(), oldSize) == 0)
        return m_db.endChange();
    // The old long values go once the new ones are written.
    Status s = freeLongValues(stored->bytes.data(), stored->bytes.size(), stored->fields);
    if (!s) return m_db.failChange(s);
    if (bytes->size() == oldSize) {
        auto page = m_db.writer().modify(stored->data.page);
        if (!page) return m_db.failChange(page.status());
        std::memcpy((*page)->bytes.data() + stored->data.start, bytes->data(), bytes->size());
    } else if (bytes->size() < oldSize) {
        // Shrunk: rewritten in its slot with the page compacted, so the bytes it no longer needs serve new rows.
        auto page = m_db.writer().modify(stored->data.page);
        if (!page) return m_db.failChange(page.status());
        if (!datapage::compact((*page)->bytes.data(), l, int(stored->data.slot), bytes->data(), bytes->size()))
            return m_db.failChange(m_db.pager().corruption(stored->data.page, 0, "row does not fit its own page"));
        s = offerPage(stored->data.page);
        if (!s) return m_db.failChange(s);
    } else if (stored->data.page == id.page && stored->data.slot == id.slot && growInPlace(id, stored->data, *bytes)) {
        // Grown, but its page had room once compacted: it kept its slot.
    } else {
        // Grown: the bytes move to a new slot (flagged deleted so scans skip it) and the row's own slot becomes a
        // pointer to it.
        auto page = pageForRow(bytes->size());
        if (!page) return m_db.failChange(page.status());
        uint16_t slot = datapage::addRow((*page)->bytes.data(), l, bytes->data(), bytes->size(), kRowDeleted);
        uint32_t target = packRowPointer((*page)->number, slot);
        auto head = m_db.writer().modify(id.page);
        if (!head) return m_db.failChange(head.status());
        uint8_t* hb = (*head)->bytes.data();
        // Bounds read again: finding room for the bytes may have compacted this page.
        auto [hs, he] = datapage::rowBounds(hb, l, id.slot);
        std::memset(hb + hs, 0, size_t(he - hs));
        put32(hb + hs, target);
        datapage::setSlotWord(hb, l, id.slot, uint16_t(datapage::slotWord(hb, l, id.slot) | kRowForwarded));
        s = retireMovedBytes(*stored);
        if (s && stored->data.page != (*page)->number) s = offerPage(stored->data.page);
        if (!s) return m_db.failChange(s);
    }
    s = indexApply(*this, &stored->values, id, &*row, id);
    if (!s) return m_db.failChange(s);
    return m_db.endChange();
}

// Rewrites a row that grew in its own slot when its page has room for it once compacted. A failure to read the
// page counts as no room: the caller then moves the row.
bool TableImpl::growInPlace(RowId id, const RowLocation& at, const Bytes& bytes) {
    const Format& f = m_db.format();
    auto l = pageLayout(f);
    auto ref = m_db.pager().page(id.page);
    if (!ref) return false;
    const uint8_t* b = (*ref)->bytes.data();
    const size_t oldSize = size_t(at.end - at.start);
    if (datapage::reclaimable(b, l) + oldSize < bytes.size()) return false;
    auto page = m_db.writer().modify(id.page);
    if (!page) return false;
    return datapage::compact((*page)->bytes.data(), l, int(id.slot), bytes.data(), bytes.size());
}

// A forwarded row's bytes live in a slot of their own, flagged deleted only so that scans skip it. When the row
// moves again or goes, that slot is marked as every deleted row is, so no reader that ignores forwarding
// (and reads such slots as rows) sees a stale copy.
Status TableImpl::retireMovedBytes(const StoredRow& stored) {
    if (stored.data.page == stored.header.page && stored.data.slot == stored.header.slot) return Status::ok();
    auto page = m_db.writer().modify(stored.data.page);
    JET_TRY(page);
    auto l = pageLayout(m_db.format());
    uint8_t* b = (*page)->bytes.data();
    datapage::setSlotWord(b, l, stored.data.slot,
                          uint16_t(datapage::slotWord(b, l, stored.data.slot) | kRowDeleted | kRowForwarded));
    return Status::ok();
}

Status TableImpl::remove(RowId id) {
    JET_TRY(permitted("deleted; no delete data", 3109));
    JET_TRY(m_db.beginChange());
    auto stored = locateStored(id);
    JET_TRY(stored);
    JET_TRY(m_db.checkRelations(*this, &stored->values, nullptr));
    JET_TRY(indexCheck(*this, &stored->values, id, nullptr));
    auto l = pageLayout(m_db.format());
    auto head = m_db.writer().modify(id.page);
    if (!head) return m_db.failChange(head.status());
    uint8_t* hb = (*head)->bytes.data();
    datapage::setSlotWord(hb, l, id.slot, uint16_t(datapage::slotWord(hb, l, id.slot) | kRowDeleted | kRowForwarded));
    Status s = retireMovedBytes(*stored);
    if (s) s = freeLongValues(stored->bytes.data(), stored->bytes.size(), stored->fields);
    if (s) s = offerPage(id.page);
    if (s && stored->data.page != id.page) s = offerPage(stored->data.page);
    if (s) s = writeCounters(-1, nullptr);
    if (s) s = indexApply(*this, &stored->values, id, nullptr, RowId{});
    if (!s) return m_db.failChange(s);
    return m_db.endChange();
}

}  // namespace jet

// The integrity check: every table's usage maps, data pages, rows, long values and row count, pages claimed twice,
// and (through indexVerify) every index against its table's rows, and every index's usage map against its tree.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include "jet/Coding.h"
#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexMetadata.h"
#include "jet/index/IndexUpkeep.h"
#include "jet/schema/CatalogNames.h"
#include "jet/space/DataPage.h"
#include "jet/space/UsageMap.h"

namespace jet {

bool DatabaseImpl::definitionPresent(const CatalogEntry& e, const std::set<uint32_t>& freePages) {
    const uint32_t page = e.definitionPage();
    if (page == 0 || page >= m_pager->pageCount() || freePages.count(page)) return false;
    auto pg = m_pager->page(page);
    return pg.isOk() && (*pg)->bytes[0] == kPageTableDef;
}

// The catalog against the file: every parent a row names exists, every table row has its definition, and every
// table definition in use has its row.
void DatabaseImpl::verifyCatalog(const std::set<uint32_t>& freePages, std::vector<std::string>& problems) {
    std::set<int32_t> ids;
    for (const auto& e : m_catalog) ids.insert(e.id);
    std::set<uint32_t> named;  // definition pages of catalogued tables, continuations included
    for (const auto& e : m_catalog) {
        const std::string row = "catalog row '" + e.name + "' (Id " + std::to_string(e.id) + ")";
        if (e.parentId != catalog::kRootId && !ids.count(e.parentId))
            problems.push_back(row + ": its parent Id " + std::to_string(e.parentId) + " names no catalog row");
        if (!e.isTable()) continue;
        const uint32_t page = e.definitionPage();
        if (!definitionPresent(e, freePages)) {
            problems.push_back(row + ": page " + std::to_string(page) + " holds no table definition" +
                               (page >= m_pager->pageCount() ? " (it lies outside the file)"
                                : freePages.count(page)      ? " (it is marked free)"
                                                             : ""));
            continue;
        }
        named.insert(page);
        if (auto t = tableAt(page, &e); t)
            named.insert((*t)->layout().definitionPages.begin(), (*t)->layout().definitionPages.end());
    }
    // A table definition no row names whose data pages are in use: rows no table reaches.
    const Format& f = format();
    std::map<uint32_t, size_t> unnamed;  // definition page -> data pages naming it
    std::vector<uint32_t> dataOwners(m_pager->pageCount(), 0);
    for (uint32_t p = 1; p < m_pager->pageCount(); ++p) {
        if (freePages.count(p)) continue;
        auto pg = m_pager->page(p);
        if (!pg) continue;  // unreadable pages are reported where they are used
        const uint8_t* b = (*pg)->bytes.data();
        if (b[0] == kPageTableDef && !named.count(p)) unnamed.emplace(p, 0);
        if (b[0] == kPageData) dataOwners[p] = get32(b + f.dataOwner);
    }
    if (unnamed.empty()) return;
    // Continuation pages of an unnamed definition are not definitions of their own.
    for (auto& [p, count] : unnamed) {
        auto pg = m_pager->page(p);
        uint32_t next = pg ? get32((*pg)->bytes.data() + 4) : 0;
        for (int guard = 0; next != 0 && guard < 64; ++guard) {
            auto it = unnamed.find(next);
            if (it == unnamed.end()) break;
            it->second = SIZE_MAX;
            auto np = m_pager->page(next);
            next = np ? get32((*np)->bytes.data() + 4) : 0;
        }
    }
    for (uint32_t owner : dataOwners)
        if (auto it = unnamed.find(owner); owner != 0 && it != unnamed.end() && it->second != SIZE_MAX) ++it->second;
    for (const auto& [p, count] : unnamed) {
        // The engine leaves definitions of tables it dropped that hold no pages any more: nothing is lost there.
        if (count == SIZE_MAX || count == 0) continue;
        problems.push_back("page " + std::to_string(p) + " holds a table definition in use (" + std::to_string(count) +
                           " data page(s) name it) that no catalog row names");
    }
}

Result<CheckReport> DatabaseImpl::check() {
    CheckReport report;
    auto& problems = report.problems;
    const Format& f = format();
    const datapage::Layout l{f.pageSize, uint16_t(f.dataRowCount), uint16_t(f.dataSlots)};
    std::map<uint32_t, std::string> owner;       // data page -> table
    std::map<uint32_t, std::string> indexPages;  // index page -> index

    // The database's global map: a page it marks is free for reuse, so no table or index may hold it.
    std::set<uint32_t> freePages;
    if (auto global = readUsageMap(*m_pager, f, RowPointer{1, 0}); global)
        freePages.insert(global->begin(), global->end());
    else
        problems.push_back("global usage map unreadable: " + global.status().message());

    std::vector<CatalogEntry> tables;
    for (const auto& e : m_catalog)
        if (e.isTable()) tables.push_back(e);
    verifyCatalog(freePages, problems);
    for (const auto& e : tables) {
        const std::string where = "table '" + e.name + "'";
        if (!definitionPresent(e, freePages)) continue;  // reported by verifyCatalog
        auto t = tableAt(e.definitionPage(), &e);
        if (!t) {
            problems.push_back(where + ": definition unreadable: " + t.status().message());
            continue;
        }
        TableImpl& table = **t;
        const TableLayout& layout = table.layout();
        auto owned = readUsageMap(*m_pager, f, layout.ownedPages);
        if (!owned) {
            problems.push_back(where + ": usage map unreadable: " + owned.status().message());
            continue;
        }
        // The free-space map offers pages for new rows: each must be a page of the table.
        if (!layout.freePages.isNull()) {
            auto offered = readUsageMap(*m_pager, f, layout.freePages);
            if (!offered) {
                problems.push_back(where + ": free-space map unreadable: " + offered.status().message());
            } else {
                std::set<uint32_t> ownedSet(owned->begin(), owned->end());
                for (uint32_t p : *offered)
                    if (!ownedSet.count(p))
                        problems.push_back(where + ": page " + std::to_string(p) +
                                           " is offered for new rows but is not one of the table's pages");
            }
        }
        for (uint32_t p : *owned) {
            auto pg = m_pager->page(p);
            if (!pg) {
                problems.push_back(where + ": page " + std::to_string(p) + " unreadable: " + pg.status().message());
                continue;
            }
            const uint8_t* b = (*pg)->bytes.data();
            if (b[0] != kPageData || get32(b + f.dataOwner) != layout.def.definitionPage) continue;
            if (freePages.count(p))
                problems.push_back(where + ": data page " + std::to_string(p) + " is marked free in the database");
            auto [it, fresh] = owner.emplace(p, e.name);
            if (!fresh)
                problems.push_back(where + ": data page " + std::to_string(p) + " also belongs to table '" +
                                   it->second + "'");
            uint16_t count = datapage::rowCount(b, l);
            size_t slotsEnd = f.dataSlots + 2u * count;
            if (slotsEnd > f.pageSize) {
                problems.push_back(where + ": data page " + std::to_string(p) + " has " + std::to_string(count) +
                                   " slots, more than fit");
                continue;
            }
            uint16_t previous = uint16_t(f.pageSize);
            bool sane = true;
            for (uint16_t s = 0; s < count; ++s) {
                uint16_t start = datapage::slotWord(b, l, s) & datapage::kOffsetMask;
                if (start < slotsEnd || start > previous) {
                    problems.push_back(where + ": data page " + std::to_string(p) + " slot " + std::to_string(s) +
                                       " lies outside the page's row area");
                    sane = false;
                    break;
                }
                previous = start;
            }
            if (!sane) continue;
            size_t expectedFree = f.pageSize - f.dataSlots - (f.pageSize - previous) - 2u * count;
            if (datapage::freeSpace(b) != expectedFree)
                problems.push_back(where + ": data page " + std::to_string(p) + " records " +
                                   std::to_string(datapage::freeSpace(b)) + " free bytes, its rows leave " +
                                   std::to_string(expectedFree));
        }
        // Rows: every live row decodes (long values included) and their number matches the table's count.
        auto cursor = table.scan();
        if (!cursor) {
            problems.push_back(where + ": cannot scan: " + cursor.status().message());
            continue;
        }
        uint32_t rows = 0;
        std::vector<size_t> autoNumbers;
        for (size_t c = 0; c < layout.def.columns.size(); ++c)
            if (layout.def.columns[c].autoNumber && layout.def.columns[c].type == ColumnType::Long)
                autoNumbers.push_back(c);
        std::vector<int64_t> highest(autoNumbers.size(), 0);
        for (;;) {
            auto more = (*cursor)->next();
            if (!more) {
                problems.push_back(where + ": row after " + std::to_string(rows) +
                                   " unreadable: " + more.status().message());
                break;
            }
            if (!*more) break;
            ++rows;
            const Row& row = (*cursor)->row();
            for (size_t k = 0; k < autoNumbers.size(); ++k)
                if (row[autoNumbers[k]].isInt()) highest[k] = std::max(highest[k], row[autoNumbers[k]].asInt());
            auto lvRows = table.longValueRowsOf((*cursor)->rowId());
            if (!lvRows) continue;  // the row decoded: a failure here has been reported by the scan
            for (RowPointer at : *lvRows) {
                if (freePages.count(at.page))
                    problems.push_back(where + ": long-value page " + std::to_string(at.page) +
                                       " is in use but the global usage map marks it free");
                auto [it, fresh] = owner.emplace(at.page, e.name + " (long values)");
                if (!fresh && it->second != e.name + " (long values)")
                    problems.push_back(where + ": long-value page " + std::to_string(at.page) + " also belongs to " +
                                       it->second);
            }
        }
        // A seed below the highest number would hand out numbers already taken; the writer moves it on before it
        // generates one.
        for (size_t k = 0; k < autoNumbers.size(); ++k)
            if (highest[k] > int64_t(layout.def.nextAutoNumber))
                report.warnings.push_back(where + ": autonumber seed " + std::to_string(layout.def.nextAutoNumber) +
                                          " lies below the highest " + layout.def.columns[autoNumbers[k]].name + " (" +
                                          std::to_string(highest[k]) + "); the next insert moves it on");
        // The engine keeps no exact row count for its own system tables.
        if (!e.isSystem() && rows != layout.def.rowCount)
            problems.push_back(where + ": " + std::to_string(rows) + " rows found, the table records " +
                               std::to_string(layout.def.rowCount));
        Status lv = table.verifyLongValueMaps(where, problems);
        if (!lv) problems.push_back(where + ": long values unreadable: " + lv.message());
        Status s = indexVerify(table, problems);
        if (s) s = checkIndexPageMaps(*this, table, freePages, indexPages, problems);
        if (!s) problems.push_back(where + ": indexes unreadable: " + s.message());
    }
    return report;
}

}  // namespace jet

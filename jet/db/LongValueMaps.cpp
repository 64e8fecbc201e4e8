// The integrity check of the page maps long-value columns keep (docs/format.md, "Long values").
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "jet/Coding.h"
#include "jet/db/DatabaseImpl.h"
#include "jet/space/DataPage.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

// Caps how many pages of one value's chain are followed, so a chain that keeps finding new pages
// still ends.
constexpr size_t kMaxChainPages = 1u << 20;  // far above the engine's 1 GB limit

}  // namespace

// Adds one line to `problems` for each fault found, each starting with `where`. It returns a
// failing status only when a page, the row scan or a stored row cannot be read; an unreadable map
// is reported as a problem and the check goes on. The first pass reads each column's maps, and the
// second follows every stored long value to the pages it lies on.
Status TableImpl::verifyLongValueMaps(const std::string& where, std::vector<std::string>& problems) {
    if (m_layout->longValueMaps.empty()) return Status::ok();
    const Format& f = m_db.format();
    Pager& pager = m_db.pager();
    const datapage::Layout l{f.pageSize, uint16_t(f.dataRowCount), uint16_t(f.dataSlots)};
    // Falls back to the bare number when no column of the definition carries it.
    auto nameOf = [&](uint16_t number) {
        for (const auto& c : m_layout->def.columns)
            if (c.number == number) return "column '" + c.name + "'";
        return "column " + std::to_string(number);
    };

    std::map<uint16_t, std::set<uint32_t>> used;  // column -> pages its map lists
    // Maps a page to the first column whose map listed it, so that a page claimed by two columns
    // is caught.
    std::map<uint32_t, uint16_t> columnOf;
    for (const auto& m : m_layout->longValueMaps) {
        // A column without a used-page map gets no entry in `used`, so its values are not checked
        // in the second pass either.
        if (m.usedPages.isNull()) continue;
        const std::string column = nameOf(m.column);
        auto pages = readUsageMap(pager, f, m.usedPages);
        if (!pages) {
            problems.push_back(where + ": " + column + ": long-value map unreadable: " + pages.status().message());
            continue;
        }
        std::set<uint32_t>& mine = used[m.column];
        for (uint32_t p : *pages) {
            auto page = pager.page(p);
            JET_TRY(page);
            const uint8_t* b = (*page)->bytes.data();
            // A long-value page has the data type in byte 0 and the LVAL tag in bytes 4 to 7. A
            // listed page failing that is reported but still counted as the column's, so values on
            // it are not reported again.
            if (b[0] != kPageData || std::memcmp(b + 4, "LVAL", 4) != 0)
                problems.push_back(where + ": " + column + ": long-value map lists page " + std::to_string(p) +
                                   ", which is no long-value page");
            // emplace keeps the first column; a page listed twice by the same column's map passes.
            auto [it, fresh] = columnOf.emplace(p, m.column);
            if (!fresh && it->second != m.column)
                problems.push_back(where + ": page " + std::to_string(p) + " is in the long-value maps of " +
                                   nameOf(it->second) + " and " + column);
            mine.insert(p);
        }
        // The free map is checked only once the used map has been read, since each free page must
        // also be in the used set.
        if (m.freePages.isNull()) continue;
        auto free = readUsageMap(pager, f, m.freePages);
        if (!free) {
            problems.push_back(where + ": " + column + ": long-value free map unreadable: " + free.status().message());
            continue;
        }
        for (uint32_t p : *free)
            if (!mine.count(p))
                problems.push_back(where + ": " + column + ": long-value free map lists page " + std::to_string(p) +
                                   ", which the column's map does not");
    }

    // Every page a stored value lies on.
    auto cursor = scan();
    if (!cursor) return cursor.status();
    std::set<std::pair<uint16_t, uint32_t>> reported;
    for (;;) {
        auto more = (*cursor)->next();
        if (!more) return more.status();
        if (!*more) break;
        auto stored = locateStored((*cursor)->rowId());
        if (!stored) return stored.status();
        const Bytes& row = stored->bytes;
        const RowFields& fields = stored->fields;
        for (const auto& c : m_layout->columns) {
            if (c.fixed || (c.type != ColumnType::Memo && c.type != ColumnType::LongBinary)) continue;
            auto maps = used.find(c.number);
            // Values of a column whose map is absent or unreadable are not checked.
            if (maps == used.end() || c.varIndex >= fields.varCount) continue;
            const size_t start = fields.varOffsets[c.varIndex], end = fields.varOffsets[c.varIndex + 1u];
            // A field that is empty, shorter than 12 bytes or running past the row is skipped
            // here.
            if (end <= start || end - start < 12 || end > row.size()) continue;
            const uint32_t word = get32(row.data() + start);
            if (word & kLongValueInline) continue;
            // A single-page value is one row, so only its first page is checked and no chain is
            // followed.
            const bool single = (word & kLongValueSinglePage) != 0;
            uint32_t ptr = get32(row.data() + start + 4);
            std::unordered_set<uint32_t> seen;
            // Ends at a zero pointer, at a pointer already visited (a loop in the chain) or at the
            // page cap.
            while (ptr != 0 && seen.size() < kMaxChainPages && seen.insert(ptr).second) {
                const RowPointer at = RowPointer::fromRaw(ptr);
                if (at.page == 0 || at.page >= pager.pageCount()) break;  // the row scan reports broken values
                // The pair of column and page makes each unlisted page reported once per column,
                // however many values lie on it.
                if (!maps->second.count(at.page) && reported.insert({c.number, at.page}).second)
                    problems.push_back(where + ": " + nameOf(c.number) + ": a value lies on page " +
                                       std::to_string(at.page) + ", which its long-value map does not list");
                if (single) break;
                auto page = pager.page(at.page);
                JET_TRY(page);
                const uint8_t* b = (*page)->bytes.data();
                if (b[0] != kPageData || at.row >= datapage::rowCount(b, l)) break;
                auto [rs, re] = datapage::rowBounds(b, l, at.row);
                // Each row of a chain starts with the 4-byte pointer to the next row; a row too
                // short to hold one ends the walk.
                if (re - rs < 4) break;
                ptr = get32(b + rs);
            }
        }
    }
    return Status::ok();
}

}  // namespace jet

/*
 * Keeps the bookkeeping a table definition holds for each physical index besides its entries.
 * TableIndexIo marks and clears pages in an index's usage map through the allocator, and moves the
 * distinct-key count stored on the table's first definition page up or down by one. storedKeyCount
 * reads that count back. checkIndexPageMaps walks each physical index's tree from its root and
 * compares the pages it reaches with the index's usage map, with the database's free pages and
 * with the pages that indexes checked earlier have already claimed.
 */
#include "jet/index/IndexMetadata.h"

#include <cstring>
#include <set>

#include "jet/db/DatabaseImpl.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexUpkeep.h"
#include "jet/space/UsageMap.h"

namespace jet {

namespace {

// Offset of the distinct-key count of a physical index inside the first definition page, or 0 when the page
// cannot hold it.
uint32_t keyCountOffset(const Format& f, int realIndex) {
    // A negative number means no index. 0 also serves as "no place", since a real offset is always
    // at least 4.
    if (realIndex < 0) return 0;
    // The count sits 4 bytes into the index's block. With a 40-byte header and 12-byte blocks,
    // index 2 gives 40 + 24 + 4 = 68, which is accepted only when 72 <= pageSize.
    uint32_t at = f.tdefHeaderSize + uint32_t(realIndex) * f.realIndexCountSize + 4;
    return at + 4 <= f.pageSize ? at : 0;
}

// Names at most ten pages. Twelve pages give the first ten numbers followed by " ... (12 pages)".
std::string pageList(const std::vector<uint32_t>& pages) {
    std::string out;
    for (size_t i = 0; i < pages.size() && i < 10; ++i) out += (i ? " " : "") + std::to_string(pages[i]);
    if (pages.size() > 10) out += " ... (" + std::to_string(pages.size()) + " pages)";
    return out;
}

}  // namespace

// Succeeds without marking when there is no table, when the index number is out of range or when
// the index has no usage map. Otherwise the allocator sets or clears the page's bit.
Status TableIndexIo::notePageOwner(int realIndex, uint32_t page, bool owned) {
    if (!m_table) return Status::ok();
    const auto& real = m_table->layout().realIndexes;
    if (realIndex < 0 || size_t(realIndex) >= real.size() || real[size_t(realIndex)].usageMap.isNull())
        return Status::ok();
    return m_db.allocator().mark(real[size_t(realIndex)].usageMap, page, owned);
}

Status TableIndexIo::noteNewKey(int realIndex) { return addToKeyCount(realIndex, +1); }

Status TableIndexIo::noteKeyGone(int realIndex) { return addToKeyCount(realIndex, -1); }

// The stored count saturates at both ends: a count already wrong in a file (too low) never wraps around.
Status TableIndexIo::addToKeyCount(int realIndex, int delta) {
    if (!m_table) return Status::ok();
    uint32_t at = keyCountOffset(m_db.format(), realIndex);
    // A count that cannot fit on the page, or an index beyond the table's list, is skipped rather
    // than reported.
    if (at == 0 || size_t(realIndex) >= m_table->layout().realIndexes.size()) return Status::ok();
    auto page = m_db.writer().modify(m_table->def().definitionPage);
    JET_TRY(page);
    uint8_t* p = (*page)->bytes.data() + at;
    uint32_t count;
    std::memcpy(&count, p, 4);
    // For example, a count of 0 with delta -1 stays 0, and UINT32_MAX with delta +1 stays
    // UINT32_MAX.
    if (delta > 0 && count != UINT32_MAX) ++count;
    if (delta < 0 && count != 0) --count;
    std::memcpy(p, &count, 4);
    return Status::ok();
}

// Checks only that the offset fits the page, not that the table has this index.
Result<uint32_t> storedKeyCount(DatabaseImpl& db, uint32_t definitionPage, int realIndex) {
    uint32_t at = keyCountOffset(db.format(), realIndex);
    if (at == 0) return Status::invalidArgument("no such index");
    auto page = db.pager().page(definitionPage);
    JET_TRY(page);
    uint32_t count;
    std::memcpy(&count, (*page)->bytes.data() + at, 4);
    return count;
}

Status checkIndexPageMaps(DatabaseImpl& db, TableImpl& table, const std::set<uint32_t>& freePages,
                          std::map<uint32_t, std::string>& claimed, std::vector<std::string>& problems) {
    const TableLayout& layout = table.layout();
    const auto pageLayout = index::PageLayout::of(db.info().version, db.format().pageSize);
    for (const RealIndexLayout& real : layout.realIndexes) {
        // Falls back to the real number when no logical index uses this physical one. The first
        // matching logical index gives the name.
        std::string name = "index " + std::to_string(real.number);
        for (const IndexDef& d : layout.def.indexes)
            if (d.realIndex == real.number) {
                name = "index " + d.name;
                break;
            }
        const std::string where = "table '" + layout.def.name + "', " + name + ": ";
        // An index without a root page has no tree to compare, so it is skipped.
        if (real.rootPage == 0) continue;
        auto mapped = readUsageMap(db.pager(), db.format(), real.usageMap);
        if (!mapped) {
            problems.push_back(where + "usage map unreadable: " + mapped.status().message());
            continue;
        }
        // The pages of the tree, from the root down.
        std::set<uint32_t> tree;
        std::vector<uint32_t> todo{real.rootPage};
        bool sound = true;
        // Depth-first walk with an explicit stack. Any bad page stops the walk for this index.
        while (!todo.empty() && sound) {
            uint32_t number = todo.back();
            todo.pop_back();
            // A page reached twice, through a loop or a shared child, is visited once.
            if (!tree.insert(number).second) continue;
            if (number == 0 || number >= db.pager().pageCount()) {
                sound = false;
                break;
            }
            auto page = db.pager().page(number);
            if (!page) {
                sound = false;
                break;
            }
            auto content = index::decodePage((*page)->bytes.data(), pageLayout, number);
            if (!content) {
                sound = false;
                break;
            }
            // Only node pages lead further: each entry's child and the tail page.
            if (content->leaf) continue;
            for (const index::Entry& e : content->entries) todo.push_back(e.child);
            if (content->tail) todo.push_back(content->tail);
        }
        // An unsound tree is reported by the entry check.
        if (!sound) continue;
        std::vector<uint32_t> unmarked, foreign;
        std::set<uint32_t> marked(mapped->begin(), mapped->end());
        for (uint32_t p : tree)
            if (!marked.count(p)) unmarked.push_back(p);
        for (uint32_t p : marked)
            if (!tree.count(p)) foreign.push_back(p);
        if (!unmarked.empty())
            problems.push_back(where + "pages of the index missing from its usage map: " + pageList(unmarked));
        if (!foreign.empty())
            problems.push_back(where + "usage map marks pages outside the index: " + pageList(foreign));
        std::vector<uint32_t> free;
        for (uint32_t p : tree)
            if (freePages.count(p)) free.push_back(p);
        if (!free.empty())
            problems.push_back(where + "pages of the index marked free in the database: " + pageList(free));
        for (uint32_t p : tree) {
            // The label is `where` without its trailing ": ". The first index to claim a page
            // keeps it, and each later claimant is reported.
            auto [it, fresh] = claimed.emplace(p, where.substr(0, where.size() - 2));
            if (!fresh) problems.push_back(where + "page " + std::to_string(p) + " also belongs to " + it->second);
        }
    }
    // Always succeeds. Findings go only into `problems`.
    return Status::ok();
}

}  // namespace jet

// Rebalancing of the tree after a change: pages that overflow hand entries to a neighbour or split (the root grows
// a level), pages that empty are freed, and the separators above follow their children's last entries.
#include <iterator>

#include "jet/index/IndexPageCache.h"

namespace jet::index {

namespace {

// Builds a parent entry for `child` from the child's last entry: the key, the row position and the
// known flag are copied, so the separator sorts exactly where that entry does.
Entry separatorFor(const Entry& last, uint32_t child) {
    Entry s;
    s.key = last.key;
    s.dataPage = last.dataPage;
    s.dataRow = last.dataRow;
    s.known = last.known;
    s.child = child;
    return s;
}

}  // namespace

// Returns 0 for an empty page; otherwise sums each entry's key size plus 4 into entryBytes. That
// sum is recomputed only while bytesKnown is false, so any code that moves entries must clear it.
size_t IndexTree::leafPacked(Page& page) {
    if (page.entries.empty()) return 0;
    if (!page.bytesKnown) {
        page.entryBytes = 0;
        for (const Entry& e : page.entries) page.entryBytes += e.key.size() + 4;
        page.bytesKnown = true;
    }
    return leafPackedSize(page.entryBytes, page.entries.size(), page.entries.front(), page.entries.back());
}

// Walks from the leaf (level == path.size()) up to the root (level 0), so a split that adds an
// entry to a parent is measured at the next step of the same loop. For example, a path of 2 gives
// levels 2, 1 and 0.
Status IndexTree::fixUp(std::vector<Step>& path, Page* leaf) {
    for (size_t level = path.size() + 1; level-- > 0;) {
        // An intermediate page can only have grown when its entries changed in this call.
        if (level < path.size() && !((m_changedLevels >> level) & 1)) continue;
        Page* page = level == path.size() ? leaf : m_pages.at(path[level].page);
        size_t stored = page->entries.size();
        size_t packed;
        if (page->leaf) {
            packed = leafPacked(*page);
        } else {
            // The last entry of an intermediate page is its tail child, which load appends as an
            // entry with known false, so it is not measured. For example, 5 entries are measured
            // as 4; a lone entry is still measured.
            if (stored > 1) --stored;
            packed = packedSize(page->entries.data(), stored, false);
        }
        if (packed <= m_layout.maxEntryBytes()) continue;
        // Only the rightmost leaf (no next page) at the changed level counts as an append, which
        // lets split keep all but the last entry on the left.
        bool atEnd = page->next == 0 && page->leaf && level == path.size();
        JET_TRY(split(path, level, page, atEnd));
    }
    return Status::ok();
}

// A leaf that overflowed hands entries to a neighbour under the same parent with room to spare, evening out the two
// pages, before it splits: pages then fill well beyond half when rows come in no particular key order.
Result<bool> IndexTree::shiftToNeighbour(std::vector<Step>& path, Page* page) {
    // Needs a parent, since the root has no neighbours. It also needs at least two entries so that
    // one can stay behind.
    if (path.empty() || !page->leaf || page->entries.size() < 2) return false;
    const size_t limit = m_layout.maxEntryBytes();
    Page* parent = m_pages.at(path.back().page);
    const size_t c = path.back().child;
    auto bytesOf = [](const std::vector<Entry>& entries, size_t from, size_t to) {
        size_t sum = 0;
        for (size_t i = from; i < to; ++i) sum += entries[i].key.size() + 4;
        return sum;
    };
    // Tries the right neighbour first, then the left.
    for (int side : {+1, -1}) {
        // A right neighbour exists only when entry c is not the parent's last; a left one only
        // when c is above 0.
        if ((side > 0 && c + 1 >= parent->entries.size()) || (side < 0 && c == 0)) continue;
        auto other = load(parent->entries[c + size_t(side)].child);
        if (!other) return other.status();
        Page* n = *other;
        if (!n->leaf) continue;
        // A neighbour with fewer than 16 bytes of room is skipped.
        if (leafPacked(*n) + 16 > limit) continue;  // no room worth the move
        const size_t count = page->entries.size();
        const size_t mine = bytesOf(page->entries, 0, count), theirs = bytesOf(n->entries, 0, n->entries.size());
        // Moves entries from the end facing the neighbour until this page holds at most half the
        // combined bytes, always keeping one. For example, with mine 300, theirs 100 and entries
        // of 40 bytes each, target is 200 and three moves leave 180.
        const size_t target = (mine + theirs) / 2;
        size_t move = 0, left = mine;
        while (move + 1 < count && left > target) {
            left -= bytesOf(page->entries, side > 0 ? count - move - 1 : move, side > 0 ? count - move : move + 1);
            ++move;
        }
        if (move == 0) continue;
        // Sizes of the two pages after the move, worked out before anything moves.
        const size_t movedBytes = mine - left;
        // When the neighbour is empty, the joined page's first or last entry is the moved entry at
        // that end.
        const Entry& joinedFirst =
            side > 0 ? page->entries[count - move] : (n->entries.empty() ? page->entries[0] : n->entries.front());
        const Entry& joinedLast =
            side > 0 ? (n->entries.empty() ? page->entries.back() : n->entries.back()) : page->entries[move - 1];
        const size_t joinedCount = n->entries.size() + move;
        const Entry& restFirst = side > 0 ? page->entries.front() : page->entries[move];
        const Entry& restLast = side > 0 ? page->entries[count - move - 1] : page->entries.back();
        // If either page would still overflow, the other side is tried, and then the caller
        // splits.
        if (leafPackedSize(theirs + movedBytes, joinedCount, joinedFirst, joinedLast) > limit ||
            leafPackedSize(left, count - move, restFirst, restLast) > limit)
            continue;
        // Moved entries go in front of the right neighbour, so only this page's last entry
        // changes, and with it the separator at c.
        if (side > 0) {
            n->entries.insert(n->entries.begin(), std::make_move_iterator(page->entries.end() - long(move)),
                              std::make_move_iterator(page->entries.end()));
            page->entries.resize(count - move);
            setSeparator(parent->entries[c], page->entries.back());
        } else {
            // Moved entries go after the left neighbour's entries, so its separator at c - 1
            // follows its new last entry; this page keeps its last entry.
            n->entries.insert(n->entries.end(), std::make_move_iterator(page->entries.begin()),
                              std::make_move_iterator(page->entries.begin() + long(move)));
            page->entries.erase(page->entries.begin(), page->entries.begin() + long(move));
            setSeparator(parent->entries[c - 1], n->entries.back());
        }
        page->dirty = n->dirty = parent->dirty = true;
        page->bytesKnown = n->bytesKnown = false;
        return true;
    }
    return false;
}

Status IndexTree::split(std::vector<Step>& path, size_t level, Page* page, bool appendAtEnd) {
    const size_t n = page->entries.size();
    // A page whose single entry overflows cannot be split.
    if (n < 2) return Status::corruption("index entry larger than a page");
    // The parent gains an entry or a new separator.
    if (level > 0) m_changedLevels |= uint64_t(1) << (level - 1);
    // Only the changed leaf tries a shift first; a successful shift means no new page.
    if (!appendAtEnd && page->leaf && level == path.size()) {
        auto shifted = shiftToNeighbour(path, page);
        if (!shifted) return shifted.status();
        if (*shifted) return Status::ok();
    }
    size_t k;
    // For an intermediate page the tail entry is left out of the trial, as in fixUp.
    size_t trial = n - 1;
    if (!page->leaf && trial > 1) --trial;
    // When appending, if all but the last entry fit, the new page takes only the last entry, so
    // sequential inserts leave full pages behind.
    if (appendAtEnd && packedSize(page->entries.data(), trial, page->leaf) <= m_layout.maxEntryBytes()) {
        k = n - 1;
    } else {
        // Otherwise k is the first count whose key bytes reach half the total, which stays within
        // 1..n-1. For example, key sizes 10, 10, 10 and 30 (total 60) give 30 * 2 >= 60 at k = 3.
        size_t total = 0;
        for (const Entry& e : page->entries) total += e.key.size();
        size_t acc = 0;
        k = 1;
        for (size_t i = 0; i < n - 1; ++i) {
            acc += page->entries[i].key.size();
            k = i + 1;
            if (acc * 2 >= total) break;
        }
    }
    std::vector<Entry> right(page->entries.begin() + static_cast<long>(k), page->entries.end());
    page->entries.resize(k);
    page->dirty = true;
    page->bytesKnown = false;

    // A new page is dirty and registered in both the cache and m_pages, so flush writes it with
    // the rest of the call.
    auto makePage = [&](bool leaf) -> Result<Page*> {
        auto number = m_io.allocatePage();
        if (!number) return number.status();
        auto p = std::make_unique<Page>();
        p->number = *number;
        p->leaf = leaf;
        p->dirty = true;
        Page* raw = p.get();
        m_cache->pages[*number] = std::move(p);
        m_pages[*number] = raw;
        return raw;
    };

    // The tree grows a level: the root's page number stays, its entries move into two new linked
    // children, and the root keeps only two separators naming them.
    if (page->number == m_root) {
        // The root keeps its page: its entries move to two new pages under it.
        auto leftR = makePage(page->leaf);
        if (!leftR) return leftR.status();
        auto rightR = makePage(page->leaf);
        if (!rightR) return rightR.status();
        Page* left = *leftR;
        Page* rightPage = *rightR;
        left->entries = std::move(page->entries);
        rightPage->entries = std::move(right);
        left->next = rightPage->number;
        rightPage->prev = left->number;
        page->leaf = false;
        page->entries.clear();
        page->entries.push_back(separatorFor(left->entries.back(), left->number));
        page->entries.push_back(separatorFor(rightPage->entries.back(), rightPage->number));
        return Status::ok();
    }

    auto newR = makePage(page->leaf);
    if (!newR) return newR.status();
    Page* fresh = *newR;
    fresh->entries = std::move(right);
    // Links the new page into the sibling chain right after `page`, and repoints the old next page
    // back at it.
    fresh->next = page->next;
    fresh->prev = page->number;
    if (page->next) {
        auto nextR = load(page->next);
        if (!nextR) return nextR.status();
        (*nextR)->prev = fresh->number;
        (*nextR)->dirty = true;
    }
    page->next = fresh->number;
    Page* parent = m_pages.at(path[level - 1].page);
    size_t c = path[level - 1].child;
    // Entry c now takes the page's new last entry as its key. A copy of the old entry, which
    // described the entries now on `fresh`, is inserted after it, naming `fresh`. If entry c was
    // the tail (known false), the copy keeps that flag.
    Entry oldSep = parent->entries[c];
    setSeparator(parent->entries[c], page->entries.back());
    oldSep.child = fresh->number;
    parent->entries.insert(parent->entries.begin() + static_cast<long>(c) + 1, std::move(oldSep));
    parent->dirty = true;
    return Status::ok();
}

// Unlinks the page from its siblings and queues its number in m_freed. It then removes the
// parent's entry for it, dropping the parent in turn when it empties. An emptied root instead
// becomes an empty leaf.
Status IndexTree::dropPage(std::vector<Step>& path, Page* page) {
    if (page->prev) {
        auto prevR = load(page->prev);
        if (!prevR) return prevR.status();
        (*prevR)->next = page->next;
        (*prevR)->dirty = true;
    }
    if (page->next) {
        auto nextR = load(page->next);
        if (!nextR) return nextR.status();
        (*nextR)->prev = page->prev;
        (*nextR)->dirty = true;
    }
    m_freed.push_back(page->number);
    // Not dirty, so flush never writes a page that is being freed.
    page->dirty = false;
    m_pages.erase(page->number);

    // path.back() must be the parent; popping it makes the grandparent the back for the recursive
    // call.
    Step step = path.back();
    path.pop_back();
    Page* parent = m_pages.at(step.page);
    bool wasLast = step.child + 1 == parent->entries.size();
    parent->entries.erase(parent->entries.begin() + static_cast<long>(step.child));
    parent->dirty = true;
    if (parent->entries.empty()) {
        if (parent->number == m_root) {
            parent->leaf = true;
            parent->bytesKnown = false;
            return Status::ok();
        }
        return dropPage(path, parent);
    }
    if (wasLast) {
        // The parent's last entry changed: so do the separators naming it.
        Entry last = parent->entries.back();
        // Pushes the parent's new last entry up through each ancestor separator, skipping tail
        // entries (known false). The walk stops at the first level whose path entry is not its
        // page's last.
        for (size_t level = path.size(); level-- > 0;) {
            Page* up = m_pages.at(path[level].page);
            Entry& sep = up->entries[path[level].child];
            if (sep.known) {
                setSeparator(sep, last);
                up->dirty = true;
            }
            if (path[level].child + 1 != up->entries.size()) break;
        }
    }
    return Status::ok();
}

}  // namespace jet::index

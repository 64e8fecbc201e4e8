/*
 * Implements the B-tree work over index pages: look-ups (range, contains, all), entry insertion
 * and removal, and a structural check. Each public call starts with begin() and a CallScope, then
 * descend walks from the root to a leaf, recording each intermediate page and the child index
 * taken as a Step. Changes edit decoded pages reached through m_pages and mark them dirty, then
 * fixUp and flush run. Each separator repeats the last entry of its child, so a change to a leaf's
 * last entry is copied upward through the path. The tail child's separator may be unknown, and
 * lastOf resolves it when a page must be written.
 */
#include "jet/index/IndexTree.h"

#include <algorithm>
#include <set>

#include "jet/index/IndexPageCache.h"

namespace jet::index {

namespace {

// Caps root-to-leaf descents and the walks of lastOf and check, so a page cycle ends as corruption
// instead of looping.
constexpr size_t kMaxDepth = 32;

}  // namespace

std::shared_ptr<IndexPageCache> IndexTree::newCache() { return std::make_shared<IndexPageCache>(); }

IndexTree::IndexTree(IndexPageIo& io, const PageLayout& layout, uint32_t rootPage, uint32_t tdefPage,
                     std::shared_ptr<IndexPageCache> cache)
    : m_io(io),
      m_layout(layout),
      m_root(rootPage),
      m_tdef(tdefPage),
      m_cache(cache ? std::move(cache) : newCache()),
      m_buffer() {
    // Writes are deferred only when the io may hold pages and also keeps a change count; with a
    // count of 0 there is no way to tell whether a held page still matches the file.
    m_defer = io.defersWrites() && io.changeCount() != 0;
}

IndexTree::~IndexTree() = default;
IndexTree::IndexTree(IndexTree&&) noexcept = default;

// Produces a leaf with no entries and zero links, carrying only the tdef page.
void IndexTree::emptyRoot(uint8_t* out, const PageLayout& layout, uint32_t tdefPage) {
    PageContent c;
    c.leaf = true;
    c.tdefPage = tdefPage;
    encodePage(out, layout, c);
}

// Binary search over the separators. An unknown separator counts as below the target, and hi
// starts at the last child, so a target above every known separator lands on the tail child.
// Example: separators [b, d, tail unknown] and target c: mid=1, d>=c gives hi=1; mid=0, b<c gives
// lo=1, so child 1 is chosen. A target of z goes to child 2.
size_t IndexTree::childFor(const Page& page, const Entry& target) {
    if (page.entries.empty()) return 0;
    // First child whose last entry is not below the target; only the last child's may be unknown.
    size_t lo = 0, hi = page.entries.size() - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const Entry& e = page.entries[mid];
        if (e.known && compareEntries(e, target) >= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The path lists intermediate pages from the root down; insert and remove later reach these
// parents through m_pages.at, so every page on the path must still be in the touched list.
Result<IndexTree::Page*> IndexTree::descend(const Entry& target, std::vector<Step>& path) {
    auto page = load(m_root);
    if (!page) return page.status();
    Page* p = *page;
    while (!p->leaf) {
        if (p->entries.empty()) return Status::corruption("index page " + std::to_string(p->number) + " has no child");
        if (path.size() >= kMaxDepth) return Status::corruption("index tree too deep (page cycle?)");
        size_t c = childFor(*p, target);
        path.push_back({p->number, c});
        auto child = load(p->entries[c].child);
        if (!child) return child.status();
        p = *child;
    }
    return p;
}

// Follows the last child downward until it reaches a leaf, or an intermediate page whose last
// entry is known, and returns that entry.
Result<Entry> IndexTree::lastOf(uint32_t number) {
    for (size_t depth = 0; depth < kMaxDepth; ++depth) {
        auto page = load(number);
        if (!page) return page.status();
        Page* p = *page;
        if (p->entries.empty()) return Status::corruption("empty index page " + std::to_string(number));
        if (p->leaf) return p->entries.back();
        if (p->entries.back().known) return p->entries.back();
        number = p->entries.back().child;
    }
    return Status::corruption("index tree too deep (page cycle?)");
}

// On disk an intermediate page stores every entry but the last and names the last child in the
// tail pointer. Example: entries [A→10, B→11] are written as entry A with tail 11. A page with a
// single child has no tail, so an unknown single separator is first filled in from that child's
// last entry through lastOf.
Status IndexTree::encode(const Page& page, std::vector<uint8_t>& buffer) {
    PageContent c;
    c.leaf = page.leaf;
    c.tdefPage = m_tdef;
    c.prev = page.prev;
    c.next = page.next;
    const Entry* entries = page.entries.data();
    size_t count = page.entries.size();
    Entry single;
    if (!page.leaf && count) {
        if (count > 1) {
            c.tail = page.entries.back().child;
            --count;
        } else if (!page.entries.front().known) {
            auto last = lastOf(page.entries.front().child);
            if (!last) return last.status();
            single = page.entries.front();
            setSeparator(single, *last);
            entries = &single;
        }
    }
    // For leaves the kept byte sum avoids summing every key again. Overfull pages are rejected
    // before anything is encoded.
    const size_t packed = page.leaf && page.bytesKnown && count
                              ? leafPackedSize(page.entryBytes, count, entries[0], entries[count - 1])
                              : packedSize(entries, count, c.leaf);
    if (packed > m_layout.maxEntryBytes())
        return Status::corruption("index page " + std::to_string(page.number) + " overfull");
    buffer.resize(m_layout.pageSize);
    encodePage(buffer.data(), m_layout, c, entries, count);
    return Status::ok();
}

// The target carries only the low key with a zero row pointer. Because a key that is a prefix of
// another sorts first, the descent reaches the leaf that could hold the first key at or after the
// bound.
Result<std::vector<Entry>> IndexTree::range(const std::optional<KeyBound>& low, const std::optional<KeyBound>& high) {
    JET_TRY(begin());
    CallScope call(*this);
    std::vector<Entry> out;
    Entry target;
    if (low) target.key = low->key;
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(target, path);
    if (!leafR) return leafR.status();
    Page* leaf = *leafR;
    std::set<uint32_t> seen;
    for (;;) {
        // Leaf links are followed by number, so a repeated page means a cycle.
        if (!seen.insert(leaf->number).second) return Status::corruption("index leaf pages link in a cycle");
        auto first = leaf->entries.begin();
        if (low && out.empty())
            first = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), target,
                                     [](const Entry& a, const Entry& b) { return compareKeys(a.key, b.key) < 0; });
        for (auto it = first; it != leaf->entries.end(); ++it) {
            const Entry& e = *it;
            if (low) {
                // A key starting with the bound counts as equal to it. Example: with low "ab"
                // exclusive, "abc" is skipped; with it inclusive, "abc" is kept.
                bool under = startsWith(e.key, low->key) ? !low->inclusive : compareKeys(e.key, low->key) < 0;
                if (under) continue;
            }
            if (high) {
                bool over = startsWith(e.key, high->key) ? !high->inclusive : compareKeys(e.key, high->key) > 0;
                // Entries are in order, so the first one past the high bound ends the whole walk.
                // Example: with high "ab" inclusive, "abz" is kept and "ac" stops the walk.
                if (over) return out;
            }
            out.push_back(e);
        }
        if (!leaf->next) break;
        uint32_t next = leaf->next;
        // Only the touched list is cleared; the decoded pages stay in the cache.
        m_pages.clear();  // keep memory flat on long walks
        auto n = load(next);
        if (!n) return n.status();
        leaf = *n;
        if (!leaf->leaf) return Status::corruption("index leaf " + std::to_string(next) + " links to a non-leaf page");
    }
    return out;
}

// Returns at the first entry that either has another key or is not the excepted row, and the
// answer is whether its key matches. Example: if key k has rows r1 (excepted) and r2, r1 is
// skipped and r2 gives true. If only r1 has k, the next key or the end of the leaves gives false.
Result<bool> IndexTree::contains(const Bytes& key, std::optional<RowId> except) {
    JET_TRY(begin());
    CallScope call(*this);
    Entry target;
    target.key = key;
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(target, path);
    if (!leafR) return leafR.status();
    Page* leaf = *leafR;
    // Entries with the key follow each other from the first one on, possibly over the next leaves.
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), target,
                               [](const Entry& a, const Entry& b) { return compareKeys(a.key, b.key) < 0; });
    std::set<uint32_t> seen;
    for (;;) {
        for (; it != leaf->entries.end(); ++it) {
            if (compareKeys(it->key, key) != 0 || !except || it->rowId() != *except) {
                return compareKeys(it->key, key) == 0;
            }
        }
        if (!leaf->next) break;
        if (!seen.insert(leaf->number).second) return Status::corruption("index leaf pages link in a cycle");
        const uint32_t next = leaf->next;
        m_pages.clear();
        auto n = load(next);
        if (!n) return n.status();
        leaf = *n;
        if (!leaf->leaf) return Status::corruption("index leaf " + std::to_string(next) + " links to a non-leaf page");
        it = leaf->entries.begin();
    }
    return false;
}

Result<std::vector<Entry>> IndexTree::all() { return range(std::nullopt, std::nullopt); }

Status IndexTree::insert(Bytes key, RowId row, bool* keyIsNew) {
    if (keyIsNew) *keyIsNew = false;
    JET_TRY(begin());
    CallScope call(*this);
    Entry e;
    e.key = std::move(key);
    e.dataPage = row.page;
    e.dataRow = static_cast<uint8_t>(row.slot);
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(e, path);
    if (!leafR) return leafR.status();
    Page* leaf = *leafR;
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                               [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
    // The same key and row pointer already present: nothing changes, and keyIsNew stays false.
    if (it != leaf->entries.end() && compareEntries(*it, e) == 0) return Status::ok();
    size_t pos = static_cast<size_t>(it - leaf->entries.begin());
    if (keyIsNew) {
        auto isNew = keyAbsentAround(leaf, pos, e.key);
        if (!isNew) return isNew.status();
        *keyIsNew = *isNew;
        // The iterator is rebuilt from pos after keyAbsentAround has loaded the neighbouring
        // leaves.
        it = leaf->entries.begin() + static_cast<std::ptrdiff_t>(pos);
    }
    call.changing();
    // 4 bytes per entry for the row pointer: 3 for the data page and 1 for the row.
    if (leaf->bytesKnown) leaf->entryBytes += e.key.size() + 4;
    leaf->entries.insert(it, std::move(e));
    leaf->dirty = true;
    // Cleared here; the separator loop below sets one bit for each level it changes.
    m_changedLevels = 0;
    // Walks up from the leaf's parent and stops at the first level whose child is not the parent's
    // last, because only a last child's last entry is repeated higher up. Example: a leaf that is
    // the last child of its parent, whose own slot is child 0 of the root: both separators change,
    // then the loop stops.
    if (pos + 1 == leaf->entries.size()) {
        // A new last entry: the separators that name it change.
        const Entry& last = leaf->entries.back();
        for (size_t level = path.size(); level-- > 0;) {
            Page* parent = m_pages.at(path[level].page);
            Entry& sep = parent->entries[path[level].child];
            if (sep.known) {
                setSeparator(sep, last);
                parent->dirty = true;
                m_changedLevels |= uint64_t(1) << level;
            }
            if (path[level].child + 1 != parent->entries.size()) break;
        }
    }
    Status s = fixUp(path, leaf);
    if (!s) return s;
    return flush();
}

// Entries with equal keys are neighbours in leaf order: the key is new when neither the entry before position `pos`
// of `leaf` nor the one at it (across the leaf links, past empty leaves) has it.
Result<bool> IndexTree::keyAbsentAround(Page* leaf, size_t pos, const Bytes& key) {
    if (pos > 0) {
        if (leaf->entries[pos - 1].key == key) return false;
    } else {
        // Empty leaves are skipped until a leaf with entries, or the start of the chain, is
        // reached.
        for (uint32_t p = leaf->prev; p != 0;) {
            auto prev = load(p);
            JET_TRY(prev);
            if (!(*prev)->entries.empty()) {
                if ((*prev)->entries.back().key == key) return false;
                break;
            }
            p = (*prev)->prev;
        }
    }
    if (pos < leaf->entries.size()) return leaf->entries[pos].key != key;
    for (uint32_t p = leaf->next; p != 0;) {
        auto next = load(p);
        JET_TRY(next);
        if (!(*next)->entries.empty()) return (*next)->entries.front().key != key;
        p = (*next)->next;
    }
    return true;
}

// Scans the whole index through all(), so its cost grows with the number of entries.
Result<std::optional<Entry>> IndexTree::findRow(RowId row) {
    auto entries = all();
    if (!entries) return entries.status();
    for (const Entry& e : *entries)
        if (e.rowId() == row) return std::optional<Entry>(e);
    return std::optional<Entry>();
}

Status IndexTree::remove(const Bytes& key, RowId row, bool* keyGone) {
    if (keyGone) *keyGone = false;
    JET_TRY(begin());
    CallScope call(*this);
    Entry e;
    e.key = key;
    e.dataPage = row.page;
    e.dataRow = static_cast<uint8_t>(row.slot);
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(e, path);
    if (!leafR) return leafR.status();
    Page* leaf = *leafR;
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                               [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
    if (it == leaf->entries.end() || compareEntries(*it, e) != 0) {
        // The stored key differs from the one given (written under other rules): find the entry by row.
        call.end();
        auto found = findRow(row);
        if (!found) return found.status();
        if (!*found)
            return Status::notFound("index has no entry for row " + std::to_string(row.page) + ":" +
                                    std::to_string(row.slot));
        e = **found;
        path.clear();
        // The descent is repeated with the stored entry, so the path leads to the leaf that really
        // holds it.
        leafR = descend(e, path);
        if (!leafR) return leafR.status();
        leaf = *leafR;
        it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                              [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
        if (it == leaf->entries.end() || compareEntries(*it, e) != 0) {
            return Status::corruption("index entry of row " + std::to_string(row.page) + ":" +
                                      std::to_string(row.slot) + " is out of place");
        }
    }
    // Taken before erase, because the separators must be updated only when the last entry left.
    bool wasLast = it + 1 == leaf->entries.end();
    const size_t pos = static_cast<size_t>(it - leaf->entries.begin());
    // The key is copied before erase invalidates the iterator, and only when keyGone is wanted.
    const Bytes removedKey = keyGone ? it->key : Bytes();
    call.changing();
    if (leaf->bytesKnown) leaf->entryBytes -= it->key.size() + 4;
    leaf->entries.erase(it);
    leaf->dirty = true;
    // Removal may reshape any level, so every level of the path is marked.
    m_changedLevels = ~uint64_t(0);
    Status s;
    if (keyGone) {
        // Equal keys are neighbours: the key is gone when neither the entry before the removed one nor the one
        // now in its place has it.
        auto absent = keyAbsentAround(leaf, pos, removedKey);
        if (!absent) return absent.status();
        *keyGone = *absent;
    }
    // An emptied non-root leaf leaves the tree, and leaf is set to null so fixUp is skipped. The
    // root stays even when empty, in the shape emptyRoot writes.
    if (leaf->entries.empty() && leaf->number != m_root) {
        s = dropPage(path, leaf);
        leaf = nullptr;
    } else if (wasLast && !leaf->entries.empty()) {
        const Entry& last = leaf->entries.back();
        for (size_t level = path.size(); level-- > 0;) {
            Page* parent = m_pages.at(path[level].page);
            Entry& sep = parent->entries[path[level].child];
            if (sep.known) {
                setSeparator(sep, last);
                parent->dirty = true;
            }
            if (path[level].child + 1 != parent->entries.size()) break;
        }
    }
    if (s && leaf) s = fixUp(path, leaf);
    if (!s) return s;
    return flush();
}

Result<std::vector<Entry>> IndexTree::check(std::vector<std::string>& problems) {
    // Held pages are written first, so the walk sees the changes of the current transaction in the
    // file.
    if (!m_cache->held.empty()) JET_TRY(m_cache->writeHeld());
    m_now = 0;  // read every page from the file
    std::vector<Entry> out;
    std::vector<uint32_t> leaves;
    std::set<uint32_t> seen;
    const size_t before = problems.size();
    auto where = [](uint32_t p) { return "index page " + std::to_string(p) + ": "; };

    // Depth-first walk; returns the last entry of the subtree.
    struct Walker {
        IndexTree& tree;
        std::vector<std::string>& problems;
        std::vector<Entry>& out;
        std::vector<uint32_t>& leaves;
        std::set<uint32_t>& seen;
        int leafDepth = -1;
        Status walk(uint32_t number, int depth, std::optional<Entry>& last) {
            auto where = [&](const std::string& what) {
                problems.push_back("index page " + std::to_string(number) + ": " + what);
            };
            if (depth > static_cast<int>(kMaxDepth) || !seen.insert(number).second) {
                where("reached twice (page cycle)");
                return Status::ok();
            }
            auto pageR = tree.load(number);
            if (!pageR) {
                where(pageR.status().message());
                return Status::ok();
            }
            // The walk works on a copy, and the touched list is cleared so a deep walk does not
            // keep growing it.
            Page page = **pageR;
            tree.m_pages.clear();
            if (page.leaf) {
                if (leafDepth < 0) leafDepth = depth;
                // A root that is itself a leaf is exempt; any other leaf must sit at the depth of
                // the first leaf found.
                if (leafDepth != depth && number != tree.m_root) where("leaf at an uneven depth");
                if (page.entries.empty() && number != tree.m_root) where("empty leaf page");
                for (const Entry& e : page.entries) {
                    // out collects entries across leaves in walk order, so this also catches
                    // disorder between neighbouring leaves.
                    if (!out.empty() && compareEntries(out.back(), e) >= 0) where("entries out of order");
                    out.push_back(e);
                }
                leaves.push_back(number);
                if (!page.entries.empty()) last = page.entries.back();
                return Status::ok();
            }
            if (page.entries.empty()) where("intermediate page without children");
            for (size_t i = 0; i < page.entries.size(); ++i) {
                const Entry& sep = page.entries[i];
                std::optional<Entry> childLast;
                JET_TRY(walk(sep.child, depth + 1, childLast));
                // A child's last entry must not sort after the separator that names it; unknown
                // separators are not compared.
                if (sep.known && childLast && compareEntries(*childLast, sep) > 0)
                    where("separator sorts before the last entry of child page " + std::to_string(sep.child));
                if (sep.known && i + 1 < page.entries.size()) {
                    // Entries of the next child must sort after this separator; checked through the leaf order.
                }
                if (childLast) last = childLast;
            }
            return Status::ok();
        }
    };
    Walker w{*this, problems, out, leaves, seen};
    std::optional<Entry> last;
    Status s;
    {
        CallScope walk(*this);
        s = w.walk(m_root, 0, last);
    }
    if (!s) return s;
    // Links are compared only when the walk found no problems, since the leaf order is meaningful
    // only then. Example: leaves in walk order [5, 9, 7] require page 9 to have prev 5 and next 7.
    if (problems.size() == before) {
        for (size_t i = 0; i < leaves.size(); ++i) {
            CallScope call(*this);
            auto pageR = load(leaves[i]);
            if (!pageR) return pageR.status();
            uint32_t prev = i ? leaves[i - 1] : 0;
            uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
            if ((*pageR)->prev != prev || (*pageR)->next != next)
                problems.push_back(where(leaves[i]) + "leaf links do not follow the leaf order");
        }
    }
    return out;
}

}  // namespace jet::index

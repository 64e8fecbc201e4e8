/*
 * Keeps a B-tree index stored in pages: look-ups (range, contains, all, findRow), insert and
 * remove with splits, neighbour shifts and page drops, and a consistency check. Every public call
 * starts with begin() and loads the pages it needs into m_pages, a per-call view into an
 * IndexPageCache that several trees may share. It ends with flush() after a change, or discard()
 * after a read or a failure. Each intermediate entry is a separator copying the last entry of its
 * child; only the last one may be unknown, standing for the page's tail pointer. When the io
 * defers writes, flush leaves changed pages decoded and held until the io calls writeHeld or
 * dropHeld.
 */
#include "jet/IndexTree.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace jet::index {

namespace {

// This is the height limit that descend, lastOf and check use, so a page cycle ends in an error
// instead of an endless walk.
constexpr size_t kMaxDepth = 32;

// Builds a parent's separator: the same key and row as the child's last entry, pointing at
// `child`.
Entry separatorFor(const Entry& last, uint32_t child) {
    Entry s;
    s.key = last.key;
    s.dataPage = last.dataPage;
    s.dataRow = last.dataRow;
    s.known = last.known;
    s.child = child;
    return s;
}

// Refreshes a separator's key and row to a child's new last entry and keeps its child pointer.
void setSeparator(Entry& sep, const Entry& last) {
    sep.key = last.key;
    sep.dataPage = last.dataPage;
    sep.dataRow = last.dataRow;
    sep.known = last.known;
}

}  // namespace

// Decoded pages of one index. Pages changed by earlier calls of a transaction stay here, dirty and held with the
// io, until the io asks for them (writeHeld) or the transaction is rolled back (dropHeld).
class IndexPageCache : public PageHolder {
public:
    // The cache owns the decoded pages. A call's m_pages only points into this map, so erasing an
    // entry here invalidates any pointer to it.
    std::unordered_map<uint32_t, std::unique_ptr<IndexTree::Page>> pages;
    std::unordered_set<uint32_t> held;  // their pages are marked `held` too
    // A failed change left held pages in an unknown state: they must not be written (the caller rolls back).
    bool broken = false;
    // What writing the held pages takes, from the tree that held them.
    IndexPageIo* io = nullptr;
    // These copies of the tree's layout, root and definition page let writeHeld build a tree after
    // the tree that held the pages is gone.
    PageLayout layout;
    uint32_t root = 0, tdef = 0;

    IndexPageCache() = default;
    IndexPageCache(const IndexPageCache&) = delete;
    IndexPageCache& operator=(const IndexPageCache&) = delete;
    ~IndexPageCache() {
        // Normally nothing is held here: commit and rollback come first. A table dropped from memory in the middle
        // of a transaction still hands its changes over.
        if (!held.empty()) (void)writeHeld();
    }

    // Marks the page held and registers it with the io once per number. The io, layout and root
    // kept are those of the latest tree that held a page.
    void hold(IndexTree& tree, uint32_t number, IndexTree::Page& page) {
        page.held = true;
        if (!held.insert(number).second) return;
        io = &tree.m_io;
        layout = tree.m_layout;
        root = tree.m_root;
        tdef = tree.m_tdef;
        io->hold(number, *this);
    }

    // Clears the held mark even when the page is no longer decoded, and tells the io only when the
    // number really was held.
    void unhold(uint32_t number) {
        auto it = pages.find(number);
        if (it != pages.end()) it->second->held = false;
        if (held.erase(number) && io) io->unhold(number);
    }

    // Stops holding every page; returns their numbers.
    std::vector<uint32_t> releaseAll() {
        // The numbers are copied out before the set is cleared so that the io is told about each
        // one.
        std::vector<uint32_t> numbers(held.begin(), held.end());
        for (uint32_t n : numbers) {
            auto it = pages.find(n);
            if (it != pages.end()) it->second->held = false;
            if (io) io->unhold(n);
        }
        held.clear();
        return numbers;
    }

    // The io calls this when it needs the held pages' bytes. After a failed change nothing is
    // written: the dirty pages are dropped and corruption is reported.
    Status writeHeld() override {
        std::vector<uint32_t> numbers = releaseAll();
        if (broken) {
            dropPages(numbers);
            return Status::corruption("index changes were lost by a failed change and cannot be written");
        }
        // A tree over this cache without owning it.
        IndexTree tree(*io, layout, root, tdef, std::shared_ptr<IndexPageCache>(std::shared_ptr<void>(), this));
        // writePages encodes the pages in number order and marks them clean only when every write
        // succeeded.
        return tree.writePages(std::move(numbers));
    }

    // On rollback, held pages lose their mark and the dirty ones are erased, so the next load
    // reads them from the file again.
    void dropHeld() override { dropPages(releaseAll()); }

    // Clears broken because the pages that could not be written are gone. Clean cached pages stay.
    void dropPages(const std::vector<uint32_t>& numbers) {
        broken = false;
        for (uint32_t n : numbers) {
            auto it = pages.find(n);
            if (it != pages.end() && it->second->dirty) pages.erase(it);
        }
    }
};

// Starts every public call. m_now records the io's change count, and load trusts a cached page
// stamped with that count without reading it. Example: pagesToKeep 10 gives keep 16. With 20
// cached pages of which 9 are held, the held ones are written (9 > 8), and then every clean page
// is dropped.
Status IndexTree::begin() {
    m_now = m_io.changeCount();
    const size_t keep = std::max<size_t>(m_io.pagesToKeep(), 16);
    if (m_cache->pages.size() <= keep) return Status::ok();
    // Too many pages kept: many held ones are written first, then every clean one is let go.
    if (m_cache->held.size() > keep / 2) JET_TRY(m_cache->writeHeld());
    dropCleanPages();
    return Status::ok();
}

// Dirty pages must stay because they carry changes not yet in the file.
void IndexTree::dropCleanPages() {
    for (auto it = m_cache->pages.begin(); it != m_cache->pages.end();) {
        if (it->second->dirty)
            ++it;
        else
            it = m_cache->pages.erase(it);
    }
}

// After a call that went through, the pages it read or wrote match the file as it now stands.
void IndexTree::stampTouched() {
    uint64_t now = m_io.changeCount();
    for (auto& [number, page] : m_pages) page->stamp = now;
}

std::shared_ptr<IndexPageCache> IndexTree::newCache() { return std::make_shared<IndexPageCache>(); }

// A null cache gets a fresh private one. Passing a cache lets trees over the same index share
// decoded and held pages.
IndexTree::IndexTree(IndexPageIo& io, const PageLayout& layout, uint32_t rootPage, uint32_t tdefPage,
                     std::shared_ptr<IndexPageCache> cache)
    : m_io(io),
      m_layout(layout),
      m_root(rootPage),
      m_tdef(tdefPage),
      m_cache(cache ? std::move(cache) : newCache()),
      m_buffer() {
    // With m_defer, flush keeps changed pages decoded and held instead of encoding and writing
    // them at once. It is decided once, when the tree is built.
    m_defer = io.defersWrites() && io.changeCount() != 0;
}

IndexTree::~IndexTree() = default;
IndexTree::IndexTree(IndexTree&&) noexcept = default;

// Writes an empty leaf with no entries and no sibling links, which serves as a new index's root.
void IndexTree::emptyRoot(uint8_t* out, const PageLayout& layout, uint32_t tdefPage) {
    PageContent c;
    c.leaf = true;
    c.tdefPage = tdefPage;
    encodePage(out, layout, c);
}

// Looks in this call's pages first. Next comes a cached page that is dirty or stamped with the
// current count, used without a read. Otherwise the file is read, and a cached page with identical
// raw bytes is reused; if none matches, the page is decoded afresh.
Result<IndexTree::Page*> IndexTree::load(uint32_t number) {
    auto it = m_pages.find(number);
    if (it != m_pages.end()) return it->second;
    // A zero page link is refused as corruption before any read.
    if (number == 0) return Status::corruption("index refers to page 0");
    {
        // A dirty page outside a call is held: newer than the file.
        auto cached = m_cache->pages.find(number);
        // With m_now zero, as check sets it, a stamp never counts, so clean pages are read from
        // the file again.
        if (cached != m_cache->pages.end() &&
            (cached->second->dirty || (m_now && cached->second->stamp == m_now))) {
            m_pages.emplace(number, cached->second.get());
            return cached->second.get();
        }
    }
    m_buffer.resize(m_layout.pageSize);
    JET_TRY(m_io.readPage(number, m_buffer.data()));
    auto known = m_cache->pages.find(number);
    if (known != m_cache->pages.end()) {
        Page* slot = known->second.get();
        // When the file bytes equal the cached copy, the decoded entries still hold and the page
        // is stamped current.
        if (slot->raw.size() == m_buffer.size() && std::equal(m_buffer.begin(), m_buffer.end(), slot->raw.begin())) {
            slot->stamp = m_now;
            m_pages.emplace(number, slot);
            return slot;
        }
        // When the file changed underneath, the stale decoding is dropped.
        m_cache->pages.erase(known);
    }
    auto content = decodePage(m_buffer.data(), m_layout, number);
    if (!content) return content.status();
    // Long walks (look-ups over many leaves, checks) keep memory flat.
    if (m_pages.empty() && m_cache->pages.size() > std::max<size_t>(m_io.pagesToKeep(), 16)) dropCleanPages();
    auto page = std::make_unique<Page>();
    page->number = number;
    page->leaf = content->leaf;
    page->prev = content->prev;
    page->next = content->next;
    page->entries = std::move(content->entries);
    // On disk an intermediate page keeps its last child only as a tail pointer. In memory that
    // becomes an unknown entry so childFor can choose it, and encode turns it back into a tail.
    if (!page->leaf && content->tail) {
        Entry tail;
        tail.child = content->tail;
        tail.known = false;
        page->entries.push_back(std::move(tail));
    }
    page->raw = m_buffer;
    page->stamp = m_now;
    Page* raw = page.get();
    // Replaces any earlier decoding under this number.
    m_cache->pages[number] = std::move(page);
    m_pages.emplace(number, raw);
    return raw;
}

void IndexTree::discard(bool changed) {
    // Pages changed in memory but not written must not be taken for the file's. Held pages of earlier calls that
    // this one may have changed are lost with them: the cache refuses to write the rest.
    for (auto& [number, page] : m_pages) {
        // Clean pages of this call match the file and stay cached.
        if (!page->dirty) continue;
        if (m_cache->held.count(number)) {
            // A page held from an earlier call is kept when this call changed nothing, since its
            // earlier edit still stands.
            if (!changed) continue;
            m_cache->broken = true;
            m_cache->unhold(number);
        }
        m_cache->pages.erase(number);
    }
    // Freed pages that were held from earlier calls can no longer be written, so the cache is
    // marked broken.
    for (uint32_t number : m_freed) {
        if (m_cache->held.count(number)) {
            m_cache->broken = true;
            m_cache->unhold(number);
        }
        m_cache->pages.erase(number);
    }
    m_pages.clear();
    m_freed.clear();
}

// Binary search over the separators. Example: known keys 10, 20, 30 with target 25 gives index 2.
// A target above every known separator also ends on the last index, which is where an unknown tail
// is picked.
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

// Walks from the root to the leaf that would hold `target` and records each intermediate page with
// its chosen child in `path`. Callers reach parents through m_pages.at(path[...]), so every page
// on the path must stay loaded for the whole call.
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

// Finds the last entry under page `number`: a leaf's last entry, or an intermediate page's last
// separator when it is known. Otherwise it follows the tail child down a level.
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

// Encodes an intermediate page with several entries by storing its last one as the tail pointer. A
// page whose only entry is unknown cannot use a tail, so that separator is filled from the child's
// real last entry. A page found overfull here is reported as corruption; fixUp must split pages
// before this point.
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
    // A leaf's size comes from its tracked entry bytes and its first and last entries when those
    // are known, which avoids a pass over every entry.
    const size_t packed = page.leaf && page.bytesKnown && count
                              ? leafPackedSize(page.entryBytes, count, entries[0], entries[count - 1])
                              : packedSize(entries, count, c.leaf);
    if (packed > m_layout.maxEntryBytes())
        return Status::corruption("index page " + std::to_string(page.number) + " overfull");
    buffer.resize(m_layout.pageSize);
    encodePage(buffer.data(), m_layout, c, entries, count);
    return Status::ok();
}

Status IndexTree::flush() {
    if (m_defer) {
        // Changed pages stay decoded, held until someone needs their bytes.
        for (auto& [number, page] : m_pages)
            if (page->dirty && !page->held) m_cache->hold(*this, number, *page);
        // Freed pages leave the cache and the held set before the io frees them. If freeing fails,
        // discard(true) marks the cache broken, because pages this call just held carry edits that
        // now cannot be trusted.
        for (uint32_t number : m_freed) {
            m_cache->unhold(number);
            m_cache->pages.erase(number);
            Status s = m_io.freePage(number);
            if (!s) {
                m_freed.clear();
                discard(true);
                return s;
            }
        }
        stampTouched();
        m_pages.clear();
        m_freed.clear();
        return Status::ok();
    }
    // Encoding may load pages (the last entry of a child): the dirty ones are listed first.
    std::vector<std::pair<uint32_t, Page*>> dirty;
    for (auto& [number, page] : m_pages)
        if (page->dirty) dirty.emplace_back(number, page);
    // Each page's new bytes replace its raw copy, which load later compares with the file.
    for (auto& [number, page] : dirty) {
        Status s = encode(*page, page->raw);
        if (s) s = m_io.writePage(number, page->raw.data());
        if (!s) {
            discard(true);
            return s;
        }
        // The page is marked clean only after its write went through. On failure, discard(true)
        // erases this call's dirty pages.
        page->dirty = false;
    }
    for (uint32_t number : m_freed) {
        m_cache->pages.erase(number);
        Status s = m_io.freePage(number);
        if (!s) {
            // All dirty pages are written and clean by now, so discard only forgets the freed
            // pages.
            discard();
            return s;
        }
    }
    stampTouched();
    m_pages.clear();
    m_freed.clear();
    return Status::ok();
}

// Writes held pages. All dirty ones go into m_pages first so that lastOf, through load, sees their
// in-memory state rather than the file's. Sorting writes them in page order. On a failure, every
// listed page still marked dirty is erased, including ones already written, because the flags are
// cleared only at the end.
Status IndexTree::writePages(std::vector<uint32_t> numbers) {
    m_now = m_io.changeCount();
    std::sort(numbers.begin(), numbers.end());
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it == m_cache->pages.end() || !it->second->dirty) continue;
        m_pages.emplace(number, it->second.get());
    }
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it == m_cache->pages.end() || !it->second->dirty) continue;
        Page& page = *it->second;
        Status s = encode(page, page.raw);
        if (s) s = m_io.writePage(number, page.raw.data());
        if (!s) {
            for (uint32_t n : numbers) {
                auto p = m_cache->pages.find(n);
                if (p != m_cache->pages.end() && p->second->dirty) m_cache->pages.erase(p);
            }
            m_pages.clear();
            return s;
        }
    }
    // Pages are marked clean only once every write has succeeded.
    for (uint32_t number : numbers) {
        auto it = m_cache->pages.find(number);
        if (it != m_cache->pages.end()) it->second->dirty = false;
    }
    stampTouched();
    m_pages.clear();
    return Status::ok();
}

// Bounds match by prefix: a key that starts with the bound's key counts as equal to it. Example:
// an exclusive low bound {1} skips every key beginning with 1, and an inclusive high bound {1}
// keeps all of them.
Result<std::vector<Entry>> IndexTree::range(const std::optional<KeyBound>& low, const std::optional<KeyBound>& high) {
    JET_TRY(begin());
    std::vector<Entry> out;
    Entry target;
    if (low) target.key = low->key;
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(target, path);
    if (!leafR) {
        discard();
        return leafR.status();
    }
    Page* leaf = *leafR;
    std::set<uint32_t> seen;
    for (;;) {
        // Remembering visited leaves turns a link cycle into an error instead of an endless walk.
        if (!seen.insert(leaf->number).second) {
            discard();
            return Status::corruption("index leaf pages link in a cycle");
        }
        auto first = leaf->entries.begin();
        // Only the first leaf needs the binary search. Every entry on the leaves after it already
        // follows the low bound's position.
        if (low && out.empty())
            first = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), target,
                                     [](const Entry& a, const Entry& b) { return compareKeys(a.key, b.key) < 0; });
        for (auto it = first; it != leaf->entries.end(); ++it) {
            const Entry& e = *it;
            if (low) {
                bool under = startsWith(e.key, low->key) ? !low->inclusive : compareKeys(e.key, low->key) < 0;
                if (under) continue;
            }
            if (high) {
                if (startsWith(e.key, high->key)) {
                    if (!high->inclusive) {
                        discard();
                        return out;
                    }
                } else if (compareKeys(e.key, high->key) > 0) {
                    discard();
                    return out;
                }
            }
            out.push_back(e);
        }
        if (!leaf->next) break;
        uint32_t next = leaf->next;
        m_pages.clear();  // keep memory flat on long walks
        auto n = load(next);
        if (!n) {
            discard();
            return n.status();
        }
        leaf = *n;
        if (!leaf->leaf) {
            discard();
            return Status::corruption("index leaf " + std::to_string(next) + " links to a non-leaf page");
        }
    }
    // A read leaves nothing dirty, so discard only releases this call's page pointers.
    discard();
    return out;
}

// Reports whether an entry has exactly `key`, skipping entries of the row `except`. Example: key K
// with rows r1 (the excepted row) and r2 gives true at r2. K with r1 followed by key L gives false
// at L.
Result<bool> IndexTree::contains(const Bytes& key, std::optional<RowId> except) {
    JET_TRY(begin());
    Entry target;
    target.key = key;
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(target, path);
    if (!leafR) {
        discard();
        return leafR.status();
    }
    Page* leaf = *leafR;
    // Entries with the key follow each other from the first one on, possibly over the next leaves.
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), target,
                               [](const Entry& a, const Entry& b) { return compareKeys(a.key, b.key) < 0; });
    std::set<uint32_t> seen;
    for (;;) {
        for (; it != leaf->entries.end(); ++it) {
            // The first entry that is not the excepted row with this key settles the answer.
            if (compareKeys(it->key, key) != 0 || !except || it->rowId() != *except) {
                const bool found = compareKeys(it->key, key) == 0;
                discard();
                return found;
            }
        }
        if (!leaf->next) break;
        // The cycle check is only needed when the scan crosses to another leaf.
        if (!seen.insert(leaf->number).second) {
            discard();
            return Status::corruption("index leaf pages link in a cycle");
        }
        const uint32_t next = leaf->next;
        m_pages.clear();
        auto n = load(next);
        if (!n) {
            discard();
            return n.status();
        }
        leaf = *n;
        if (!leaf->leaf) {
            discard();
            return Status::corruption("index leaf " + std::to_string(next) + " links to a non-leaf page");
        }
        it = leaf->entries.begin();
    }
    discard();
    return false;
}

Result<std::vector<Entry>> IndexTree::all() { return range(std::nullopt, std::nullopt); }

// Adding an identical entry again is a successful no-op. keyIsNew reports whether no other entry
// already had the key. m_changedLevels gathers the intermediate levels whose separators changed,
// so that fixUp checks only those levels (and the leaf) for overflow.
Status IndexTree::insert(Bytes key, RowId row, bool* keyIsNew) {
    if (keyIsNew) *keyIsNew = false;
    JET_TRY(begin());
    Entry e;
    e.key = std::move(key);
    e.dataPage = row.page;
    e.dataRow = static_cast<uint8_t>(row.slot);
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(e, path);
    if (!leafR) {
        discard();
        return leafR.status();
    }
    Page* leaf = *leafR;
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                               [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
    if (it != leaf->entries.end() && compareEntries(*it, e) == 0) {
        discard();
        return Status::ok();
    }
    size_t pos = static_cast<size_t>(it - leaf->entries.begin());
    if (keyIsNew) {
        auto isNew = keyAbsentAround(leaf, pos, e.key);
        if (!isNew) {
            discard();
            return isNew.status();
        }
        *keyIsNew = *isNew;
        it = leaf->entries.begin() + static_cast<std::ptrdiff_t>(pos);
    }
    // Each entry counts as its key length plus 4 in the running total that the leaf size checks
    // use.
    if (leaf->bytesKnown) leaf->entryBytes += e.key.size() + 4;
    leaf->entries.insert(it, std::move(e));
    leaf->dirty = true;
    m_changedLevels = 0;
    if (pos + 1 == leaf->entries.size()) {
        // A new last entry: the separators that name it change.
        const Entry& last = leaf->entries.back();
        // Walks from the leaf's parent upward. Unknown tail separators need no update because
        // encode fills them. The walk stops where this subtree is not its parent's last child.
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
    // A failed fixUp may leave half-made splits in memory. discard(true) drops them and breaks the
    // cache if held pages were touched.
    Status s = fixUp(path, leaf);
    if (!s) {
        discard(true);
        return s;
    }
    return flush();
}

// Entries with equal keys are neighbours in leaf order: the key is new when neither the entry before position `pos`
// of `leaf` nor the one at it (across the leaf links, past empty leaves) has it.
Result<bool> IndexTree::keyAbsentAround(Page* leaf, size_t pos, const Bytes& key) {
    if (pos > 0) {
        if (leaf->entries[pos - 1].key == key) return false;
    } else {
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

// The per-entry byte total is worked out once after a load or a move, then kept in the page.
size_t IndexTree::leafPacked(Page& page) {
    if (page.entries.empty()) return 0;
    if (!page.bytesKnown) {
        page.entryBytes = 0;
        for (const Entry& e : page.entries) page.entryBytes += e.key.size() + 4;
        page.bytesKnown = true;
    }
    return leafPackedSize(page.entryBytes, page.entries.size(), page.entries.front(), page.entries.back());
}

// Goes from the leaf (level path.size()) up to the root (level 0). A split marks the level above
// as changed, so the next turn of the loop checks that parent. Intermediate sizes leave out the
// last entry, because it is stored as the tail pointer.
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
            if (stored > 1) --stored;
            packed = packedSize(page->entries.data(), stored, false);
        }
        if (packed <= m_layout.maxEntryBytes()) continue;
        // An overflowing rightmost leaf splits at its end, so keys that keep arriving in ascending
        // order leave full pages behind.
        bool atEnd = page->next == 0 && page->leaf && level == path.size();
        JET_TRY(split(path, level, page, atEnd));
    }
    return Status::ok();
}

// A leaf that overflowed hands entries to a neighbour under the same parent with room to spare, evening out the two
// pages, before it splits: pages then fill well beyond half when rows come in no particular key order.
Result<bool> IndexTree::shiftToNeighbour(std::vector<Step>& path, Page* page) {
    if (path.empty() || !page->leaf || page->entries.size() < 2) return false;
    const size_t limit = m_layout.maxEntryBytes();
    Page* parent = m_pages.at(path.back().page);
    const size_t c = path.back().child;
    auto bytesOf = [](const std::vector<Entry>& entries, size_t from, size_t to) {
        size_t sum = 0;
        for (size_t i = from; i < to; ++i) sum += entries[i].key.size() + 4;
        return sum;
    };
    // Tries the right neighbour first, then the left. Only siblings under the same parent qualify,
    // so a single separator has to change.
    for (int side : {+1, -1}) {
        if ((side > 0 && c + 1 >= parent->entries.size()) || (side < 0 && c == 0)) continue;
        auto other = load(parent->entries[c + size_t(side)].child);
        if (!other) return other.status();
        Page* n = *other;
        if (!n->leaf) continue;
        // The neighbour needs at least 16 bytes of spare room.
        if (leafPacked(*n) + 16 > limit) continue;  // no room worth the move
        const size_t count = page->entries.size();
        const size_t mine = bytesOf(page->entries, 0, count), theirs = bytesOf(n->entries, 0, n->entries.size());
        // Example: 3000 bytes here and 1000 there give a target of 2000. Entries move from the
        // facing end until at most 2000 remain here, and at least one entry always stays.
        const size_t target = (mine + theirs) / 2;
        size_t move = 0, left = mine;
        while (move + 1 < count && left > target) {
            left -= bytesOf(page->entries, side > 0 ? count - move - 1 : move, side > 0 ? count - move : move + 1);
            ++move;
        }
        if (move == 0) continue;
        // Sizes of the two pages after the move, worked out before anything moves.
        const size_t movedBytes = mine - left;
        const Entry& joinedFirst = side > 0 ? page->entries[count - move] : (n->entries.empty() ? page->entries[0]
                                                                                                : n->entries.front());
        const Entry& joinedLast = side > 0 ? (n->entries.empty() ? page->entries.back() : n->entries.back())
                                           : page->entries[move - 1];
        const size_t joinedCount = n->entries.size() + move;
        const Entry& restFirst = side > 0 ? page->entries.front() : page->entries[move];
        const Entry& restLast = side > 0 ? page->entries[count - move - 1] : page->entries.back();
        // If either resulting page would still overflow, this side is skipped before anything has
        // moved.
        if (leafPackedSize(theirs + movedBytes, joinedCount, joinedFirst, joinedLast) > limit ||
            leafPackedSize(left, count - move, restFirst, restLast) > limit)
            continue;
        if (side > 0) {
            n->entries.insert(n->entries.begin(), std::make_move_iterator(page->entries.end() - long(move)),
                              std::make_move_iterator(page->entries.end()));
            page->entries.resize(count - move);
            // Moving right changes this page's last entry, so its own separator follows. The right
            // neighbour's last entry, and its separator, stay the same.
            setSeparator(parent->entries[c], page->entries.back());
        } else {
            n->entries.insert(n->entries.end(), std::make_move_iterator(page->entries.begin()),
                              std::make_move_iterator(page->entries.begin() + long(move)));
            page->entries.erase(page->entries.begin(), page->entries.begin() + long(move));
            setSeparator(parent->entries[c - 1], n->entries.back());
        }
        page->dirty = n->dirty = parent->dirty = true;
        // Byte totals are recomputed on their next use.
        page->bytesKnown = n->bytesKnown = false;
        return true;
    }
    return false;
}

// A leaf that is not at the end first tries shifting entries to a neighbour. In the append case,
// all entries but the last stay if they fit. Otherwise the split comes where the left part first
// holds half the key bytes. Example: key sizes 4, 4, 4, 4 give a total of 16; acc reaches 8 at
// i=1, so k=2.
Status IndexTree::split(std::vector<Step>& path, size_t level, Page* page, bool appendAtEnd) {
    const size_t n = page->entries.size();
    // A single entry that still overflows cannot be split.
    if (n < 2) return Status::corruption("index entry larger than a page");
    // The parent gains an entry or a new separator.
    if (level > 0) m_changedLevels |= uint64_t(1) << (level - 1);
    if (!appendAtEnd && page->leaf && level == path.size()) {
        auto shifted = shiftToNeighbour(path, page);
        if (!shifted) return shifted.status();
        if (*shifted) return Status::ok();
    }
    size_t k;
    size_t trial = n - 1;
    // For an intermediate page, the entry that will become the tail is left out of the size, as in
    // fixUp.
    if (!page->leaf && trial > 1) --trial;
    if (appendAtEnd && packedSize(page->entries.data(), trial, page->leaf) <= m_layout.maxEntryBytes()) {
        k = n - 1;
    } else {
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

    // New pages belong to the cache and join this call's pages, so flush writes or holds them.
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
    // The new page goes right after the old one in the sibling chain, and the old next page's back
    // link is repointed.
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
    // The old separator named the whole page's last entry, which now lies on the new page, so it
    // moves there. The old page gets a separator for its new last entry.
    Entry oldSep = parent->entries[c];
    setSeparator(parent->entries[c], page->entries.back());
    oldSep.child = fresh->number;
    parent->entries.insert(parent->entries.begin() + static_cast<long>(c) + 1, std::move(oldSep));
    parent->dirty = true;
    return Status::ok();
}

// Used by remove as a fallback: it walks every entry of the index to find the row.
Result<std::optional<Entry>> IndexTree::findRow(RowId row) {
    auto entries = all();
    if (!entries) return entries.status();
    for (const Entry& e : *entries)
        if (e.rowId() == row) return std::optional<Entry>(e);
    return std::optional<Entry>();
}

// Unlinks an emptied page from its siblings, queues it to be freed at flush, and removes its
// separator from the parent. A parent left empty is dropped the same way, except the root, which
// becomes an empty leaf. If the removed separator was the parent's last, the separators above
// follow the parent's new last entry.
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
    // The page is marked clean so that flush does not encode a page that is about to be freed.
    page->dirty = false;
    m_pages.erase(page->number);

    // path.back() is the page's parent because the path is popped as the recursion climbs.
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

// Every level is marked changed, so fixUp rechecks each page on the path. keyGone reports whether
// no entry with the key remains.
Status IndexTree::remove(const Bytes& key, RowId row, bool* keyGone) {
    if (keyGone) *keyGone = false;
    JET_TRY(begin());
    Entry e;
    e.key = key;
    e.dataPage = row.page;
    e.dataRow = static_cast<uint8_t>(row.slot);
    std::vector<Step> path;
    path.reserve(8);
    auto leafR = descend(e, path);
    if (!leafR) {
        discard();
        return leafR.status();
    }
    Page* leaf = *leafR;
    auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                               [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
    if (it == leaf->entries.end() || compareEntries(*it, e) != 0) {
        // The stored key differs from the one given (written under other rules): find the entry by row.
        discard();
        auto found = findRow(row);
        if (!found) return found.status();
        if (!*found) return Status::notFound("index has no entry for row " + std::to_string(row.page) + ":" +
                                             std::to_string(row.slot));
        e = **found;
        path.clear();
        leafR = descend(e, path);
        if (!leafR) {
            discard();
            return leafR.status();
        }
        leaf = *leafR;
        it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), e,
                              [](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
        if (it == leaf->entries.end() || compareEntries(*it, e) != 0) {
            discard();
            return Status::corruption("index entry of row " + std::to_string(row.page) + ":" +
                                      std::to_string(row.slot) + " is out of place");
        }
    }
    bool wasLast = it + 1 == leaf->entries.end();
    const size_t pos = static_cast<size_t>(it - leaf->entries.begin());
    // The key is copied only when keyGone is asked for, because erase destroys the entry.
    const Bytes removedKey = keyGone ? it->key : Bytes();
    if (leaf->bytesKnown) leaf->entryBytes -= it->key.size() + 4;
    leaf->entries.erase(it);
    leaf->dirty = true;
    m_changedLevels = ~uint64_t(0);
    Status s;
    if (keyGone) {
        // Equal keys are neighbours: the key is gone when neither the entry before the removed one nor the one
        // now in its place has it.
        auto absent = keyAbsentAround(leaf, pos, removedKey);
        if (!absent) {
            discard(true);
            return absent.status();
        }
        *keyGone = *absent;
    }
    // An emptied non-root leaf is dropped. An emptied root stays as an empty leaf.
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
    // A refreshed separator can carry a longer key than the one it replaced, so pages on the path
    // may need splitting.
    if (s && leaf) s = fixUp(path, leaf);
    if (!s) {
        discard(true);
        return s;
    }
    return flush();
}

// Returns every leaf entry in order and adds a line to `problems` for each damage found: cycles,
// unreadable pages, uneven leaf depth, empty leaves, out-of-order entries and separators below
// their child's last entry. Held pages are written first, so the file holds everything the walk
// reads.
Result<std::vector<Entry>> IndexTree::check(std::vector<std::string>& problems) {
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
            // A page seen before is reported and not walked again, so a cycle ends that branch.
            if (depth > static_cast<int>(kMaxDepth) || !seen.insert(number).second) {
                where("reached twice (page cycle)");
                return Status::ok();
            }
            auto pageR = tree.load(number);
            if (!pageR) {
                where(pageR.status().message());
                return Status::ok();
            }
            // The page is copied before m_pages is cleared, because a later load with m_pages
            // empty may drop clean cached pages, this one included.
            Page page = **pageR;
            tree.m_pages.clear();
            if (page.leaf) {
                if (leafDepth < 0) leafDepth = depth;
                if (leafDepth != depth && number != tree.m_root) where("leaf at an uneven depth");
                if (page.entries.empty() && number != tree.m_root) where("empty leaf page");
                for (const Entry& e : page.entries) {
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
    Status s = w.walk(m_root, 0, last);
    discard();
    if (!s) return s;
    // Sibling links are checked only when the walk found nothing else, since a damaged walk gives
    // no reliable leaf order.
    if (problems.size() == before) {
        for (size_t i = 0; i < leaves.size(); ++i) {
            auto pageR = load(leaves[i]);
            if (!pageR) return pageR.status();
            uint32_t prev = i ? leaves[i - 1] : 0;
            uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
            if ((*pageR)->prev != prev || (*pageR)->next != next)
                problems.push_back(where(leaves[i]) + "leaf links do not follow the leaf order");
            // Each leaf is released after its check, so memory stays flat over many leaves.
            discard();
        }
    }
    return out;
}

}  // namespace jet::index

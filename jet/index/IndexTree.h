// One physical index as a B-tree of index pages: look-ups, entry insertion and removal with page splits, new root
// levels and freed pages. Knows entries and pages, not rows or files: pages come and go through IndexPageIo.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "jet/file/Pager.h"
#include "jet/index/IndexPage.h"

namespace jet::index {

// Page access for index upkeep, given by the layer that owns the file (the pager and its journal).
class IndexPageIo {
public:
    virtual ~IndexPageIo() = default;
    virtual uint32_t pageSize() const = 0;
    // Fills `out` (pageSize bytes) with the page.
    virtual Status readPage(uint32_t page, uint8_t* out) = 0;
    virtual Status writePage(uint32_t page, const uint8_t* data) = 0;
    // A fresh page for the index (the caller records it in the index's owned pages if it keeps them).
    virtual Result<uint32_t> allocatePage() = 0;
    virtual Status freePage(uint32_t page) = 0;
    // Index `realIndex` of the table took (`owned`) or gave back a page: the owner's record of its pages follows.
    virtual Status notePageOwner(int /*realIndex*/, uint32_t /*page*/, bool /*owned*/) { return Status::ok(); }
    // Index `realIndex` received an entry whose key no other entry had.
    virtual Status noteNewKey(int /*realIndex*/) { return Status::ok(); }
    // The last entry with a key left the index.
    virtual Status noteKeyGone(int /*realIndex*/) { return Status::ok(); }
    // A number that changes whenever any page of the file changes (writes, rollbacks), or 0 when not kept. While
    // it stands still, decoded pages are used without reading them again.
    virtual uint64_t changeCount() const { return 0; }
    // Whether changed pages may stay decoded between calls (needs a change count): `hold` hands such a page to the
    // holder, which writes it when the page is read by anyone else or committed, and drops it on rollback.
    virtual bool defersWrites() const { return false; }
    // How many decoded pages an index keeps between calls.
    virtual size_t pagesToKeep() const { return 8192; }
    virtual void hold(uint32_t /*page*/, PageHolder& /*holder*/) {}
    virtual void unhold(uint32_t /*page*/) {}
};

struct KeyBound {
    Bytes key;
    bool inclusive = true;
};

// Decoded pages kept between calls (IndexPageCache.h).
class IndexPageCache;

class IndexTree {
public:
    IndexTree(IndexPageIo& io, const PageLayout& layout, uint32_t rootPage, uint32_t tdefPage,
              std::shared_ptr<IndexPageCache> cache = nullptr);
    ~IndexTree();
    IndexTree(IndexTree&&) noexcept;
    static std::shared_ptr<IndexPageCache> newCache();

    // Entries whose key lies between the bounds, in index order. A bound matches every key that starts with it,
    // so a bound of fewer columns than the index covers all keys with those leading columns.
    Result<std::vector<Entry>> range(const std::optional<KeyBound>& low, const std::optional<KeyBound>& high);
    Result<std::vector<Entry>> equal(const Bytes& key) { return range(KeyBound{key, true}, KeyBound{key, true}); }
    // True when an entry has exactly `key` (other than one for `except`).
    Result<bool> contains(const Bytes& key, std::optional<RowId> except = std::nullopt);
    // Every entry in leaf order (walking the leaf links).
    Result<std::vector<Entry>> all();

    // `keyIsNew`, when given, tells whether no other entry had `key` (false when the entry was already there).
    Status insert(Bytes key, RowId row, bool* keyIsNew = nullptr);
    // Removes the entry for `row`; when no entry has `key` for it, the one with the row pointer is removed.
    // NotFound when the index has no entry for the row. `keyGone`, when given, tells whether no other entry has the
    // removed entry's key.
    Status remove(const Bytes& key, RowId row, bool* keyGone = nullptr);

    // Writes an empty leaf root page.
    static void emptyRoot(uint8_t* out, const PageLayout& layout, uint32_t tdefPage);

    // Structural check: page types, order inside and across pages, separators, leaf links. Adds text to
    // `problems`; returns the entries in leaf order.
    Result<std::vector<Entry>> check(std::vector<std::string>& problems);

public:
    struct Page {
        uint32_t number = 0;
        bool leaf = true;
        uint32_t prev = 0, next = 0;
        std::vector<Entry> entries;  // intermediate: one per child, the tail child last
        bool dirty = false;
        bool held = false;         // changed by an earlier call, written only when asked for (see IndexPageIo::hold)
        std::vector<uint8_t> raw;  // the page as last read or written
        uint64_t stamp = 0;        // the file's change count when `raw` was known to match the file
        // Leaf pages: the sum of key and row pointer bytes of the entries, kept up to date while `bytesKnown`.
        size_t entryBytes = 0;
        bool bytesKnown = false;
    };

private:
    // Pages touched by one call: a handful, kept sorted by number in a flat vector.
    class TouchedPages {
    public:
        using Item = std::pair<uint32_t, Page*>;
        using Iterator = std::vector<Item>::iterator;
        TouchedPages() { m_items.reserve(8); }  // a call touches a root-to-leaf path and a few neighbours
        Iterator begin() { return m_items.begin(); }
        Iterator end() { return m_items.end(); }
        bool empty() const { return m_items.empty(); }
        void clear() { m_items.clear(); }
        Iterator find(uint32_t number) {
            auto it = lowerBound(number);
            return it != m_items.end() && it->first == number ? it : m_items.end();
        }
        Page*& operator[](uint32_t number) {
            auto it = lowerBound(number);
            if (it == m_items.end() || it->first != number) it = m_items.insert(it, Item{number, nullptr});
            return it->second;
        }
        void emplace(uint32_t number, Page* page) {
            Page*& slot = (*this)[number];
            if (!slot) slot = page;
        }
        // The page must have been touched.
        Page* at(uint32_t number) { return find(number)->second; }
        void erase(uint32_t number) {
            auto it = find(number);
            if (it != m_items.end()) m_items.erase(it);
        }

    private:
        Iterator lowerBound(uint32_t number) {
            return std::lower_bound(m_items.begin(), m_items.end(), number,
                                    [](const Item& item, uint32_t n) { return item.first < n; });
        }
        std::vector<Item> m_items;
    };

    struct Step {
        uint32_t page;
        size_t child;  // index into entries taken at this level
    };

    // One call's hold on the pages it touches. When the call ends, on every return path, the pages it loaded are
    // let go, and the ones it changed in memory without writing are dropped (see discard).
    class CallScope {
    public:
        explicit CallScope(IndexTree& tree) : m_tree(tree) {}
        ~CallScope() { m_tree.discard(m_changed); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        // From here on the call's pages may differ from the file.
        void changing() { m_changed = true; }
        // Lets the pages go now; the call starts afresh.
        void end() { m_tree.discard(m_changed); }

    private:
        IndexTree& m_tree;
        bool m_changed = false;
    };

    friend class IndexPageCache;

    static void setSeparator(Entry& sep, const Entry& last) {
        sep.key = last.key;
        sep.dataPage = last.dataPage;
        sep.dataRow = last.dataRow;
        sep.known = last.known;
    }

    Result<Page*> load(uint32_t number);
    Status flush();
    // Ends a call (through CallScope): lets the touched pages go. `changed`: pages may have been changed in memory
    // and not written, and are dropped.
    void discard(bool changed);
    // Encodes and writes the held pages `numbers`.
    Status writePages(std::vector<uint32_t> numbers);
    // Starts a call: notes the file's change count and keeps the cache within bounds.
    Status begin();
    void dropCleanPages();
    void stampTouched();
    // Index of the child to descend into for `target`.
    static size_t childFor(const Page& page, const Entry& target);
    // Descends to the leaf for `target`, recording the path (without the leaf).
    Result<Page*> descend(const Entry& target, std::vector<Step>& path);
    Result<Entry> lastOf(uint32_t page);
    // Packed size of a leaf's entries, keeping the page's byte sum.
    static size_t leafPacked(Page& page);
    Status fixUp(std::vector<Step>& path, Page* leaf);
    Result<bool> keyAbsentAround(Page* leaf, size_t pos, const Bytes& key);
    Status split(std::vector<Step>& path, size_t level, Page* page, bool appendAtEnd);
    Result<bool> shiftToNeighbour(std::vector<Step>& path, Page* page);
    Status dropPage(std::vector<Step>& path, Page* page);
    Status encode(const Page& page, std::vector<uint8_t>& buffer);
    Result<std::optional<Entry>> findRow(RowId row);

    IndexPageIo& m_io;
    PageLayout m_layout;
    uint32_t m_root;
    uint32_t m_tdef;
    std::shared_ptr<IndexPageCache> m_cache;
    bool m_defer = false;
    TouchedPages m_pages;  // pages touched by the current call (owned by the cache)
    std::vector<uint32_t> m_freed;
    std::vector<uint8_t> m_buffer;
    uint64_t m_now = 0;            // the file's change count at the start of the current call
    uint64_t m_changedLevels = 0;  // intermediate levels of the current path whose entries changed (bit per level)
};

}  // namespace jet::index

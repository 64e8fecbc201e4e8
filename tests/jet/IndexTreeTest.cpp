// The index B-tree over an in-memory page store: random inserts and removals against a model, with page splits,
// new root levels, freed pages, and look-ups.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"

using namespace jet;
using namespace jet::index;

namespace {

// MemoryPages keeps every page in a std::map keyed by page number. It counts reads and writes, can
// be told to fail writes, and keeps a change counter that the tree can read through changeCount().
class MemoryPages : public IndexPageIo {
public:
    explicit MemoryPages(uint32_t pageSize) : m_pageSize(pageSize) {}
    uint32_t pageSize() const override { return m_pageSize; }
    // Reading a page that was never allocated, or has been freed, returns an I/O error instead of
    // data, so a tree that follows a stale page number fails visibly.
    Status readPage(uint32_t page, uint8_t* out) override {
        auto it = m_pages.find(page);
        if (it == m_pages.end()) return Status::ioError("no page " + std::to_string(page));
        std::copy(it->second.begin(), it->second.end(), out);
        ++reads;
        return Status::ok();
    }
    Status writePage(uint32_t page, const uint8_t* data) override {
        // With failWritesAfter at -1, no write fails. With N, the first N writes succeed and every
        // later one returns "disk full" without counting and without touching the stored page.
        if (failWritesAfter >= 0 && writes >= failWritesAfter) return Status::ioError("disk full");
        ++writes;
        ++m_changes;
        // Stores exactly m_pageSize bytes. The entry is created if the page number was never
        // allocated.
        m_pages[page].assign(data, data + m_pageSize);
        return Status::ok();
    }
    // When countChanges is false this always reports 0, so the tree gets no signal that pages
    // changed under it. IndexTreeCache runs both settings.
    uint64_t changeCount() const override { return countChanges ? m_changes : 0; }
    // What a journal rollback does: the file goes back to an earlier state.
    std::map<uint32_t, std::vector<uint8_t>> snapshot() const { return m_pages; }
    // Bumping the counter here makes a rollback look like a change, so a tree that compares change
    // counts drops what it decoded before.
    void restore(std::map<uint32_t, std::vector<uint8_t>> pages) {
        m_pages = std::move(pages);
        ++m_changes;
    }
    // Numbers start at 10 and only grow, so a freed number is never handed out again. A new page
    // is all zeros until written.
    Result<uint32_t> allocatePage() override {
        uint32_t n = m_next++;
        m_pages[n].assign(m_pageSize, 0);
        return n;
    }
    // Erasing a page that is not present is reported as invalidArgument, so a double free shows up
    // in the tree's returned status.
    Status freePage(uint32_t page) override {
        if (!m_pages.erase(page)) return Status::invalidArgument("page freed twice");
        ++m_changes;
        return Status::ok();
    }
    // Counts live pages only. Freed pages are erased, which lets the tests check both splits and
    // freeing.
    size_t pageCount() const { return m_pages.size(); }

    int reads = 0;
    int writes = 0;
    int failWritesAfter = -1;
    bool countChanges = true;

private:
    uint64_t m_changes = 1;
    uint32_t m_pageSize;
    uint32_t m_next = 10;
    std::map<uint32_t, std::vector<uint8_t>> m_pages;
};

// Jet 3 uses 2048-byte pages and Jet 4 uses 4096. The root is the first page allocated (number 10)
// and gets an empty root written at once. The same 2 is passed to emptyRoot and to every IndexTree
// built by tree().
struct Fixture {
    explicit Fixture(JetVersion v)
        : layout(PageLayout::of(v, v == JetVersion::Jet3 ? 2048 : 4096)), pages(layout.pageSize) {
        root = *pages.allocatePage();
        std::vector<uint8_t> buf(layout.pageSize);
        IndexTree::emptyRoot(buf.data(), layout, 2);
        EXPECT_TRUE(pages.writePage(root, buf.data()));
    }
    // Each call builds a new IndexTree over the same pages and root, so any number of trees share
    // the stored state.
    IndexTree tree() { return IndexTree(pages, layout, root, 2); }
    PageLayout layout;
    MemoryPages pages;
    uint32_t root = 0;
};

// Encodes one text column as an index key. Passing asc = false gives the descending encoding of
// the same text.
Bytes textKey(const std::string& s, bool asc = true) {
    Bytes k;
    KeyColumn c;
    c.type = ColumnType::Text;
    c.ascending = asc;
    EXPECT_TRUE(appendKey(k, Value(s), c));
    return k;
}

using Model = std::set<std::pair<Bytes, RowId>>;

// The model is a set ordered by (key bytes, RowId), so walking it gives the order all() must
// return. Any extra, missing or misordered entry fails the element-by-element comparison. The
// count from check() must match the model too.
void expectSame(IndexTree& t, const Model& model) {
    std::vector<std::string> problems;
    auto checked = t.check(problems);
    ASSERT_TRUE(checked) << checked.status().toString();
    EXPECT_TRUE(problems.empty()) << problems.front();
    auto all = t.all();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), model.size());
    size_t i = 0;
    for (const auto& [k, id] : model) {
        EXPECT_EQ((*all)[i].key, k);
        EXPECT_EQ((*all)[i].rowId(), id);
        ++i;
    }
    EXPECT_EQ(checked->size(), model.size());
}

// Builds 1 to 4 parts followed by a number from 0 to 499. With 17 parts, many rows repeat a key or
// differ only in case or accent, which exercises duplicates and collation.
std::string randomName(std::mt19937& rng) {
    static const char* parts[] = {"Rossi",  "Bianchi", "Città",   "perché", "Müller",  "Straße",
                                  "NOUGAT", "élan",    "o'brien", "co-op",  "Ødegård", "zeta",
                                  "ÀÉÎÕÜ",  "abc",     "ABC",     "  ",     "x"};
    std::string s;
    int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) s += parts[rng() % (sizeof(parts) / sizeof(*parts))];
    s += std::to_string(rng() % 500);
    return s;
}

}  // namespace

class IndexTreeRandom : public ::testing::TestWithParam<JetVersion> {};

TEST_P(IndexTreeRandom, InsertsAndRemovesKeepTheTreeExact) {
    Fixture f(GetParam());
    IndexTree t = f.tree();
    Model model;
    std::mt19937 rng(12345);
    uint32_t nextRow = 0;
    std::vector<std::pair<Bytes, RowId>> live;
    // Grow to several levels, then shrink back with removals mixed in, then empty.
    for (int round = 0; round < 6000; ++round) {
        // While live is empty the test always adds. Before round 4000 it adds with chance 3/4, and
        // after that with chance 1/4, so the tree grows and then shrinks.
        bool add = live.empty() || (round < 4000 ? rng() % 4 != 0 : rng() % 4 == 0);
        if (add) {
            Bytes k = textKey(randomName(rng), rng() % 5 != 0);
            // Packs 40 rows per page starting at page 100, which keeps every RowId unique. For
            // example, nextRow 85 gives {102, 5}.
            RowId id{100 + nextRow / 40, static_cast<uint16_t>(nextRow % 40)};
            ++nextRow;
            ASSERT_TRUE(t.insert(k, id));
            model.insert({k, id});
            live.push_back({k, id});
        } else {
            size_t at = rng() % live.size();
            ASSERT_TRUE(t.remove(live[at].first, live[at].second));
            model.erase(live[at]);
            // Moves the last entry into the removed slot and pops, which keeps removal
            // constant-time. The order of live does not matter.
            live[at] = live.back();
            live.pop_back();
        }
        // Runs a full comparison at rounds 1499, 2999, 4499 and 5999, in the middle of growth and
        // of shrinking.
        if (round % 1500 == 1499) expectSame(t, model);
    }
    expectSame(t, model);
    const size_t pagesWhenBig = f.pages.pageCount();
    EXPECT_GT(pagesWhenBig, 5u);  // splits happened
    for (const auto& [k, id] : live) ASSERT_TRUE(t.remove(k, id));
    model.clear();
    expectSame(t, model);
    EXPECT_EQ(f.pages.pageCount(), 1u);  // every page but the root was freed
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexTreeRandom, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

TEST(IndexTree, SequentialInsertsFillPagesAndGrowNewRoots) {
    Fixture f(JetVersion::Jet3);
    IndexTree t = f.tree();
    Model model;
    // Long keys go in strictly ascending order, so every insert appends at the right-hand edge of
    // the tree.
    for (int i = 0; i < 20000; ++i) {
        Bytes k;
        KeyColumn c;
        c.type = ColumnType::Long;
        ASSERT_TRUE(appendKey(k, Value(i), c));
        // Uses 50 slots per page from page 1000, so i = 12345 maps to {1246, 45}.
        RowId id{static_cast<uint32_t>(1000 + i / 50), static_cast<uint16_t>(i % 50)};
        ASSERT_TRUE(t.insert(k, id));
        model.insert({k, id});
    }
    expectSame(t, model);
    // 20000 entries of 9 bytes on 1800-byte pages: appends keep pages nearly full.
    EXPECT_LT(f.pages.pageCount(), 20000u * 9 / 1800 * 5 / 4);
    // Three levels: a look-up reads one page per level.
    f.pages.reads = 0;
    Bytes k;
    KeyColumn c;
    c.type = ColumnType::Long;
    ASSERT_TRUE(appendKey(k, Value(12345), c));
    auto hits = t.equal(k);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].rowId(), (RowId{1000 + 12345 / 50, 12345 % 50}));
    // The bound of 4 reads covers one page per level of a three-level tree plus one more.
    EXPECT_LE(f.pages.reads, 4);
}

TEST(IndexTree, DuplicatesRangesAndPrefixBounds) {
    Fixture f(JetVersion::Jet4);
    IndexTree t = f.tree();
    // Only the accent in "béta" makes a different key. The three case variants collate to one key.
    const char* names[] = {"alpha", "Beta", "beta", "BETA", "gamma", "delta", "béta"};
    // Row r gets names[r % 7] on page 50, slot r, so rowIds grow with r.
    for (uint16_t r = 0; r < 300; ++r) ASSERT_TRUE(t.insert(textKey(names[r % 7]), RowId{50, r}));
    auto eq = t.equal(textKey("BeTa"));
    ASSERT_TRUE(eq);
    size_t betas = 0;  // "Beta", "beta", "BETA" share one key; "béta" does not
    // 300 = 42 * 7 + 6, so residues 0 to 5 occur 43 times and residue 6 occurs 42 times. Residues
    // 1 to 3 give 129 expected hits.
    for (uint16_t r = 0; r < 300; ++r) betas += (r % 7 >= 1 && r % 7 <= 3);
    EXPECT_EQ(eq->size(), betas);
    // Entries with equal keys must come back in ascending RowId order.
    for (size_t i = 1; i < eq->size(); ++i) EXPECT_LT((*eq)[i - 1].rowId(), (*eq)[i].rowId());
    auto contains = t.contains(textKey("gamma"));
    ASSERT_TRUE(contains);
    EXPECT_TRUE(*contains);
    auto missing = t.contains(textKey("epsilon"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    auto range = t.range(KeyBound{textKey("beta"), false}, KeyBound{textKey("delta"), true});
    ASSERT_TRUE(range);
    // Between "beta" (excluded) and "delta" (included): "béta" and "delta".
    size_t expected = 0;
    for (uint16_t r = 0; r < 300; ++r)
        if (std::string(names[r % 7]) == "béta" || std::string(names[r % 7]) == "delta") ++expected;
    EXPECT_EQ(range->size(), expected);
}

class IndexTreeCache : public ::testing::TestWithParam<bool> {};

// The parameter decides whether changeCount() reveals changes. The rolled-back pages must be seen
// either way.
TEST_P(IndexTreeCache, PagesRolledBackUnderTheTreeAreSeen) {
    Fixture f(JetVersion::Jet4);
    f.pages.countChanges = GetParam();
    IndexTree t = f.tree();
    Model model;
    for (uint16_t r = 0; r < 3000; ++r) {
        // 37 and 3000 share no factor, so r * 37 % 3000 visits every number 0 to 2999 once, out of
        // order. r = 0 gives "key0" and r = 1 gives "key37".
        Bytes k = textKey("key" + std::to_string(r * 37 % 3000));
        // "key0" is r = 0, so its RowId is {70, 0}. That is exactly the entry removed below.
        ASSERT_TRUE(t.insert(k, RowId{70 + r / 100u, static_cast<uint16_t>(r % 100)}));
        model.insert({k, RowId{70 + r / 100u, static_cast<uint16_t>(r % 100)}});
    }
    auto before = f.pages.snapshot();
    for (uint16_t r = 0; r < 2000; ++r)
        ASSERT_TRUE(t.insert(textKey("later" + std::to_string(r)), RowId{900, static_cast<uint16_t>(r % 200)}));
    ASSERT_TRUE(t.remove(textKey("key0"), RowId{70, 0}));
    // Puts the pages back as they were after the first 3000 inserts. The same tree object t must
    // then read the old pages and forget the 2000 later inserts and the removal.
    f.pages.restore(before);
    expectSame(t, model);
    auto hit = t.equal(textKey("key37"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->size(), 1u);
    Bytes k = textKey("after");
    ASSERT_TRUE(t.insert(k, RowId{999, 1}));
    model.insert({k, RowId{999, 1}});
    expectSame(t, model);
}

INSTANTIATE_TEST_SUITE_P(ChangeCount, IndexTreeCache, ::testing::Bool());

TEST(IndexTree, AFailedPageWriteIsReported) {
    Fixture f(JetVersion::Jet4);
    IndexTree t = f.tree();
    // Set to the current write count, so the very next write fails.
    f.pages.failWritesAfter = f.pages.writes;
    Status s = t.insert(textKey("x"), RowId{1, 1});
    EXPECT_EQ(s.code(), StatusCode::IoError);
}

TEST(IndexTree, CorruptPagesAreReportedNotFollowed) {
    Fixture f(JetVersion::Jet4);
    IndexTree t = f.tree();
    // 2000 entries are enough to split the root, which turns it into a node page.
    for (uint16_t r = 0; r < 2000; ++r) ASSERT_TRUE(t.insert(textKey("name" + std::to_string(r)), RowId{60, r}));
    // Point the root's tail at itself: a cycle.
    auto pages = f.pages.snapshot();
    auto& root = pages.at(f.root);
    ASSERT_EQ(root[0], kNodePage);
    // The low byte gets the root's own page number (10, which fits in one byte) and the next byte
    // is cleared, so the tail points back at the root.
    root[f.layout.tailOffset] = static_cast<uint8_t>(f.root);
    root[f.layout.tailOffset + 1] = 0;
    f.pages.restore(pages);
    std::vector<std::string> problems;
    auto checked = t.check(problems);
    // Either outcome is accepted: check() fails outright, or it finishes and lists problems. It
    // must not loop forever.
    EXPECT_TRUE(!checked || !problems.empty());
    // A page that is not an index page.
    root[0] = 0x01;
    f.pages.restore(pages);
    auto found = t.equal(textKey("name5"));
    ASSERT_FALSE(found);
    // A look-up that meets a page of the wrong kind must return Corruption.
    EXPECT_EQ(found.status().code(), StatusCode::Corruption);
}

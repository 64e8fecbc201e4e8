// Space use of written files: tables copied row by row from files the real engine made take no more pages than
// the engine's own tables; deleted rows, long values and index pages leave room that later writes take again, so
// a file does not keep growing; all of it inside the journaled change.
#include <iostream>
#include <set>

#include "jet/db/DatabaseImpl.h"
#include "jet/space/DataPage.h"
#include "tests/jet/WriteSupport.h"

namespace {

using namespace writetest;
using jet::Value;

// The pages a table uses, by kind.
struct TablePages {
    size_t data = 0, longValue = 0, index = 0;
    size_t total() const { return data + longValue + index; }
};

jet::TableImpl* implOf(jet::Database& db, const std::string& name) {
    auto* t = tableOf(db, name);
    return t ? dynamic_cast<jet::TableImpl*>(t) : nullptr;
}

TablePages pagesOf(jet::Database& db, const std::string& name) {
    TablePages out;
    auto* t = implOf(db, name);
    if (!t) return out;
    auto data = t->dataPages();
    EXPECT_TRUE(data.isOk()) << data.status().toString();
    if (data.isOk()) out.data = data->size();
    std::set<uint32_t> lv;
    auto c = t->scan();
    EXPECT_TRUE(c.isOk());
    if (c.isOk()) {
        while (true) {
            auto more = (*c)->next();
            if (!more.isOk() || !*more) break;
            auto rows = t->longValueRowsOf((*c)->rowId());
            EXPECT_TRUE(rows.isOk()) << rows.status().toString();
            if (rows.isOk())
                for (auto at : *rows) lv.insert(at.page);
        }
    }
    out.longValue = lv.size();
    auto& pager = dynamic_cast<jet::DatabaseImpl&>(db).pager();
    const uint32_t tdef = t->def().definitionPage;
    for (uint32_t p = 0; p < pager.pageCount(); ++p) {
        auto pg = pager.page(p);
        if (!pg.isOk()) continue;
        jet::ByteView v = (*pg)->view();
        if ((v.u8(0) == jet::kPageIndexNode || v.u8(0) == jet::kPageIndexLeaf) && v.u32(4) == tdef) ++out.index;
    }
    return out;
}

// The design of a table as a new table takes it: its columns and the indexes that are not only the engine's
// companions of relationships.
jet::TableSpec specOf(const jet::TableDef& def, jet::JetVersion version) {
    jet::TableSpec spec;
    spec.name = def.name;
    for (const auto& c : def.columns) {
        jet::ColumnSpec cs;
        cs.name = c.name;
        cs.type = c.type;
        if (c.type == jet::ColumnType::Text)
            cs.size = uint16_t(version == jet::JetVersion::Jet4 ? c.length / 2 : c.length);
        cs.autoNumber = c.autoNumber;
        cs.required = c.required;
        cs.allowZeroLength = c.allowZeroLength;
        spec.columns.push_back(cs);
    }
    for (const auto& ix : def.indexes) {
        if (ix.foreignKey && !ix.primary) continue;
        jet::IndexSpec is;
        is.name = ix.name;
        for (const auto& col : ix.columns)
            for (const auto& c : def.columns)
                if (c.number == col.columnNumber) is.columns.emplace_back(c.name, col.ascending);
        is.primary = ix.primary;
        is.unique = ix.unique;
        is.ignoreNulls = ix.ignoreNulls;
        spec.indexes.push_back(is);
    }
    return spec;
}

struct EngineFile {
    const char* file;
    jet::JetVersion version;
    std::vector<const char*> tables;
};

class SizeAgainstEngine : public ::testing::TestWithParam<EngineFile> {};

// Copies `rows` into a new table of the same design in `db`.
void copyInto(jet::Database& db, const jet::TableDef& def, jet::JetVersion version, const std::vector<jet::Row>& rows) {
    auto table = db.createTable(specOf(def, version));
    ASSERT_TRUE(table.isOk()) << table.status().toString();
    ASSERT_TRUE(db.begin().isOk());
    for (const auto& row : rows) {
        auto id = (*table)->insert(jet::NewRow(row.begin(), row.end()));
        ASSERT_TRUE(id.isOk()) << def.name << ": " << id.status().toString();
    }
    ASSERT_TRUE(db.commit().isOk());
}

// Every listed table of a file the real engine wrote is copied, row by row in scan order, into a new file of ours
// with one table, and all of them together into one more file. Each of our tables takes no more data pages and no
// more long-value pages than the engine's; all tables together take no more pages (data, long values and indexes)
// than the engine's; the file holding them all is no larger than the engine's. The figures are printed.
//
// Index pages are compared over all tables only: the engine's files were compacted, which writes every index from
// sorted keys into nearly full pages, while rows added one by one fill index pages less where keys come unordered.
TEST_P(SizeAgainstEngine, CopiedTablesTakeNoMorePages) {
    VORLIX_NEEDS_FIXTURES();
    const EngineFile& param = GetParam();
    auto source = openDb(testpaths::fixture(param.file), true);
    ASSERT_TRUE(source);
    auto dir = testpaths::scratch(std::string("size-") + param.file);
    const auto allPath = dir / "all.mdb";
    jet::CreateOptions options;
    options.version = param.version;
    auto all = jet::Database::create(allPath.string(), options);
    ASSERT_TRUE(all.isOk()) << all.status().toString();
    size_t engineTotal = 0, ourTotal = 0;
    for (const char* name : param.tables) {
        auto* from = tableOf(*source, name);
        ASSERT_TRUE(from);
        const TablePages engine = pagesOf(*source, name);
        const std::vector<jet::Row> rows = readAll(*from);
        auto path = dir / (std::string(name) + ".mdb");
        {
            auto created = jet::Database::create(path.string(), options);
            ASSERT_TRUE(created.isOk()) << created.status().toString();
            copyInto(**created, from->def(), param.version, rows);
        }
        copyInto(**all, from->def(), param.version, rows);
        auto ours = openDb(path, true);
        ASSERT_TRUE(ours);
        const TablePages mine = pagesOf(*ours, name);
        EXPECT_EQ(readAll(*tableOf(*ours, name)), rows) << name;
        EXPECT_TRUE(problemsOf(*ours, name).empty()) << name;
        std::cout << param.file << " " << name << " (" << rows.size() << " rows): engine data " << engine.data
                  << ", long values " << engine.longValue << ", index " << engine.index << "; ours data " << mine.data
                  << ", long values " << mine.longValue << ", index " << mine.index << "\n";
        EXPECT_LE(mine.data, engine.data) << name;
        EXPECT_LE(mine.longValue, engine.longValue) << name;
        engineTotal += engine.total();
        ourTotal += mine.total();
    }
    all->reset();
    const auto engineSize = std::filesystem::file_size(testpaths::fixture(param.file));
    const auto ourSize = std::filesystem::file_size(allPath);
    std::cout << param.file << ": pages of the tables, engine " << engineTotal << ", ours " << ourTotal
              << "; file with all of them " << ourSize << " bytes, the engine's " << engineSize << " bytes\n";
    EXPECT_LE(ourTotal, engineTotal);
    EXPECT_LE(ourSize, engineSize);
    auto back = openDb(allPath, true);
    ASSERT_TRUE(back);
    auto report = back->check();
    ASSERT_TRUE(report.isOk());
    EXPECT_TRUE(report->problems.empty()) << report->problems.front();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SizeAgainstEngine,
                         ::testing::Values(EngineFile{"jet4_sample_many_rows_ole.mdb",
                                                      jet::JetVersion::Jet4,
                                                      {"Order Details", "Orders", "Customers", "Products", "Categories",
                                                       "Employees", "Suppliers"}},
                                           EngineFile{"jet3_sample_many_rows.mdb",
                                                      jet::JetVersion::Jet3,
                                                      {"Order Details", "Orders", "Customers", "Products", "Categories",
                                                       "Employees", "Suppliers"}}),
                         [](const auto& info) {
                             return std::string(info.param.version == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace

namespace {

std::string hexOf(const jet::Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

jet::Bytes pictureOf(size_t size, int seed) {
    jet::Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 7 + size_t(seed) * 13) & 0xFF);
    return b;
}

std::string memoOf(size_t size, int seed) {
    std::string s = "Nota " + std::to_string(seed) + " – perché più ";
    while (s.size() < size) s += char('a' + (s.size() + size_t(seed)) % 26);
    return s;
}

// The rows of the table of long values as the model holds them: name -> (memo, picture).
using Model = std::map<std::string, std::pair<Value, Value>>;

void expectReadersAgree(const std::filesystem::path& path, const std::string& table, const Model& model) {
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    auto report = db->check();
    ASSERT_TRUE(report.isOk());
    EXPECT_TRUE(report->problems.empty()) << report->problems.front();
    Model seen;
    for (const auto& r : readAll(*tableOf(*db, table))) seen[r[0].asText()] = {r[1], r[2]};
    EXPECT_EQ(seen, model);
    size_t exported = 0;
    for (const auto& r : mdbExport(path, table)) {
        auto it = model.find(r[0]);
        ASSERT_NE(it, model.end()) << r[0];
        ++exported;
        EXPECT_EQ(r[1], it->second.first.isNull() ? std::string(kNull) : it->second.first.asText()) << r[0];
        EXPECT_EQ(lowered(r[2]), it->second.second.isNull() ? std::string(kNull) : hexOf(it->second.second.asBytes()))
            << r[0];
    }
    EXPECT_EQ(exported, model.size());
    if (haveNodeReader()) {
        std::string json = nodeDump(path, table);
        EXPECT_NE(json.find("\"rowCount\":" + std::to_string(model.size())), std::string::npos) << json.substr(0, 300);
    }
}

class DeleteAndInsertAgain : public ::testing::TestWithParam<jet::JetVersion> {};

// A table with an index and long values of every size (inline, one page, page chains) is emptied and filled again
// several times: the room of the deleted rows, their long values and their index pages is taken again, so the file
// stays within a few pages of its size after the first fill. A round undone by a rollback leaves the rows as they
// were. The readers agree on the rows at the end.
TEST_P(DeleteAndInsertAgain, FileDoesNotGrow) {
    auto path = testpaths::scratch("reuse") / "reuse.mdb";
    jet::CreateOptions options;
    options.version = GetParam();
    const size_t pageSize = GetParam() == jet::JetVersion::Jet3 ? 2048 : 4096;
    const std::vector<size_t> pictures{0, 40, 1800, 6000, 20000};
    const std::vector<size_t> memos{0, 12, 300, 3000};
    const int kRows = 300;
    Model model;
    std::vector<uintmax_t> sizes;
    {
        auto created = jet::Database::create(path.string(), options);
        ASSERT_TRUE(created.isOk()) << created.status().toString();
        jet::Database& db = **created;
        jet::TableSpec spec;
        spec.name = "Schede";
        spec.columns = {{"Nome", jet::ColumnType::Text, 40, false, false, true, {}},
                        {"Note", jet::ColumnType::Memo, 0, false, false, true, {}},
                        {"Foto", jet::ColumnType::LongBinary, 0, false, false, true, {}},
                        {"Qta", jet::ColumnType::Long, 0, false, false, true, {}}};
        spec.indexes = {{"Nome", {{"Nome", true}}, false, false, false}};
        auto table = db.createTable(spec);
        ASSERT_TRUE(table.isOk()) << table.status().toString();
        jet::Table& t = **table;
        std::vector<jet::RowId> ids;
        auto fill = [&](int round) {
            ids.clear();
            model.clear();
            ASSERT_TRUE(db.begin().isOk());
            for (int i = 0; i < kRows; ++i) {
                const int n = i * 7 + round;  // each round has other values and other sizes in each place
                std::string name =
                    "Scheda " + std::to_string((i * 37 + round * 11) % kRows) + "/" + std::to_string(round);
                Value memo =
                    memos[size_t(n) % memos.size()] == 0 ? Value() : Value(memoOf(memos[size_t(n) % memos.size()], n));
                Value pic = pictures[size_t(n) % pictures.size()] == 0
                                ? Value()
                                : Value(pictureOf(pictures[size_t(n) % pictures.size()], n));
                auto id = t.insert(jet::NewRow{Value(name), memo, pic, Value(int64_t(n))});
                ASSERT_TRUE(id.isOk()) << id.status().toString();
                ids.push_back(*id);
                model[name] = {memo, pic};
            }
            ASSERT_TRUE(db.commit().isOk());
        };
        auto empty = [&]() {
            ASSERT_TRUE(db.begin().isOk());
            for (auto id : ids) ASSERT_TRUE(t.remove(id).isOk());
            ASSERT_TRUE(db.commit().isOk());
        };
        fill(0);
        sizes.push_back(std::filesystem::file_size(path));
        for (int round = 1; round <= 3; ++round) {
            empty();
            fill(round);
            sizes.push_back(std::filesystem::file_size(path));
        }
        // A round that is undone: the rows and the file's pages come back as they were.
        const Model kept = model;
        ASSERT_TRUE(db.begin().isOk());
        for (size_t i = 0; i < ids.size(); i += 2) ASSERT_TRUE(t.remove(ids[i]).isOk());
        for (int i = 0; i < kRows / 2; ++i)
            ASSERT_TRUE(t.insert(jet::NewRow{Value("Annullata " + std::to_string(i)), Value(memoOf(3000, i)),
                                             Value(pictureOf(20000, i)), Value(int64_t(i))})
                            .isOk());
        ASSERT_TRUE(db.rollback().isOk());
        model = kept;
        Model now;
        for (const auto& r : readAll(t)) now[r[0].asText()] = {r[1], r[2]};
        EXPECT_EQ(now, model);
    }
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_LE(sizes[i], sizes[0] + sizes[0] / 50 + 4 * pageSize)
            << "after round " << i << ": " << sizes[i] << " bytes, " << sizes[0] << " after the first fill";
    std::cout << "file after the first fill and after each round: ";
    for (auto s : sizes) std::cout << s << " ";
    std::cout << "\n";
    expectReadersAgree(path, "Schede", model);
}

INSTANTIATE_TEST_SUITE_P(Versions, DeleteAndInsertAgain,
                         ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4), [](const auto& info) {
                             return std::string(info.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace

namespace {

struct EngineTable {
    const char* file;
    const char* table;
};

class RefillEngineTable : public ::testing::TestWithParam<EngineTable> {};

// Every row of a table the real engine wrote is deleted and the same rows are added again: they go into the
// engine's data pages (compacted), the index pages freed on the way are taken again, and the file grows by a few
// pages at most. mdb-export reads exactly the rows the table had; the integrity check passes.
TEST_P(RefillEngineTable, SameRowsTakeTheSameRoom) {
    VORLIX_NEEDS_FIXTURES();
    auto path = testpaths::copyFixture(GetParam().file);
    const auto before = std::filesystem::file_size(path);
    const size_t pageSize = std::string(GetParam().file).rfind("jet3", 0) == 0 ? 2048 : 4096;
    std::vector<jet::Row> rows;
    {
        auto db = openDb(path);
        ASSERT_TRUE(db);
        auto* t = tableOf(*db, GetParam().table);
        ASSERT_TRUE(t);
        std::vector<jet::RowId> ids;
        auto c = t->scan();
        ASSERT_TRUE(c.isOk());
        while (true) {
            auto more = (*c)->next();
            ASSERT_TRUE(more.isOk());
            if (!*more) break;
            ids.push_back((*c)->rowId());
            rows.push_back((*c)->row());
        }
        ASSERT_TRUE(db->begin().isOk());
        for (auto id : ids) ASSERT_TRUE(t->remove(id).isOk());
        ASSERT_TRUE(db->commit().isOk());
        ASSERT_TRUE(db->begin().isOk());
        for (const auto& r : rows) {
            auto id = t->insert(jet::NewRow(r.begin(), r.end()));
            ASSERT_TRUE(id.isOk()) << id.status().toString();
        }
        ASSERT_TRUE(db->commit().isOk());
    }
    const auto after = std::filesystem::file_size(path);
    std::cout << GetParam().file << " " << GetParam().table << ": " << before << " bytes before, " << after
              << " after deleting and adding again " << rows.size() << " rows\n";
    EXPECT_LE(after, before + 4 * pageSize);
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(problemsOf(*db, GetParam().table), std::vector<std::string>{});
    auto back = readAll(*tableOf(*db, GetParam().table));
    ASSERT_EQ(back.size(), rows.size());
    std::vector<bool> matched(back.size(), false);
    for (const auto& r : rows) {
        size_t i = 0;
        while (i < back.size() && (matched[i] || back[i] != r)) ++i;
        ASSERT_LT(i, back.size()) << "a row went missing";
        matched[i] = true;
    }
    auto exported = mdbExport(path, GetParam().table);
    EXPECT_EQ(exported.size(), rows.size());
    std::multiset<std::string> ours, theirs;
    for (const auto& r : rows)
        ours.insert(r[0].isNull() ? std::string(kNull) : r[0].isInt() ? std::to_string(r[0].asInt()) : r[0].asText());
    for (const auto& r : exported) theirs.insert(r[0]);
    EXPECT_EQ(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RefillEngineTable,
                         ::testing::Values(EngineTable{"jet3_sample_many_rows.mdb", "Order Details"},
                                           EngineTable{"jet4_sample_many_rows_ole.mdb", "Order Details"},
                                           EngineTable{"jet4_deleted_rows_v2000.mdb", "Table"}),
                         [](const auto& info) {
                             return std::string(info.param.file).substr(0, 4) + "_" + std::to_string(info.index);
                         });

// Compaction of a data page: dead slots (deleted rows, retired copies) give their bytes back; every other slot keeps
// its number, flags and bytes; a slot may take new bytes on the way; the free-space word tells the gap left.
TEST(DataPageCompact, KeepsSlotsAndBytes) {
    using namespace jet::datapage;
    struct Case {
        const char* name;
        std::vector<uint16_t> lengths;  // rows added in slot order
        std::vector<uint16_t> flags;    // flags given afterwards, per slot
        int replaced;                   // slot given new bytes, -1 for none
        size_t newLength;
        bool fits;
    };
    const uint16_t gone = kDeleted | kForwarded;
    const std::vector<Case> cases{
        {"nothing dead", {100, 200, 300}, {0, 0, 0}, -1, 0, true},
        {"dead in the middle", {100, 200, 300}, {0, gone, 0}, -1, 0, true},
        {"moved bytes stay", {100, 200, 300}, {kDeleted, gone, kForwarded}, -1, 0, true},
        {"all dead", {500, 600}, {gone, gone}, -1, 0, true},
        {"grown in place", {1000, 1000, 1000}, {0, gone, 0}, 2, 1200, true},
        {"shrunk in place", {1000, 1000, 1000}, {0, 0, 0}, 1, 10, true},
        {"too big to fit", {1000, 1000, 1000}, {0, 0, 0}, 0, 3000, false},
    };
    for (jet::JetVersion version : {jet::JetVersion::Jet3, jet::JetVersion::Jet4}) {
        const Layout l = Layout::of(version);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (version == jet::JetVersion::Jet3 ? " (Jet 3)" : " (Jet 4)"));
            std::vector<uint8_t> page(l.pageSize);
            init(page.data(), l, 42, false);
            std::vector<std::vector<uint8_t>> rows;
            for (size_t s = 0; s < c.lengths.size(); ++s) {
                const size_t length = std::min<size_t>(c.lengths[s], (l.pageSize - 40) / c.lengths.size());
                std::vector<uint8_t> row(length);
                for (size_t i = 0; i < length; ++i) row[i] = uint8_t(s * 31 + i);
                ASSERT_TRUE(fits(page.data(), l, row.size(), 255));
                addRow(page.data(), l, row.data(), row.size(), 0);
                rows.push_back(row);
            }
            for (size_t s = 0; s < c.flags.size(); ++s)
                setSlotWord(page.data(), l, uint16_t(s), uint16_t(slotWord(page.data(), l, uint16_t(s)) | c.flags[s]));
            std::vector<uint8_t> fresh(std::min(c.newLength, size_t(l.pageSize)), 0x5A);
            const std::vector<uint8_t> original = page;
            const size_t room = reclaimable(page.data(), l);
            const bool done = compact(page.data(), l, c.replaced, fresh.data(), fresh.size());
            if (c.replaced >= 0) {
                ASSERT_EQ(room + rows[size_t(c.replaced)].size() >= fresh.size(), c.fits);
            }
            EXPECT_EQ(done, c.fits);
            if (!done) {
                EXPECT_EQ(page, original);
                continue;
            }
            if (c.replaced >= 0) rows[size_t(c.replaced)] = fresh;
            size_t live = 0;
            for (size_t s = 0; s < rows.size(); ++s) {
                const uint16_t word = slotWord(page.data(), l, uint16_t(s));
                EXPECT_EQ(word & ~kOffsetMask, c.flags[s]) << "slot " << s;
                auto [start, end] = rowBounds(page.data(), l, uint16_t(s));
                if (dead(word)) {
                    EXPECT_EQ(start, end) << "slot " << s;
                    continue;
                }
                live += rows[s].size();
                EXPECT_EQ(std::vector<uint8_t>(page.begin() + start, page.begin() + end), rows[s]) << "slot " << s;
            }
            const size_t gap = l.pageSize - l.slotsOffset - 2 * rows.size() - live;
            EXPECT_EQ(freeSpace(page.data()), gap);
            EXPECT_EQ(reclaimable(page.data(), l), gap);
        }
    }
}

}  // namespace

namespace {

class GrowInPlace : public ::testing::TestWithParam<jet::JetVersion> {};

// Rows that grow keep their place (no forwarding row) while their page has room once compacted: here eleven rows
// grow tenfold on a page that holds them all, one deleted row's room included.
TEST_P(GrowInPlace, GrownRowsStayWhileThePageHasRoom) {
    auto path = testpaths::scratch("grow") / "grow.mdb";
    jet::CreateOptions options;
    options.version = GetParam();
    std::map<jet::RowId, std::string> model;
    {
        auto created = jet::Database::create(path.string(), options);
        ASSERT_TRUE(created.isOk()) << created.status().toString();
        jet::TableSpec spec;
        spec.name = "Righe";
        spec.columns = {{"Testo", jet::ColumnType::Text, 255, false, false, true, {}}};
        auto table = (*created)->createTable(spec);
        ASSERT_TRUE(table.isOk());
        jet::Table& t = **table;
        std::vector<jet::RowId> ids;
        for (int i = 0; i < 12; ++i) {
            auto id = t.insert(jet::NewRow{Value("r" + std::to_string(i))});
            ASSERT_TRUE(id.isOk());
            ids.push_back(*id);
            model[*id] = "r" + std::to_string(i);
        }
        ASSERT_EQ(ids.front().page, ids.back().page);
        ASSERT_TRUE(t.remove(ids[0]).isOk());
        model.erase(ids[0]);
        // Each row grows to about 145 characters: all of them still fit on the page.
        for (size_t i = 1; i < ids.size(); ++i) {
            std::string text = "cresciuta " + std::to_string(i) + " " + std::string(130, char('a' + i));
            ASSERT_TRUE(t.update(ids[i], jet::Row{Value(text)}).isOk());
            model[ids[i]] = text;
        }
        ASSERT_TRUE((*created)->flush().isOk());
    }
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    auto* t = implOf(*db, "Righe");
    ASSERT_TRUE(t);
    auto& pager = dynamic_cast<jet::DatabaseImpl&>(*db).pager();
    const auto& f = dynamic_cast<jet::DatabaseImpl&>(*db).format();
    const jet::datapage::Layout l{f.pageSize, uint16_t(f.dataRowCount), uint16_t(f.dataSlots)};
    size_t inPlace = 0;
    for (const auto& [id, text] : model) {
        auto back = t->read(id);
        ASSERT_TRUE(back.isOk()) << back.status().toString();
        EXPECT_EQ((*back)[0], Value(text));
        auto page = pager.page(id.page);
        ASSERT_TRUE(page.isOk());
        if (!(jet::datapage::slotWord((*page)->bytes.data(), l, id.slot) & jet::kRowForwarded)) ++inPlace;
    }
    EXPECT_EQ(inPlace, model.size());
    EXPECT_EQ(problemsOf(*db, "Righe"), std::vector<std::string>{});
    auto exported = mdbExport(path, "Righe");
    std::multiset<std::string> theirs, ours;
    for (const auto& r : exported) theirs.insert(r[0]);
    for (const auto& [id, text] : model) ours.insert(text);
    EXPECT_EQ(theirs, ours);
}

INSTANTIATE_TEST_SUITE_P(Versions, GrowInPlace, ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const auto& info) {
                             return std::string(info.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace

namespace {

// A Jet 3 file that outgrows what the global map's row on page 1 can cover (some 16 000 pages): the map becomes a
// reference map, every page stays accounted for, and freed pages are still found and taken again.
TEST(GlobalMapBeyondPageOne, LargeFileKeepsFreeingAndReusing) {
    auto path = testpaths::scratch("large") / "large.mdb";
    jet::CreateOptions options;
    options.version = jet::JetVersion::Jet3;
    const int kRows = 1800;  // 20 000-byte pictures take ten 2 KB pages each: about 18 000 pages
    std::vector<uintmax_t> sizes;
    Model model;
    {
        auto created = jet::Database::create(path.string(), options);
        ASSERT_TRUE(created.isOk()) << created.status().toString();
        jet::Database& db = **created;
        jet::TableSpec spec;
        spec.name = "Foto";
        spec.columns = {{"Nome", jet::ColumnType::Text, 40, false, false, true, {}},
                        {"Note", jet::ColumnType::Memo, 0, false, false, true, {}},
                        {"Dati", jet::ColumnType::LongBinary, 0, false, false, true, {}}};
        auto table = db.createTable(spec);
        ASSERT_TRUE(table.isOk());
        jet::Table& t = **table;
        std::vector<jet::RowId> ids;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(db.begin().isOk());
            for (auto id : ids) ASSERT_TRUE(t.remove(id).isOk());
            ids.clear();
            model.clear();
            for (int i = 0; i < kRows; ++i) {
                std::string name = "F" + std::to_string(i) + "/" + std::to_string(round);
                Value pic(pictureOf(20000, i + round));
                auto id = t.insert(jet::NewRow{Value(name), Value(), pic});
                ASSERT_TRUE(id.isOk()) << id.status().toString();
                ids.push_back(*id);
                model[name] = {Value(), pic};
            }
            ASSERT_TRUE(db.commit().isOk());
            sizes.push_back(std::filesystem::file_size(path));
        }
    }
    EXPECT_GT(sizes[0], uintmax_t(16400) * 2048);
    EXPECT_LE(sizes[1], sizes[0] + sizes[0] / 50);
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    auto report = db->check();
    ASSERT_TRUE(report.isOk());
    EXPECT_TRUE(report->problems.empty()) << report->problems.front();
    Model seen;
    for (const auto& r : readAll(*tableOf(*db, "Foto"))) seen[r[0].asText()] = {r[1], r[2]};
    EXPECT_EQ(seen, model);
    EXPECT_EQ(mdbExport(path, "Foto").size(), model.size());
}

}  // namespace

namespace {

class ShrinkFreesRoom : public ::testing::TestWithParam<jet::JetVersion> {};

// Rows that shrink give their bytes back: after every row of a full page shrinks, as many rows as it held fit on
// it again (new rows fill the page that took the last row first, then the page that has room again).
TEST_P(ShrinkFreesRoom, ShrunkRowsLeaveRoomForNewOnes) {
    auto path = testpaths::scratch("shrink") / "shrink.mdb";
    jet::CreateOptions options;
    options.version = GetParam();
    auto created = jet::Database::create(path.string(), options);
    ASSERT_TRUE(created.isOk()) << created.status().toString();
    jet::TableSpec spec;
    spec.name = "Righe";
    spec.columns = {{"Testo", jet::ColumnType::Text, 255, false, false, true, {}}};
    auto table = (*created)->createTable(spec);
    ASSERT_TRUE(table.isOk());
    jet::Table& t = **table;
    auto longText = [](int i) { return std::to_string(i) + std::string(240, char('a' + i % 26)); };
    std::vector<jet::RowId> first;
    for (int i = 0;; ++i) {
        auto id = t.insert(jet::NewRow{Value(longText(i))});
        ASSERT_TRUE(id.isOk());
        if (!first.empty() && id->page != first.front().page) break;
        first.push_back(*id);
    }
    ASSERT_GT(first.size(), 5u);
    for (auto id : first) ASSERT_TRUE(t.update(id, jet::Row{Value("x")}).isOk());
    size_t again = 0;
    for (size_t i = 0; i < 2 * first.size(); ++i) {
        auto id = t.insert(jet::NewRow{Value(longText(int(i)))});
        ASSERT_TRUE(id.isOk());
        if (id->page == first.front().page) ++again;
    }
    EXPECT_GE(again + 1, first.size());
    ASSERT_TRUE((*created)->flush().isOk());
    created->reset();
    auto db = openDb(path, true);
    ASSERT_TRUE(db);
    EXPECT_EQ(problemsOf(*db, "Righe"), std::vector<std::string>{});
    EXPECT_EQ(mdbExport(path, "Righe").size(), readAll(*tableOf(*db, "Righe")).size());
}

INSTANTIATE_TEST_SUITE_P(Versions, ShrinkFreesRoom, ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const auto& info) {
                             return std::string(info.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace

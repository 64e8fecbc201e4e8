// Table-definition encoder and decoder, new tables and added columns at the page level.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "jet/Format.h"
#include "jet/index/IndexPage.h"
#include "jet/schema/DatabaseCreator.h"
#include "jet/schema/SchemaEditor.h"
#include "support/TestPaths.h"
#include "tests/jet/ExternalReaders.h"

namespace {

using namespace jet;
using namespace jet::schema;

// The whole file is read as raw bytes, one element per byte.
Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A whole file held in memory; new pages go at its end.
class FilePages : public SchemaPages {
public:
    // The version is chosen by one header byte (zero means Jet 3), and the page size follows from
    // the version: 2048 for Jet 3, 4096 for Jet 4.
    explicit FilePages(Bytes file) : m_file(std::move(file)) {
        m_info.version = m_file[0x14] == 0 ? JetVersion::Jet3 : JetVersion::Jet4;
        m_info.pageSize = m_info.version == JetVersion::Jet4 ? 4096 : 2048;
        // Sort order and code page are set to the same values whatever the file holds.
        m_info.sortOrder = 1033;
        m_info.codePage = 1252;
    }
    const DatabaseInfo& info() const override { return m_info; }
    Result<Bytes> readPage(uint32_t page) override {
        // A page at or past the end gives a corruption status instead of reading outside the
        // buffer.
        if (page >= pageCount()) return Status::corruption("page beyond the file");
        // A page starts at page times page size: page 3 of a Jet 4 file starts at byte 12288.
        auto at = m_file.begin() + long(size_t(page) * m_info.pageSize);
        return Bytes(at, at + m_info.pageSize);
    }
    Status writePage(uint32_t page, const Bytes& data) override {
        // Each write must be exactly one page; a wrong size only fails the expectation, and the
        // copy still runs.
        EXPECT_EQ(data.size(), m_info.pageSize);
        if (page >= pageCount()) return Status::corruption("page beyond the file");
        std::copy(data.begin(), data.end(), m_file.begin() + long(size_t(page) * m_info.pageSize));
        return Status::ok();
    }
    // Growing the buffer by one zero-filled page makes that page the last one: a 10-page file
    // becomes 11 pages and page 10 is returned. This allocation never reports a failure.
    Result<uint32_t> allocatePage() override {
        m_file.resize(m_file.size() + m_info.pageSize, 0);
        return pageCount() - 1;
    }
    // Counts whole pages only; bytes past the last whole page are ignored.
    uint32_t pageCount() const { return uint32_t(m_file.size() / m_info.pageSize); }
    // The first byte of a page, which the tests read as its type.
    uint8_t pageType(uint32_t p) const { return m_file[size_t(p) * m_info.pageSize]; }

private:
    Bytes m_file;
    DatabaseInfo m_info;
};

// Flattens every field the decoder fills into text, one line per column, index and map, so two
// layouts compare as strings and a failure prints both side by side.
std::string describe(const TableLayout& t) {
    std::ostringstream o;
    o << "rows " << t.rowCount << " auto " << t.nextAutoNumber << " max " << t.maxColumns << " sys " << t.system
      << " maps " << t.usedPages << "/" << t.freePages << "\n";
    for (const auto& c : t.columns)
        o << c.def.name << " type " << int(c.def.type) << " #" << c.def.number << " var " << c.varIndex << " fix "
          << c.fixedOffset << " len " << c.def.length << " flags " << int(c.def.flags) << "/" << int(c.extraFlags)
          << " sort " << c.def.sortOrder << "\n";
    for (const auto& r : t.realIndexes) {
        o << "real root " << r.rootPage << " map " << r.usageMap << " flags " << int(r.flags) << " rows " << r.rowCount;
        for (const auto& c : r.columns) o << " " << c.columnNumber << (c.ascending ? "+" : "-");
        o << "\n";
    }
    for (const auto& l : t.indexes)
        o << "index " << l.name << " #" << l.number << " real " << l.realIndex << " type " << int(l.type) << " rel "
          << l.relatedIndex << "@" << l.relatedTablePage << "\n";
    for (const auto& m : t.longValueMaps)
        o << "lv " << m.columnNumber << " " << m.usedPages << "/" << m.freePages << "\n";
    return o.str();
}

// First pages of every table definition the catalog lists (Type 1: local tables), as mdbtools reads them.
std::vector<uint32_t> definitionStarts(const std::filesystem::path& file) {
    std::vector<uint32_t> starts;
    // mdb-export prints the catalog as CSV; the first line holds the column names.
    std::istringstream rows(external::mdbExport(file, "MSysObjects").text);
    std::string line;
    std::getline(rows, line);  // header
    while (std::getline(rows, line)) {
        // Id,ParentId,"Name",Type,...: names here hold no commas or quotes worth parsing around
        size_t nameEnd = line.find("\",", 0);
        if (nameEnd == std::string::npos) continue;
        // Only rows of Type 1 are kept.
        if (std::stol(line.substr(nameEnd + 2)) != 1) continue;
        // stol reads the Id at the start of the line; only its low 24 bits are kept as the page
        // number.
        starts.push_back(uint32_t(std::stol(line)) & 0x00FFFFFF);
    }
    return starts;
}

// Every definition the real engine wrote in the fixtures decodes, and encoding it loses nothing we read.
TEST(TableDefinition, EngineDefinitionsSurviveDecodeEncodeDecode) {
    VORLIX_NEEDS_FIXTURES();
    size_t tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::fixtures())) {
        // Only .mdb files are read, and any file whose name contains "encoded" is skipped.
        if (entry.path().extension() != ".mdb" || entry.path().filename().string().find("encoded") != std::string::npos)
            continue;
        FilePages io(readFile(entry.path()));
        for (uint32_t start : definitionStarts(entry.path())) {
            // Each definition is read, encoded, then decoded again; the two layouts must describe
            // alike, so encoding drops no field the reader fills.
            auto first = readTableDefinition(io, start);
            ASSERT_TRUE(first.isOk()) << entry.path() << " page " << start << ": " << first.status().toString();
            auto encoded = encodeTableDefinition(io.info().version, first->layout);
            ASSERT_TRUE(encoded.isOk()) << entry.path() << " page " << start;
            const Bytes& block = *encoded;
            auto again = decodeTableDefinition(io.info().version, block);
            ASSERT_TRUE(again.isOk()) << entry.path() << " page " << start;
            EXPECT_EQ(describe(*again), describe(first->layout)) << entry.path() << " page " << start;
            ++tables;
        }
    }
    // More than 150 definitions must have been checked in all, so an empty fixture directory or a
    // catalog that fails to parse cannot pass unnoticed.
    EXPECT_GT(tables, 150u);
}

// The length every column entry the real engine wrote declares for a fixed-size type is the one the engine here
// writes and reads with (yes/no included: one byte, though its value lives in the null mask).
TEST(TableDefinition, EngineDeclaresTheFixedSizesWeUse) {
    VORLIX_NEEDS_FIXTURES();
    std::set<int> seen;
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::fixtures())) {
        if (entry.path().extension() != ".mdb" || entry.path().filename().string().find("encoded") != std::string::npos)
            continue;
        FilePages io(readFile(entry.path()));
        for (uint32_t start : definitionStarts(entry.path())) {
            auto d = readTableDefinition(io, start);
            ASSERT_TRUE(d.isOk()) << entry.path() << " page " << start;
            for (const auto& c : d->layout.columns) {
                // fixedSize returns zero for variable-length types, which are skipped.
                if (fixedSize(c.def.type) == 0) continue;
                EXPECT_EQ(c.def.length, fixedSize(c.def.type)) << entry.path() << " " << c.def.name;
                seen.insert(int(c.def.type));
            }
        }
    }
    // Yes/no must have been among the fixed types seen.
    EXPECT_TRUE(seen.count(int(ColumnType::Boolean)));
    EXPECT_GE(seen.size(), 8u);  // every fixed type of both versions occurs in the fixtures
}

TEST(TableDefinition, KnownEngineTablesDecodeAsDocumented) {
    VORLIX_NEEDS_FIXTURES();
    FilePages jet3(readFile(testpaths::fixture("jet3_all_types.mdb")));
    bool sawWide = false;
    for (uint32_t start : definitionStarts(testpaths::fixture("jet3_all_types.mdb"))) {
        auto d = readTableDefinition(jet3, start);
        ASSERT_TRUE(d.isOk());
        // The wide table is found by its 89 columns; other definitions in the file are skipped.
        if (d->layout.columns.size() != 89) continue;
        sawWide = true;
        // Its definition needs more than one page.
        EXPECT_GT(d->pages.size(), 1u);
        EXPECT_EQ(d->layout.columns[88].def.name, "column89");
        EXPECT_EQ(d->layout.indexes.size(), 5u);
    }
    EXPECT_TRUE(sawWide);

    FilePages jet4(readFile(testpaths::fixture("jet4_index_desc_v2000.mdb")));
    // Page 15 of this fixture is read directly: a table of 512 rows whose one real index sorts
    // descending.
    auto d = readTableDefinition(jet4, 15);
    ASSERT_TRUE(d.isOk());
    ASSERT_EQ(d->layout.realIndexes.size(), 1u);
    EXPECT_EQ(d->layout.rowCount, 512u);
    EXPECT_FALSE(d->layout.realIndexes[0].columns[0].ascending);
    EXPECT_EQ(d->layout.indexes[0].name, "CD_AGENTE");
}

Bytes freshDatabase(JetVersion v) {
    CreateOptions o;
    o.version = v;
    // Builds a new database in memory, with a fixed DateTime value given to the builder.
    auto bytes = buildNewDatabase(o, DateTime{45000.5});
    EXPECT_TRUE(bytes.isOk());
    return *bytes;
}

class NewTable : public ::testing::TestWithParam<JetVersion> {};

TEST_P(NewTable, LaysOutColumnsIndexesAndMaps) {
    const JetVersion v = GetParam();
    FilePages io(freshDatabase(v));
    TableSpec spec{
        "Articoli",
        {{"ID", ColumnType::Long, 0, true},
         {"CODICE", ColumnType::Text, 15},
         {"PREZZO", ColumnType::Currency},
         {"ATTIVO", ColumnType::Boolean},
         {"NOTE", ColumnType::Memo},
         {"DATAINS", ColumnType::DateTime},
         {"FOTO", ColumnType::LongBinary}},
        {{"PrimaryKey", {{"ID", true}}, true}, {"Codice", {{"codice", true}, {"DATAINS", false}}, false, true, true}}};
    auto stored = writeNewTable(io, spec);
    ASSERT_TRUE(stored.isOk()) << stored.status().toString();
    auto back = readTableDefinition(io, stored->pages[0]);
    ASSERT_TRUE(back.isOk()) << back.status().toString();
    const TableLayout& t = back->layout;

    ASSERT_EQ(t.columns.size(), 7u);
    EXPECT_EQ(t.nextAutoNumber, 0u);  // the last number handed out
    struct Expect {
        uint16_t fixedOffset, varIndex, length;
        uint8_t flags;
    };
    // Jet 4 declares the Text(15) column as 30 bytes, twice the character count; Jet 3 declares it
    // as 15.
    const uint16_t textLen = v == JetVersion::Jet4 ? 30 : 15;
    // Fixed offsets add up in column order: ID takes bytes 0 to 3, PREZZO starts at 4 and takes 8,
    // so DATAINS starts at 4 + 8 = 12. ATTIVO has length 1 but no offset of its own, because its
    // value sits in the null mask. Variable columns are numbered 0, 1, 2 in order: CODICE, NOTE,
    // FOTO.
    const Expect want[] = {{0, 0, 4, 0x07}, {0, 0, textLen, 0x02}, {4, 1, 8, 0x03}, {0, 1, 1, 0x03},
                           {0, 1, 0, 0x02}, {12, 2, 8, 0x03},      {0, 2, 0, 0x02}};
    for (size_t i = 0; i < 7; ++i) {
        const auto& c = t.columns[i];
        EXPECT_EQ(c.def.number, i);
        EXPECT_EQ(c.def.length, want[i].length) << c.def.name;
        EXPECT_EQ(c.def.flags, want[i].flags) << c.def.name;
        // Only fixed columns have a fixed offset worth checking, and only variable columns a
        // variable index.
        if (c.def.fixed) {
            EXPECT_EQ(c.fixedOffset, want[i].fixedOffset) << c.def.name;
        } else {
            EXPECT_EQ(c.varIndex, want[i].varIndex) << c.def.name;
        }
    }
    ASSERT_EQ(t.realIndexes.size(), 2u);
    // The primary key is unique and required; the second index is unique and ignores Nulls.
    EXPECT_EQ(t.realIndexes[0].flags, kIndexUnique | kIndexRequired);
    EXPECT_EQ(t.realIndexes[1].flags, kIndexUnique | kIndexIgnoreNulls);
    ASSERT_EQ(t.realIndexes[1].columns.size(), 2u);
    // The index names "codice" in lower case, yet it resolves to CODICE, column 1; its second
    // column, DATAINS, sorts descending.
    EXPECT_EQ(t.realIndexes[1].columns[0].columnNumber, 1);
    EXPECT_FALSE(t.realIndexes[1].columns[1].ascending);
    EXPECT_EQ(t.indexes[0].type, kIndexTypePrimary);
    // One long-value map each for NOTE (Memo) and FOTO (LongBinary).
    EXPECT_EQ(t.longValueMaps.size(), 2u);

    // Index roots are empty leaves of this table; every map pointer names a row of a usage-map page.
    const auto layout = index::PageLayout::of(v, io.info().pageSize);
    // Each index root must decode as an empty leaf whose table-definition page is the new table's
    // first page.
    for (const auto& r : t.realIndexes) {
        auto page = io.readPage(r.rootPage);
        auto content = index::decodePage(page->data(), layout, r.rootPage);
        ASSERT_TRUE(content.isOk());
        EXPECT_TRUE(content->leaf);
        EXPECT_TRUE(content->entries.empty());
        EXPECT_EQ(content->tdefPage, stored->pages[0]);
    }
    // Collects the used and free maps of the table, the map of each real index, and the two maps
    // of each long-value column.
    std::vector<uint32_t> maps = {t.usedPages, t.freePages};
    for (const auto& r : t.realIndexes) maps.push_back(r.usageMap);
    for (const auto& m : t.longValueMaps) maps.insert(maps.end(), {m.usedPages, m.freePages});
    for (uint32_t m : maps) {
        // A map pointer holds the page number above its low byte and the row in that byte: 0x0503
        // names row 3 of page 5.
        auto page = io.readPage(m >> 8);
        ASSERT_EQ((*page)[0], 0x01);
        const auto f = formatSizes(v);
        // The row named must be below the row count stored in that page.
        EXPECT_LT(m & 0xFF, (*page)[f.rowCountOffset]);
    }
}

TEST_P(NewTable, WideDefinitionSpansContinuationPages) {
    FilePages io(freshDatabase(GetParam()));
    TableSpec spec{"Wide", {}, {}};
    // Two hundred text columns, so the definition cannot fit on one page.
    for (int i = 0; i < 200; ++i) spec.columns.push_back({"campo_numero_" + std::to_string(i), ColumnType::Text, 20});
    auto stored = writeNewTable(io, spec);
    ASSERT_TRUE(stored.isOk()) << stored.status().toString();
    EXPECT_GT(stored->pages.size(), 1u);
    auto back = readTableDefinition(io, stored->pages[0]);
    ASSERT_TRUE(back.isOk());
    ASSERT_EQ(back->layout.columns.size(), 200u);
    EXPECT_EQ(back->layout.columns[199].def.name, "campo_numero_199");
    // Variable indexes follow column order, so the last column gets 199.
    EXPECT_EQ(back->layout.columns[199].varIndex, 199);
}

TEST_P(NewTable, AddedColumnsGoPastEveryStoredColumn) {
    FilePages io(freshDatabase(GetParam()));
    TableSpec spec{"Clienti", {{"CODICE", ColumnType::Text, 6}, {"SALDO", ColumnType::Currency}}, {}};
    auto stored = writeNewTable(io, spec);
    ASSERT_TRUE(stored.isOk());
    const uint32_t page = stored->pages[0];

    // The new name differs from SALDO only in case and is refused with the same error as a
    // duplicate column in a new table.
    auto again = writeNewColumn(io, page, {"saldo", ColumnType::Integer});
    EXPECT_EQ(again.status().engineError(), 3191);

    const ColumnSpec added[] = {{"DECIPREZZO", ColumnType::Integer}, {"EMAILNEW", ColumnType::Text, 40},
                                {"APPUNTI", ColumnType::Memo},       {"esclagglist", ColumnType::Boolean},
                                {"DATAINS", ColumnType::DateTime},   {"IMMAGINE", ColumnType::LongBinary}};
    for (const auto& c : added) ASSERT_TRUE(writeNewColumn(io, page, c).isOk()) << c.name;
    auto back = readTableDefinition(io, page);
    ASSERT_TRUE(back.isOk());
    const TableLayout& t = back->layout;
    ASSERT_EQ(t.columns.size(), 8u);
    // After six additions the table counts eight columns, and maxColumns is eight as well.
    EXPECT_EQ(t.maxColumns, 8u);
    EXPECT_EQ(t.columns[2].def.name, "DECIPREZZO");
    EXPECT_EQ(t.columns[2].fixedOffset, 8);  // after SALDO
    EXPECT_EQ(t.columns[3].varIndex, 1);     // after CODICE
    EXPECT_EQ(t.columns[4].varIndex, 2);
    // DECIPREZZO, an Integer, takes bytes 8 and 9; the yes/no column takes none, so DATAINS starts
    // at 10.
    EXPECT_EQ(t.columns[6].fixedOffset, 10);
    // Variable indexes go on past CODICE (0): EMAILNEW 1, APPUNTI 2, IMMAGINE 3.
    EXPECT_EQ(t.columns[7].varIndex, 3);
    ASSERT_EQ(t.longValueMaps.size(), 2u);
    // Maps belong to APPUNTI (column 4) and IMMAGINE (column 7), in the order they were added.
    EXPECT_EQ(t.longValueMaps[0].columnNumber, 4);
    EXPECT_EQ(t.longValueMaps[1].columnNumber, 7);
}

INSTANTIATE_TEST_SUITE_P(Versions, NewTable, ::testing::Values(JetVersion::Jet4, JetVersion::Jet3),
                         [](const auto& info) { return info.param == JetVersion::Jet4 ? "Jet4" : "Jet3"; });

TEST(TableSpecChecks, RefusesWhatTheEngineRefuses) {
    struct Case {
        const char* what;
        TableSpec spec;
        int error;
    };
    const ColumnSpec id{"ID", ColumnType::Long};
    // Each spec breaks one rule and names the engine error it must give.
    const Case cases[] = {
        {"no columns", {"T", {}, {}}, 3264},
        {"bad table name", {"A.B", {id}, {}}, 3125},
        {"duplicate column", {"T", {id, {"id", ColumnType::Text, 5}}, {}}, 3191},
        {"duplicate accented column",
         {"T", {{"Citt\xC3\xA0", ColumnType::Text, 5}, {"CITT\xC3\x80", ColumnType::Text, 5}}, {}},
         3191},
        {"text too long", {"T", {{"X", ColumnType::Text, 256}}, {}}, 3259},
        {"index on missing column", {"T", {id}, {{"I", {{"NOPE", true}}}}}, 3264},
        {"two primary keys", {"T", {id}, {{"P1", {{"ID", true}}, true}, {"P2", {{"ID", true}}, true}}}, 3283},
        {"index on memo", {"T", {id, {"M", ColumnType::Memo}}, {{"I", {{"M", true}}}}}, 3156},
    };
    for (const auto& c : cases) {
        // Each case starts from its own new Jet 4 database, so one refusal cannot affect the next
        // case.
        FilePages io(freshDatabase(JetVersion::Jet4));
        const uint32_t before = io.pageCount();
        auto r = writeNewTable(io, c.spec);
        EXPECT_EQ(r.status().engineError(), c.error) << c.what;
        // A refused table must not have allocated a single page.
        EXPECT_EQ(io.pageCount(), before) << c.what;
    }
}

}  // namespace

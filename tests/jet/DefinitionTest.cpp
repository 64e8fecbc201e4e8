// Table definitions: indexes with their columns, order, primary/foreign type and flags; column properties from
// the catalog; header facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

// Opens a fixture read-only. On failure it records a non-fatal test failure with the status text
// and returns nullptr, so each caller must still ASSERT_TRUE on the pointer before using it.
std::unique_ptr<jet::Database> openFixture(const std::string& name) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(testpaths::fixture(name).string(), o);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    return db.isOk() ? std::move(*db) : nullptr;
}

// "name (col, col DESC) PK [unique+ignore-nulls+required]", the notation of the fixtures' manifest.
std::string describe(const jet::TableDef& t, const jet::IndexDef& ix) {
    // Each index column's name is found by matching its columnNumber against the table's columns.
    // The separator depends on the position k, not on whether an earlier name was written. For
    // example, an ascending index on data1 and data2 reads "DataIndex (data1, data2)".
    std::string s = ix.name + " (";
    for (size_t k = 0; k < ix.columns.size(); ++k) {
        for (const auto& c : t.columns)
            if (c.number == ix.columns[k].columnNumber) s += (k ? ", " : "") + c.name;
        if (!ix.columns[k].ascending) s += " DESC";
    }
    s += ")";
    // PK and FK are independent, so an index with both flags set gets both markers.
    if (ix.primary) s += " PK";
    if (ix.foreignKey) s += " FK";
    // The flags always come out in the order unique, ignore-nulls, required, joined by "+", so the
    // expected strings must use that same order.
    std::vector<std::string> flags;
    if (ix.unique) flags.push_back("unique");
    if (ix.ignoreNulls) flags.push_back("ignore-nulls");
    if (ix.required) flags.push_back("required");
    if (!flags.empty()) {
        s += " [";
        for (size_t i = 0; i < flags.size(); ++i) s += (i ? "+" : "") + flags[i];
        s += "]";
    }
    return s;
}

TEST(TableDefinitions, IndexesAsTheFileStatesThem) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> indexes;
    };
    // Each expected string follows describe's notation exactly. A table with no non-PK indexes
    // still lists its PrimaryKey entry.
    const Case cases[] = {
        {"jet3_index_fk.mdb",
         "Table1",
         {"id (id)", "PrimaryKey (id) PK [unique+required]", "Table2Table1 (otherfk1) FK",
          "Table3Table1 (otherfk2) FK"}},
        {"jet3_index_fk.mdb",
         "Table2",
         {".rC (id) FK [unique+required]", "id (id)", "PrimaryKey (id) PK [unique+required]"}},
        {"jet4_index_desc_v2000.mdb", "Table1", {"CD_AGENTE (CD_AGENTE DESC)"}},
        {"jet4_index_properties_v2000.mdb",
         "TableIgnoreNulls2",
         {"DataIndex (data1, data2) [ignore-nulls]", "PrimaryKey (row) PK [unique+required]"}},
        {"jet4_index_properties_v2000.mdb",
         "TableUnique1_temp",
         {"DataIndex (data) [unique]", "PrimaryKey (row) PK [unique+required]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.table);
        auto db = openFixture(c.file);
        ASSERT_TRUE(db);
        auto t = db->table(c.table);
        ASSERT_TRUE(t.isOk());
        std::vector<std::string> got;
        for (const auto& ix : (*t)->def().indexes) got.push_back(describe((*t)->def(), ix));
        // Both lists are sorted before comparing, so the order in which the definition stores its
        // indexes does not matter.
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.indexes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // Every index read from the catalog must point to a real root page; a root page of 0 would
        // mean no index tree was found.
        for (const auto& ix : (*t)->def().indexes) EXPECT_NE(ix.rootPage, 0u) << ix.name;
    }
}

TEST(TableDefinitions, ColumnPropertiesAndFlags) {
    VORLIX_NEEDS_FIXTURES();
    auto db3 = openFixture("jet3_sample_many_rows.mdb");
    ASSERT_TRUE(db3);
    // The table is looked up in lower case, while d.name keeps the spelling stored in the catalog.
    auto details = db3->table("order details");  // names match without regard to case
    ASSERT_TRUE(details.isOk());
    const jet::TableDef& d = (*details)->def();
    EXPECT_EQ(d.name, "Order Details");
    const auto& price = d.columns[size_t(d.findColumn("unitprice"))];
    EXPECT_EQ(price.type, jet::ColumnType::Currency);
    EXPECT_TRUE(price.required);
    // A default value is held as optional text. A column without one has no value at all, not an
    // empty string, as the OrderID check shows.
    EXPECT_EQ(price.defaultValue, "0");
    EXPECT_EQ(d.columns[size_t(d.findColumn("Quantity"))].defaultValue, "1");
    EXPECT_FALSE(d.columns[size_t(d.findColumn("OrderID"))].defaultValue.has_value());

    auto db4 = openFixture("jet4_sample_many_rows_ole.mdb");
    ASSERT_TRUE(db4);
    auto products = db4->table("Products");
    ASSERT_TRUE(products.isOk());
    const jet::TableDef& p = (*products)->def();
    const auto& id = p.columns[size_t(p.findColumn("ProductID"))];
    EXPECT_TRUE(id.autoNumber);
    // maxChars is computed for a given version; for this Jet 4 text column it comes to 40
    // characters.
    EXPECT_EQ(p.columns[size_t(p.findColumn("ProductName"))].maxChars(jet::JetVersion::Jet4), 40);
    EXPECT_TRUE(p.columns[size_t(p.findColumn("ProductName"))].required);
    // A default that is an expression is kept verbatim as text, leading "=" included.
    EXPECT_EQ(p.columns[size_t(p.findColumn("Discontinued"))].defaultValue, "=No");
    // A missing column is reported as -1, not as an error status.
    EXPECT_EQ(p.findColumn("NoSuchColumn"), -1);

    auto missing = db4->table("NoSuchTable");
    ASSERT_FALSE(missing.isOk());
    // A missing table is an error carrying engine number 3078.
    EXPECT_EQ(missing.status().engineError(), 3078);
}

TEST(TableDefinitions, HeaderFacts) {
    VORLIX_NEEDS_FIXTURES();
    struct Case {
        const char* file;
        jet::JetVersion version;
        uint32_t pageSize;
        bool encoded;
    };
    const Case cases[] = {
        {"jet3_all_types.mdb", jet::JetVersion::Jet3, 2048, false},
        {"jet3_encoded_rc4.mdb", jet::JetVersion::Jet3, 2048, true},
        {"jet4_encoded_rc4.mdb", jet::JetVersion::Jet4, 4096, true},
        {"jet4_empty_v2003.mdb", jet::JetVersion::Jet4, 4096, false},
    };
    for (const auto& c : cases) {
        auto db = openFixture(c.file);
        ASSERT_TRUE(db) << c.file;
        const auto& info = db->info();
        EXPECT_EQ(info.version, c.version) << c.file;
        EXPECT_EQ(info.pageSize, c.pageSize) << c.file;
        EXPECT_EQ(info.encoded, c.encoded) << c.file;
        // Every fixture here, encoded or not, reports code page 1252 and sort order 1033.
        EXPECT_EQ(info.codePage, 1252) << c.file;
        EXPECT_EQ(info.sortOrder, 1033) << c.file;
        // The page count must account for the whole file. The product is taken in 64 bits so a
        // large page count times a 4096-byte page cannot wrap.
        EXPECT_EQ(uint64_t(info.pageCount) * info.pageSize, std::filesystem::file_size(testpaths::fixture(c.file)))
            << c.file;
    }
    // Jet 4 keeps the creation date: 2010-10-06T19:44:07 for the encoded fixture.
    auto db = openFixture("jet4_encoded_rc4.mdb");
    ASSERT_TRUE(db);
    // formatDateTime writes the date and time separated by a space, not a "T".
    EXPECT_EQ(jet::formatDateTime(db->info().created), "2010-10-06 19:44:07");
}

}  // namespace

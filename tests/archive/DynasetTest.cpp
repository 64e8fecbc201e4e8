/*
 * Tests the archive record set over an in-memory engine table, checking the rows, order,
 * positions, conversions, edits, deletes and error numbers that SQL text through the adopted
 * database gives back. SetUp builds VLX_art through MemoryDatabase and writes five rows straight
 * into the MemoryTable. Only then does it hand the database to the engine. The tests keep m_mem to
 * read the table's counters (seeks, scans, flushes, autoCommits) and its live row count. errorOf
 * turns a thrown DbError into its number, so each error case reads as a plain comparison.
 */
#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "tests/archive/MemoryJet.h"

using archive::DbError;
using archive::RecordSet;
using jet::Value;

namespace {

// Returns 0 when f returns normally and the DbError's number when it throws one; any other
// exception passes through and fails the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// VLX_art with an index on bc and five articles; A3 has no supplier code and no barcode.
class DynasetTest : public ::testing::Test {
protected:
    // m_mem is taken before the unique_ptr is moved into the engine, and the tests keep using it
    // while m_db holds the adopted database.
    void SetUp() override {
        auto db = std::make_unique<memjet::MemoryDatabase>();
        m_mem = db.get();
        jet::TableSpec spec;
        spec.name = "VLX_art";
        // The tests below rely on these flags: ID is numbered on insert, CODICE is required (3314
        // on Null), DESCRIZ accepts empty text, and QTA has the default "0".
        spec.columns = {{"ID", jet::ColumnType::Long, 0, true},
                        {"CODICE", jet::ColumnType::Text, 13, false, true},
                        {"DESCRIZ", jet::ColumnType::Text, 10, false, false, true},
                        {"bc", jet::ColumnType::Text, 13},
                        {"codicefo", jet::ColumnType::Text, 3},
                        {"PREZZO", jet::ColumnType::Currency},
                        {"QTA", jet::ColumnType::Integer, 0, false, false, false, "0"},
                        {"DATAINS", jet::ColumnType::DateTime},
                        {"esclagglist", jet::ColumnType::Boolean}};
        // The only index, so createTable gives it number 0; it is ascending on bc.
        spec.indexes = {{"bc", {{"bc", true}}}};
        ASSERT_TRUE(m_mem->createTable(spec).isOk());
        // A default-constructed Value is Null, unlike the empty text given to B4's supplier code.
        const Value null;
        // Natural order is A1, a2, A3, B4, A5. a2 and A5 share bc 222, and A1 and A5 share
        // supplier F01, which the filter and index tests lean on.
        add({"A1", "uno", "111", "F01"});
        add({"a2", "due", "222", "F02"});
        add({"A3", "tre", null, null});
        add({"B4", "quattro", "444", ""});
        add({"A5", "cinque", "222", "F01"});
        // Adopting only after the rows are in keeps the fixture rows out of the engine's change
        // counters.
        m_db = archive::Engine::instance().adopt(std::move(db));
    }

    // Values fill columns from 1 on and leave column 0 (ID) unset, so MemoryTable::insert numbers
    // it; columns not given take their default or stay Null.
    void add(const std::vector<Value>& v) {
        jet::NewRow row(9);
        for (size_t i = 0; i < v.size(); ++i) row[i + 1] = v[i];
        ASSERT_TRUE(m_mem->mem("VLX_art").insert(row).isOk());
    }

    // An empty set is at bof and eof at once and is returned as is, because moveFirst on it throws
    // 3021; otherwise the walk leaves the set at eof.
    std::vector<std::string> codes(RecordSet& rs) {
        std::vector<std::string> out;
        if (rs.bof() && rs.eof()) return out;
        rs.moveFirst();
        while (!rs.eof()) {
            out.push_back(rs.fieldText("codice"));
            rs.moveNext();
        }
        return out;
    }

    // Opens a fresh set for each statement and drops it once the codes are read.
    std::vector<std::string> codes(const std::string& sql) { return codes(*m_db->openRecordset(sql)); }

    memjet::MemoryDatabase* m_mem = nullptr;
    std::shared_ptr<archive::Database> m_db;
};

using Codes = std::vector<std::string>;

}  // namespace

// Tests selection, filtering and ordering on the five fixture rows.
TEST_F(DynasetTest, SelectsFiltersAndOrdersRows) {
    EXPECT_EQ(codes(" SELECT * FROM VLX_art"), (Codes{"A1", "a2", "A3", "B4", "A5"}));
    // Ascending by codicefo puts the Null of A3 first, then B4's empty text, then F01 (A1, A5 in
    // natural order), then F02; table names match whatever their case or padding.
    EXPECT_EQ(codes(" SELECT * FROM  vlx_ART  order by codicefo"), (Codes{"A3", "B4", "A1", "A5", "a2"}));
    // Descending reverses this to F02, F01, empty, Null; the second key orders A1 before A5.
    EXPECT_EQ(codes(" SELECT * FROM VLX_art ORDER BY codicefo DESC, codice"), (Codes{"a2", "A1", "A5", "B4", "A3"}));
    // A3 fails the codicefo test because a comparison with Null is not true, and B4 fails it with
    // its empty text; the codice order ignores case, so a2 falls between A1 and A5.
    EXPECT_EQ(codes(" SELECT * FROM VLX_art where descriz<>\"\" and codicefo<>\"\" order by codice"),
              (Codes{"A1", "a2", "A5"}));
    // Text comparison ignores case, so "a1" finds A1.
    EXPECT_EQ(codes(" SELECT * FROM VLX_art where CODICE = \"a1\" OR BC= \"444\""), (Codes{"A1", "B4"}));
    EXPECT_EQ(codes(" SELECT * FROM VLX_art WHERE bc = \"999\""), Codes{});
}

// With AND, the equality on the indexed bc is answered by one seekEqual and codicefo is tested on
// the rows found. With OR, no single index covers both sides, so one scan is made and the seek
// count stays at 1.
TEST_F(DynasetTest, EqualityOnAnIndexedFieldGoesThroughTheIndex) {
    auto& table = m_mem->mem("VLX_art");
    EXPECT_EQ(codes(" SELECT * FROM VLX_art where bc = \"222\" and codicefo = \"F01\""), Codes{"A5"});
    EXPECT_EQ(table.seeks, 1);
    EXPECT_EQ(table.scans, 0);
    EXPECT_EQ(codes(" SELECT * FROM VLX_art where bc = \"222\" or codicefo = \"F01\""), (Codes{"A1", "a2", "A5"}));
    EXPECT_EQ(table.seeks, 1);
    EXPECT_EQ(table.scans, 1);
}

// In an empty set every move and every field read gives 3021.
TEST_F(DynasetTest, EmptySetIsAtStartAndAtEnd) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where bc = \"0\"");
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(rs->absolutePosition(), -1);
    for (auto move : {&RecordSet::moveFirst, &RecordSet::moveLast, &RecordSet::moveNext, &RecordSet::movePrevious})
        EXPECT_EQ(errorOf([&] { ((*rs).*move)(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->field("codice"); }), 3021);
}

// recordCount gives the rows reached so far, not the total: 1 at open, 3 after two moveNext, still
// 3 after going back, and 5 only after moveLast. absolutePosition counts from 0 and is -1 off the
// rows.
TEST_F(DynasetTest, NavigationCountsAndPositions) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art order by codice");
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->absolutePosition(), 0);
    rs->moveNext();
    rs->moveNext();
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->absolutePosition(), 2);
    rs->movePrevious();
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->fieldText("CODICE"), "a2");
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 5);
    EXPECT_EQ(rs->absolutePosition(), 4);
    EXPECT_EQ(rs->fieldText("codice"), "B4");
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(rs->absolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { rs->moveNext(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->field("codice"); }), 3021);
    rs->movePrevious();
    EXPECT_EQ(rs->fieldText("codice"), "B4");
    rs->moveFirst();
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(errorOf([&] { rs->movePrevious(); }), 3021);
    rs->moveNext();
    EXPECT_EQ(rs->fieldText("codice"), "A1");
}

// Field names match whatever their case. A Null reads as empty text and as number 0. fields()
// lists the table's columns in table order, with CODICE at 1 and PREZZO at 5.
TEST_F(DynasetTest, FieldsByNameAndTheirList) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A3\"");
    EXPECT_TRUE(rs->field("codicefo").isNull());
    EXPECT_EQ(rs->fieldText("codicefo"), "");
    EXPECT_EQ(rs->fieldNumber("prezzo"), 0);
    EXPECT_EQ(rs->field("Descriz"), Value("tre"));
    EXPECT_EQ(errorOf([&] { rs->field("nonesiste"); }), 3265);
    const auto& fields = rs->fields();
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[1].name, "CODICE");
    EXPECT_EQ(fields[1].type, archive::FieldType::Text);
    EXPECT_EQ(fields[1].size, 13);
    EXPECT_EQ(fields[5].type, archive::FieldType::Currency);
}

// A field list, bracketed or not, fixes both the fields and their order, and names keep the
// table's spelling (CODICE). Columns outside the list give 3265, and requery keeps the list.
TEST_F(DynasetTest, FieldListGivesThoseFieldsInItsOrder) {
    auto rs = m_db->openRecordset("SELECT [DESCRIZ], codice FROM VLX_art WHERE codicefo = \"F01\" ORDER BY codice");
    const auto& fields = rs->fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "DESCRIZ");
    EXPECT_EQ(fields[1].name, "CODICE");
    EXPECT_EQ(fields[1].size, 13);
    EXPECT_EQ(rs->field("descriz"), Value("uno"));
    EXPECT_EQ(errorOf([&] { rs->field("bc"); }), 3265);  // in the table, not in the set
    EXPECT_EQ(codes(*rs), (Codes{"A1", "A5"}));
    rs->requery();
    EXPECT_EQ(rs->fields().size(), 2u);
}

// Deleting a2 removes it from the table at once and leaves the set between rows: not at eof,
// position -1, and one fewer row counted (2 reached, now 1). moveNext then lands on A3, which now
// has position 1.
TEST_F(DynasetTest, DeleteRemovesAtOnceAndLeavesNoCurrentRow) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art order by codice");
    rs->moveNext();  // a2
    rs->deleteRow();
    EXPECT_EQ(m_mem->mem("VLX_art").liveRows(), 4u);
    EXPECT_FALSE(rs->eof());
    EXPECT_EQ(rs->absolutePosition(), -1);
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(errorOf([&] { rs->field("codice"); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->deleteRow(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->edit(); }), 3021);
    rs->moveNext();
    EXPECT_EQ(rs->fieldText("codice"), "A3");
    EXPECT_EQ(rs->absolutePosition(), 1);
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(codes(*rs), (Codes{"A1", "A3", "A5", "B4"}));
}

// Deleting the last row and moving on leaves the set both past the end and before the start, as an
// empty set is.
TEST_F(DynasetTest, DeletingEveryRowTheWayTheCascadeDoes) {
    auto rs = m_db->openRecordset(" SELECT * FROM  VLX_art  WHERE CODICE = \"A1\" or codice = \"A5\"");
    int deleted = 0;
    rs->moveFirst();
    while (!rs->eof()) {
        rs->deleteRow();
        ++deleted;
        rs->moveNext();
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(codes(" SELECT * FROM VLX_art"), (Codes{"a2", "A3", "B4"}));
}

// After update the set stays on A5, and the new row is appended to the end of the set, so the
// count becomes 3. QTA takes its default, "3.5" is stored as Currency 35000, and ID is numbered.
TEST_F(DynasetTest, AddNewKeepsTheCurrentRowAndFillsDefaults) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where codicefo = \"F01\"");
    rs->moveNext();  // A5
    rs->addNew();
    rs->setField("codice", Value("N1"));
    rs->setField("PREZZO", Value("3.5"));
    rs->update();
    EXPECT_EQ(rs->fieldText("codice"), "A5");
    EXPECT_EQ(rs->recordCount(), 3);
    rs->moveNext();
    EXPECT_EQ(rs->fieldText("codice"), "N1");  // the new row belongs to the set
    EXPECT_EQ(rs->field("QTA"), Value(int64_t{0}));
    EXPECT_EQ(rs->field("PREZZO"), Value(jet::Currency{35000}));
    EXPECT_FALSE(rs->field("ID").isNull());

    // cancelUpdate drops N2, so the table holds the five fixture rows plus N1. Without a pending
    // addNew or edit, update and setField give 3020.
    rs->addNew();
    rs->setField("codice", Value("N2"));
    rs->cancelUpdate();
    EXPECT_EQ(m_mem->mem("VLX_art").liveRows(), 6u);
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3020);
    EXPECT_EQ(errorOf([&] { rs->setField("codice", Value("X")); }), 3020);
}

// Before update, a reads its own edit buffer. Each update gives the engine one autoCommit. b reads
// the stored row again when it moves back onto it.
TEST_F(DynasetTest, EditChangesTheRowAndOtherSetsSeeIt) {
    auto a = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    auto b = m_db->openRecordset(" SELECT * FROM VLX_art order by codice");
    a->edit();
    a->setField("descriz", Value("UNO!"));
    EXPECT_EQ(a->fieldText("descriz"), "UNO!");  // the edit buffer
    a->update();
    EXPECT_EQ(a->fieldText("descriz"), "UNO!");
    EXPECT_EQ(m_mem->autoCommits, 1);  // each change gives the engine its chance to commit
    b->moveNext();
    b->movePrevious();
    EXPECT_EQ(b->fieldText("descriz"), "UNO!");

    a->edit();
    a->setField("descriz", Value("no"));
    a->cancelUpdate();
    EXPECT_EQ(a->fieldText("descriz"), "UNO!");

    // A row deleted through another set is gone for this one too.
    b->moveNext();  // a2
    // c deletes a2 while b stands on it; when b moves off and back, reading the row gives 3167.
    auto c = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"a2\"");
    c->deleteRow();
    b->movePrevious();
    b->moveNext();
    EXPECT_EQ(errorOf([&] { b->field("codice"); }), 3167);
}

// edit reloads the row from the table, so shown starts from the descriz stored by other, and its
// update of codicefo keeps it.
TEST_F(DynasetTest, EditStartsFromTheRowAsItIsNowNotAsLastShown) {
    auto shown = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    EXPECT_EQ(shown->fieldText("descriz"), "uno");
    auto other = m_db->openRecordset(" SELECT * FROM VLX_art order by codice");
    other->edit();
    other->setField("descriz", Value("UNO!"));
    other->update();
    // Editing another field keeps what the other set stored meanwhile.
    shown->edit();
    EXPECT_EQ(shown->fieldText("descriz"), "UNO!");
    shown->setField("codicefo", Value("F09"));
    shown->update();
    auto check = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    EXPECT_EQ(check->fieldText("descriz"), "UNO!");
    EXPECT_EQ(check->fieldText("codicefo"), "F09");

    // A row shown and then deleted elsewhere cannot be edited.
    auto gone = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"B4\"");
    EXPECT_EQ(gone->fieldText("descriz"), "quattro");
    // The row is gone from the table, so edit on the set that still shows it gives 3167.
    m_db->execute("DELETE * FROM VLX_art WHERE codice = \"B4\"");
    EXPECT_EQ(errorOf([&] { gone->edit(); }), 3167);
}

// A set holds the rows it matched when opened, so A9 is missing until requery, which builds the
// set again and stands on its first row.
TEST_F(DynasetTest, RequerySeesRowsAddedElsewhere) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where codicefo = \"F01\"");
    add({"A9", "nove", "999", "F01"});
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 2);
    rs->requery();
    EXPECT_EQ(rs->absolutePosition(), 0);
    EXPECT_EQ(codes(*rs), (Codes{"A1", "A5", "A9"}));
}

// All cases share one edit buffer on A1. A refused value (with a nonzero error) leaves the field
// unchecked.
TEST_F(DynasetTest, AssignmentsConvertOrAreRefused) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    rs->edit();
    struct Case {
        const char* field;
        Value value;
        int error;
        Value stored;
    };
    // DESCRIZ holds 10 characters, so 11 give 3163. QTA trims text, drops the fraction of 2.5,
    // stores true as -1, and refuses 40000 with 3421. Currency is scaled by 10000: "12.34" becomes
    // 123400. A time of 12:00 adds half a day. ID is numbered by the table, so setting it gives
    // 3164.
    const Case cases[] = {
        {"descriz", Value("dieci car."), 0, Value("dieci car.")},
        {"descriz", Value("undici car."), 3163, {}},
        {"descriz", Value(int64_t{12}), 0, Value("12")},
        {"QTA", Value("  42 "), 0, Value(int64_t{42})},
        {"QTA", Value(2.5), 0, Value(int64_t{2})},
        {"QTA", Value("abc"), 3421, {}},
        {"QTA", Value(""), 3421, {}},
        {"QTA", Value(int64_t{40000}), 3421, {}},
        {"QTA", Value(true), 0, Value(int64_t{-1})},
        {"PREZZO", Value("12.34"), 0, Value(jet::Currency{123400})},
        {"PREZZO", Value(int64_t{3}), 0, Value(jet::Currency{30000})},
        {"DATAINS", Value("31/12/2015"), 0, Value(jet::DateTime{42369})},
        {"DATAINS", Value("2015-12-31 12:00"), 0, Value(jet::DateTime{42369.5})},
        {"DATAINS", Value("31/02/2015"), 3421, {}},
        {"esclagglist", Value(int64_t{1}), 0, Value(true)},
        {"esclagglist", Value("False"), 0, Value(false)},
        {"codicefo", Value(), 0, Value()},
        {"ID", Value(int64_t{7}), 3164, {}},
    };
    for (const Case& c : cases) {
        // Names the field and value in any failure, since the loop runs every case in one test.
        SCOPED_TRACE(std::string(c.field) + " " + archive::textOf(c.value));
        EXPECT_EQ(errorOf([&] { rs->setField(c.field, c.value); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(rs->field(c.field), c.stored);
        }
    }
}

// After addNew, a Null in the required CODICE gives 3314 with the engine's full text.
TEST_F(DynasetTest, UpdateRefusesNullInRequiredAndEmptyTextWhereNotAllowed) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art");
    rs->addNew();
    rs->setField("descriz", Value("x"));
    try {
        rs->update();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), 3314);
        EXPECT_EQ(e.description(),
                  "The field 'VLX_art.CODICE' cannot contain a Null value because the Required property for this "
                  "field is set to True. Enter a value in this field.");
    }
    // After cancelUpdate the set stands on its first row again, so edit works on A1. Empty CODICE
    // gives 3315, while empty DESCRIZ is stored, and the row count stays 5.
    rs->cancelUpdate();
    rs->edit();
    rs->setField("codice", Value(""));
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3315);  // CODICE allows no zero-length text
    rs->cancelUpdate();
    rs->edit();
    rs->setField("descriz", Value(""));
    rs->update();
    EXPECT_EQ(rs->field("descriz"), Value(""));
    EXPECT_EQ(m_mem->mem("VLX_art").liveRows(), 5u);

    // The table refuses the insert with code 3022, and update passes that number on.
    m_mem->mem("VLX_art").failInserts = true;
    rs->addNew();
    rs->setField("codice", Value("D"));
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3022);
}

// execute returns the number of rows deleted: A1 and A5 carry F01, so 2. Each statement flushes
// once at its end, and running it again finds nothing.
TEST_F(DynasetTest, ExecuteDeletesAndCounts) {
    EXPECT_EQ(m_db->execute("DELETE * FROM " + std::string(" VLX_art ") + "where codicefo = \"F01\""), 2);
    EXPECT_EQ(m_mem->flushes, 1);  // committed at the end of the statement
    EXPECT_EQ(m_db->execute("DELETE * FROM vlx_art where codicefo = \"F01\""), 0);
    EXPECT_EQ(codes(" SELECT * FROM VLX_art"), (Codes{"a2", "A3", "B4"}));
    EXPECT_EQ(m_db->execute("DELETE * FROM  VLX_art  "), 3);
    // execute does not take a SELECT (3065), and openRecordset does not take a DELETE (3219).
    EXPECT_EQ(errorOf([&] { m_db->execute(" SELECT * FROM VLX_art"); }), 3065);
    EXPECT_EQ(errorOf([&] { m_db->openRecordset("DELETE * FROM VLX_art"); }), 3219);
}

// MemoryDatabase::table answers 3078 with the name as asked, and both openRecordset and execute
// raise it with the engine's text.
TEST_F(DynasetTest, UnknownTableGivesTheEnginesText) {
    try {
        m_db->openRecordset(" SELECT * FROM  VLX_nonce ");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), 3078);
        EXPECT_EQ(e.description(),
                  "The Microsoft Jet database engine cannot find the input table or query 'VLX_nonce'. Make sure it "
                  "exists and that its name is spelled correctly.");
    }
    EXPECT_EQ(errorOf([&] { m_db->execute("DELETE * FROM VLX_nonce"); }), 3078);
}

// Table names match whatever their case. An appended field goes last, making 10. A name already
// present in any case gives 3191, and an unknown table gives 3265.
TEST_F(DynasetTest, TableDefinitionsAppendFields) {
    EXPECT_TRUE(m_db->hasTable("vlx_ART"));
    EXPECT_FALSE(m_db->hasTable("vlx_cl"));
    archive::FieldSpec f{"EMAILNEW", archive::FieldType::Text, 40, std::nullopt, true};
    m_db->appendField("vlx_art", f);
    auto fields = m_db->tableFields("VLX_ART");
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields.back().name, "EMAILNEW");
    EXPECT_EQ(fields.back().size, 40);
    EXPECT_EQ(errorOf([&] { m_db->appendField("vlx_art", f); }), 3191);
    f.name = "codice";
    EXPECT_EQ(errorOf([&] { m_db->appendField("vlx_art", f); }), 3191);
    EXPECT_EQ(errorOf([&] { m_db->appendField("vlx_cl", f); }), 3265);
    EXPECT_EQ(errorOf([&] { m_db->tableFields("vlx_cl"); }), 3265);

    // addColumn gives existing rows a Null in the new column. New rows get the default "0", parsed
    // by MemoryTable::defaultOf into the number 0.
    archive::FieldSpec n{"DECIQUA", archive::FieldType::Integer, 0, std::string("0"), std::nullopt};
    m_db->appendField("vlx_art", n);
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art");
    EXPECT_TRUE(rs->field("decIQUA").isNull());  // existing rows read the new field as Null
    rs->addNew();
    rs->setField("codice", Value("Z"));
    rs->update();
    rs->moveLast();
    EXPECT_EQ(rs->field("DECIQUA"), Value(int64_t{0}));
}

// Names are looked up once per spelling and table: every spelling reaches its column, a name unknown before a
// field is appended is known after, and a name looked up before stays on its own column, in every set.
TEST_F(DynasetTest, NamesOfAnOpenSetFollowAppendedFields) {
    // The repeated "codice" checks that a spelling already looked up still reaches its column.
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    for (const char* name : {"codice", "CODICE", "Codice", "codice"}) EXPECT_EQ(rs->fieldText(name), "A1") << name;
    EXPECT_EQ(rs->fieldText("bc"), "111");
    // Before the append "Nuovo" is unknown; after it, the same open set finds the column and reads
    // Null.
    EXPECT_EQ(errorOf([&] { rs->field("Nuovo"); }), 3265);
    m_db->appendField("vlx_art", {"NUOVO", archive::FieldType::Text, 10, std::nullopt, true});
    EXPECT_TRUE(rs->field("Nuovo").isNull());
    rs->edit();
    rs->setField("nuovo", Value("x"));
    rs->update();
    EXPECT_EQ(rs->fieldText("NUOVO"), "x");
    EXPECT_EQ(rs->fieldText("codice"), "A1");
    EXPECT_EQ(rs->fieldText("BC"), "111");
    auto other = m_db->openRecordset(" SELECT * FROM VLX_art where codice = \"A1\"");
    EXPECT_EQ(other->fieldText("Nuovo"), "x");
    EXPECT_EQ(other->fieldText("codice"), "A1");
    // Names match in full only; a shorter prefix of NUOVO still gives 3265.
    EXPECT_EQ(errorOf([&] { other->field("nuov"); }), 3265);
}

// A closed set and a closed database both give 3420.
TEST_F(DynasetTest, ClosedObjectsRefuseWork) {
    auto rs = m_db->openRecordset(" SELECT * FROM VLX_art");
    rs->close();
    EXPECT_EQ(errorOf([&] { rs->moveNext(); }), 3420);
    m_db->close();
    EXPECT_EQ(errorOf([&] { m_db->openRecordset(" SELECT * FROM VLX_art"); }), 3420);
}

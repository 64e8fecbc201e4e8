/*
 * Tests the statement parser and the value ordering of the archive layer. Statement::parse turns
 * SQL text into a kind, a table, an optional condition tree, a field list and ORDER BY keys, and
 * throws DbError with an engine number on bad syntax. bind then checks the names and types against
 * a TableDef, and it must run before matches or selectedColumns can use column positions. The
 * helpers errorOf and matches wrap that parse-then-bind order around the six-column table built by
 * articles. The last tests compare compareValues and compareText against the sort keys of the jet
 * text orders, and push deep or wide conditions to the complexity limit.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "archive/Archive.h"
#include "archive/Statement.h"
#include "archive/TextCompare.h"

using archive::DbError;
using archive::Statement;
using jet::Value;

namespace {

// Column numbers follow insertion order, so positions read CODICE 0, bc 1, codicefo 2, ope_ap 3,
// PREZZO 4, DATAINS 5; selectedColumns and jet::Row values use these positions.
jet::TableDef articles() {
    jet::TableDef def;
    def.name = "VLX_art";
    auto add = [&](const char* name, jet::ColumnType type) {
        jet::ColumnDef c;
        c.name = name;
        c.type = type;
        // The number is taken from the current size before push_back, so each column's number
        // equals its index in columns.
        c.number = static_cast<uint16_t>(def.columns.size());
        c.length = 40;
        def.columns.push_back(c);
    };
    add("CODICE", jet::ColumnType::Text);
    add("bc", jet::ColumnType::Text);
    add("codicefo", jet::ColumnType::Text);
    add("ope_ap", jet::ColumnType::Long);
    add("PREZZO", jet::ColumnType::Currency);
    add("DATAINS", jet::ColumnType::DateTime);
    return def;
}

// Yields the DbError number from either parse or bind, or 0 when both pass; any other exception
// type escapes and fails the calling test.
int errorOf(const std::string& sql) {
    try {
        Statement st = Statement::parse(sql);
        st.bind(articles());
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// The condition is appended to a fixed SELECT on VLX_art, so only the WHERE text varies; a parse
// or bind error throws out of here and fails the test.
bool matches(const std::string& where, const jet::Row& row) {
    Statement st = Statement::parse(" SELECT * FROM VLX_art WHERE " + where);
    st.bind(articles());
    return st.matches(row);
}

}  // namespace

TEST(Statement, ParsesTheFormsTheOperationsBuild) {
    struct Case {
        std::string sql;
        Statement::Kind kind;
        std::string table;
        bool hasWhere;
        std::vector<std::pair<std::string, bool>> order;
    };
    // Bracketed table names come back without brackets ("VLX 01E"), and an ORDER BY key without
    // ASC or DESC counts as ascending (false).
    const Case cases[] = {
        {" SELECT * FROM sys_dati_inst", Statement::Kind::Select, "sys_dati_inst", false, {}},
        {" SELECT * FROM VLX_pro  order by codice ", Statement::Kind::Select, "VLX_pro", false, {{"codice", false}}},
        {" SELECT *  FROM  VLX_art  Where  codice = \"A\" and codiva = \"22\"",
         Statement::Kind::Select,
         "VLX_art",
         true,
         {}},
        {" select * from [VLX 01E] WHERE CODICE = \"1\" ORDER BY CODICE,NUMPER DESC,MAGA ASC",
         Statement::Kind::Select,
         "VLX 01E",
         true,
         {{"CODICE", false}, {"NUMPER", true}, {"MAGA", false}}},
        {"DELETE * FROM  VLX_SC  ", Statement::Kind::Delete, "VLX_SC", false, {}},
        {"delete from VLX_01C where opeRAZIONE = 12 AND TIPO = \"VF\"", Statement::Kind::Delete, "VLX_01C", true, {}},
        // Tabs and line ends separate words as blanks do; names that begin like a keyword are names.
        {"\tSeLeCt\t*\r\nfrom\vVLX_art\fwhere\nDESCRIZ = 'x'\norder by ORDINE\tdesc,ISBN",
         Statement::Kind::Select,
         "VLX_art",
         true,
         {{"ORDINE", true}, {"ISBN", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement st = Statement::parse(c.sql);
        EXPECT_EQ(st.kind, c.kind);
        EXPECT_EQ(st.table, c.table);
        // where is a pointer that stays null when the statement has no WHERE clause.
        EXPECT_EQ(st.where != nullptr, c.hasWhere);
        ASSERT_EQ(st.orderBy.size(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(st.orderBy[i].name, c.order[i].first);
            EXPECT_EQ(st.orderBy[i].descending, c.order[i].second);
        }
    }
}

TEST(Statement, RefusesWhatTheEngineRefusesWithItsNumber) {
    // The cases group by number: 3129 for a statement that is neither SELECT nor DELETE (or is
    // empty), 3131 where FROM or its table is missing or garbled, 3075 for expression and
    // field-list syntax, 3061 for names the table lacks, 3464 for a text compared with a number or
    // the reverse; 0 means parse and bind both passed.
    const std::pair<std::string, int> cases[] = {
        {"UPDATE VLX_art SET bc = 1", 3129},
        {"", 3129},
        {" SELECT * VLX_art", 3131},
        {" SELECT * FROM ", 3131},
        {" SELECT * FROM VLX_art bc = \"1\"", 3131},
        {" SELECT * FROM VLX_art where bc = \"12\"3\"", 3075},  // a quote inside a value, unescaped
        {" SELECT * FROM VLX_art where bc = \"123", 3075},      // unterminated text
        {" SELECT * FROM VLX_art where bc = ", 3075},
        {" SELECT * FROM VLX_art where bc = 12 34", 3075},
        {" SELECT * FROM VLX_art where (bc = \"1\"", 3075},
        {" SELECT * FROM VLX_art where bc = \"1\" order codice", 3075},
        {" SELECT * FROM VLX_art order by codice desc descriz", 3075},
        {" SELECT * FROM VLX_art where nonesiste = \"1\"", 3061},
        {" SELECT * FROM VLX_art order by nonesiste", 3061},
        {" SELECT * FROM VLX_art where bc = 5", 3464},
        {" SELECT * FROM VLX_art where ope_ap = \"5\"", 3464},
        {" SELECT * FROM VLX_art where LEN(bc) = \"13\"", 3464},
        {" SELECT * FROM VLX_art where ope_ap <>0 AND codicefo = \"X\"", 0},
        {" SELECT * FROM VLX_art where DATAINS > 40000", 0},
        {"SELECT bc, [CODICE] FROM VLX_art", 0},
        {"SELECT bc, nonesiste, NONESISTE FROM VLX_art WHERE altro = 1", 3061},
        {"SELECT bc, FROM VLX_art", 3075},
        {"SELECT bc codice FROM VLX_art", 3131},
        {"SELECT FROM VLX_art", 3075},
        {"SELECT bc, * FROM VLX_art", 3075},
    };
    for (const auto& [sql, number] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(sql), number);
    }
}

TEST(Statement, FieldListKeepsTheOrderWritten) {
    // Field names keep the spelling written, without brackets, and selectedColumns maps them in
    // written order: ope_ap 3, codice 0, BC 1 gives {3, 0, 1}.
    Statement st = Statement::parse("SELECT ope_ap, [codice], BC FROM VLX_art WHERE bc = \"1\" ORDER BY codice");
    st.bind(articles());
    ASSERT_EQ(st.fields.size(), 3u);
    EXPECT_EQ(st.fields[1].name, "codice");
    EXPECT_EQ(st.selectedColumns(), (std::vector<int>{3, 0, 1}));
    Statement all = Statement::parse(" SELECT * FROM VLX_art");
    all.bind(articles());
    // SELECT * leaves the selection empty rather than listing all six columns.
    EXPECT_TRUE(all.selectedColumns().empty());
}

TEST(Statement, ErrorTextsNameTheExpressionAndCountParameters) {
    // The quoted expression ends where the parser lost track: an unescaped quote makes the rest of
    // the text part of the expression, while a separate literal stops it before ORDER BY.
    try {
        (void)Statement::parse(" SELECT * FROM VLX_art where bc = \"12\"3\" order by codice");
        FAIL();
    } catch (const DbError& e) {
        // The quote left open swallows the rest of the statement.
        EXPECT_EQ(e.description(),
                  "Syntax error (missing operator) in query expression 'bc = \"12\"3\" order by codice'.");
    }
    try {
        (void)Statement::parse(" SELECT * FROM VLX_art where bc = \"12\" \"3\" order by codice");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.description(), "Syntax error (missing operator) in query expression 'bc = \"12\" \"3\"'.");
    }
    try {
        // foo and FOO count as one unknown name because names compare without case, and bar is the
        // second, so two parameters are expected.
        Statement st = Statement::parse(" SELECT * FROM VLX_art where foo = \"1\" and FOO = \"2\" or bar = \"3\"");
        st.bind(articles());
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.description(), "Too few parameters. Expected 2.");
    }
}

TEST(Statement, ConditionsFollowTheEnginesMeaning) {
    // A default Value is null; the row below leaves codicefo null so that comparisons with it are
    // unknown.
    const Value null;
    // CODICE, bc, codicefo, ope_ap, PREZZO, DATAINS
    const jet::Row row{"Abc", "9788804123456", null, int64_t{5}, jet::Currency{125000}, jet::DateTime{40000}};
    // Comparisons with null are unknown, and NOT of unknown stays unknown, so neither matches.
    // Unknown OR true is true, and unknown AND false is false, so its NOT is true. Numbers compare
    // by value across types: ope_ap 5 equals 5.0, Currency{125000} equals 12.5, DateTime{40000} is
    // above 39999.5. LEN of a null is not 0.
    const std::pair<std::string, bool> cases[] = {
        {"codice = \"ABC\"", true},    // case does not count
        {"CODICE = \"abc \"", false},  // blanks do
        {"codice <> \"ABC\"", false},
        {"codice < \"abd\"", true},
        {"codice >= \"ab\"", true},
        {"codicefo <> \"\"", false},  // Null is neither equal nor different
        {"codicefo = \"\"", false},
        {"NOT codicefo = \"\"", false},
        {"codicefo IS NULL", true},
        {"codicefo IS NOT NULL", false},
        {"codicefo = \"\" OR ope_ap = 5", true},
        {"codicefo = \"\" AND ope_ap = 5", false},
        {"NOT (codicefo = \"\" AND ope_ap = 6)", true},  // unknown AND false is false
        {"ope_ap <>0", true},
        {"ope_ap > 10", false},
        {"ope_ap = 5.0", true},
        {"ope_ap > -1", true},
        {"prezzo = 12.5", true},
        {"LEN(bc)=13", true},
        {"LEN(codicefo)=0", false},
        {"codicefo IS NULL AND( LEN(bc)=13 OR LEN(codice)=13)", true},
        {"[CODICE] = \"a\"\"b\"", false},
        {"DATAINS > 39999.5", true},
    };
    for (const auto& [where, expected] : cases) {
        SCOPED_TRACE(where);
        EXPECT_EQ(matches(where, row), expected);
    }
    // Inside double quotes a doubled quote is one quote character, and text compares without case,
    // so "a""b" matches the stored A"B.
    EXPECT_TRUE(matches("codice = \"a\"\"b\"", jet::Row{"A\"B", "", null, int64_t{0}, null, null}));
    // Doubled quotes at either end of a text, and texts in single quotes.
    const jet::Row quoted{"\"a\"", "it's", null, int64_t{0}, null, null};
    EXPECT_TRUE(matches("codice = \"\"\"a\"\"\"", quoted));
    EXPECT_TRUE(matches("bc = 'it''s' AND codice = '\"A\"'", quoted));
    // Single-quoted text uses '' for one apostrophe, but inside double quotes '' stays two
    // characters, so "it''s" does not equal it's.
    EXPECT_FALSE(matches("bc = \"it''s\"", quoted));
}

TEST(Statement, ValuesOrderNullsFirstAndTextWithoutCase) {
    using archive::compareValues;
    // Null sorts before every value, even empty text and negative numbers. Text ignores case, so Z
    // after a1 and abc before ABD; é sorts between e and f; an integer and a double compare by
    // numeric value.
    EXPECT_LT(compareValues(Value(), Value("")), 0);
    EXPECT_LT(compareValues(Value(), Value(int64_t{-5})), 0);
    EXPECT_EQ(compareValues(Value("abc"), Value("ABC")), 0);
    EXPECT_LT(compareValues(Value("abc"), Value("ABD")), 0);
    EXPECT_GT(compareValues(Value("Z"), Value("a1")), 0);
    EXPECT_LT(compareValues(Value("e"), Value("\xC3\xA9")), 0);  // e before é
    EXPECT_LT(compareValues(Value("\xC3\xA9"), Value("f")), 0);  // é before f
    EXPECT_LT(compareValues(Value(int64_t{2}), Value(int64_t{10})), 0);
    EXPECT_GT(compareValues(Value(2.5), Value(int64_t{2})), 0);
}

TEST(Statement, PlainCodesCompareAsTheSortOrderDoes) {
    // Codes of letters and digits take a short way; it must agree with the sort keys of every General order.
    const char* codes[] = {
        "",    "0", "00", "1",  "10", "9",   "9788804123456", "A",        "a",       "A1",     "a10",    "AB", "ab",
        "Ab0", "B", "Z",  "z9", "ZZ", "Vlx", "VLX_art",       "D'ANGELO", "DE LUCA", "DELUCA", "CANTU'", "x-1"};
    // 25 codes give 625 ordered pairs under each of the three orders, 1875 checks in all, each
    // pair's order taken both ways.
    for (auto order : {jet::TextOrder::General97, jet::TextOrder::GeneralLegacy, jet::TextOrder::General})
        for (const char* a : codes)
            for (const char* b : codes) {
                int mine = archive::compareText(a, b, order);
                int keys = jet::compareTexts(a, b, order);
                // Only the sign is compared, reduced to -1, 0 or 1, because the two functions may
                // return different magnitudes.
                EXPECT_EQ((mine > 0) - (mine < 0), (keys > 0) - (keys < 0)) << a << " / " << b;
            }
}

// Conditions nested deeper than the parser takes are refused as too complex (3360), however they nest: parentheses,
// NOTs, LEN calls, long chains of AND or OR. Depths up to the bound still parse and evaluate; far deeper ones (which
// overflowed the stack of the recursive parser) are refused without a crash.
TEST(Statement, DeepConditionsAreTooComplexNotACrash) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string select = " SELECT * FROM VLX_art WHERE ";
    auto parens = [&](int n) { return select + repeat("(", n) + "bc = \"1\"" + repeat(")", n); };
    auto nots = [&](int n) { return select + repeat("NOT ", n) + "bc = \"1\""; };
    auto lens = [&](int n) { return select + repeat("LEN(", n) + "bc" + repeat(")", n) + " = 1"; };
    auto chain = [&](const char* op, int n) {
        return select + "bc = \"1\"" + repeat(std::string(" ") + op + " bc = \"1\"", n);
    };
    // 1001 is just past the depth limit, since depth 900 still parses below, and 20000 is far
    // deeper; all five nesting shapes must give 3360.
    for (int n : {1001, 20000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(errorOf(parens(n)), 3360);
        EXPECT_EQ(errorOf(nots(n)), 3360);
        EXPECT_EQ(errorOf(lens(n)), 3360);
        EXPECT_EQ(errorOf(chain("AND", n)), 3360);
        EXPECT_EQ(errorOf(chain("OR", n)), 3360);
    }
    try {
        (void)Statement::parse(parens(20000));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.description(), "Query is too complex.");
    }
    // Values go by column position, so bc holds "1" and every bc = "1" test is true.
    jet::Row row{Value("A"), Value("1"), Value(), Value(int64_t{1}), Value(), Value()};
    EXPECT_TRUE(matches(repeat("(", 900) + "bc = \"1\"" + repeat(")", 900), row));
    EXPECT_TRUE(matches(repeat("NOT ", 900) + "bc = \"1\"", row));
    EXPECT_TRUE(matches("bc = \"1\"" + repeat(" AND bc = \"1\"", 900), row));
    // Every term of the 901-term OR is false, so the whole chain must be false while still
    // evaluating at that length.
    EXPECT_FALSE(matches("bc = \"2\"" + repeat(" OR bc = \"2\"", 900), row));
}

// Names the table lacks are counted once each however they are spelled, also when a statement names thousands of
// them (counting them used to compare every name with every other, seconds for an ORDER BY of 3 001 keys).
TEST(Statement, ManyUnknownNamesAreCountedOnceEach) {
    // [Nome 0] in the WHERE clause is unknown too, which is why the expected set starts with its
    // upper-case form.
    std::string sql = " SELECT * FROM VLX_art WHERE [Nome 0] IS NULL ORDER BY ";
    std::set<std::string> distinct{"NOME 0"};
    // The i % 100 check comes first: i = 100 gives codice, a real column that is not counted. i =
    // 2 gives "NOME 1", a repeat of i = 1. i = 101 gives "NOME 100", which is new because 100 was
    // codice.
    for (int i = 0; i < 3001; ++i) {
        if (i) sql += ", ";
        // Every third name repeats the one before in other letters; one in a hundred is a column of the table.
        std::string name = i % 100 == 0 ? "codice"
                           : i % 3 == 2 ? "NOME " + std::to_string(i - 1)
                                        : "Nome " + std::to_string(i);
        sql += name == "codice" ? name : "[" + name + "]";
        if (name != "codice") {
            // Upper-casing folds the repeats the same way the statement does, so the set size is
            // the count the error must report.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            distinct.insert(name);
        }
    }
    // Checks that the statement really names well over a thousand distinct unknown names, so the
    // test exercises the large case.
    ASSERT_GT(distinct.size(), 1500u);
    try {
        Statement st = Statement::parse(sql);
        st.bind(articles());
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.description(), "Too few parameters. Expected " + std::to_string(distinct.size()) + ".");
    }
}

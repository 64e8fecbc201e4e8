// Every fixture read completely and compared with two independent readers: the table list, each user table's
// columns (names and types, as mdb-schema prints them) and every value of every row (mdb-export, and mdb-reader
// for the values mdbtools cannot show).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "ReferenceReaders.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"

namespace {

using reference::Cell;

// Tables holding forwarded rows: our scan returns such a row at its original slot (where its address stays),
// the reference readers where its bytes now lie, so only the multiset of rows is compared.
const std::set<std::pair<std::string, std::string>> kForwardedRows = {
    {"jet4_overflow_addcol_v2000.mdb", "Table1"},
};

// Gives a column's type in the words mdb-schema prints; for Text the caller appends the length,
// because that depends on the file's version.
std::string mdbtoolsType(const jet::ColumnDef& c) {
    using jet::ColumnType;
    switch (c.type) {
        case ColumnType::Boolean: return "Boolean";
        case ColumnType::Byte: return "Byte";
        case ColumnType::Integer: return "Integer";
        case ColumnType::Long: return "Long Integer";
        case ColumnType::Currency: return "Currency";
        case ColumnType::Single: return "Single";
        case ColumnType::Double: return "Double";
        case ColumnType::DateTime: return "DateTime";
        case ColumnType::Binary: return "Binary";
        case ColumnType::Text: return "Text";
        case ColumnType::LongBinary: return "OLE (255)";
        case ColumnType::Memo: return "Memo/Hyperlink (255)";
        case ColumnType::Guid: return "Replication ID";
        case ColumnType::Numeric: return "Numeric";
    }
    // Reached only if the type holds a value outside the enumerators.
    return "?";
}

// Two uppercase digits per byte, high nibble first: {0x0A, 0xFF} becomes "0AFF". The comparison is
// case-sensitive, which is why the JSON hex is uppercased before it is compared.
std::string hexOf(const jet::Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// Decodes hex pairs into bytes and drops an odd trailing digit; std::stoi throws if a pair is not
// hex.
std::string unhex(const std::string& h) {
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2) s += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
}

// Relative tolerance with a floor of 1.0, so small values are compared absolutely: for theirs =
// 0.5 at 1e-6 the allowed gap is 1e-6, for 2e6 it is 2.0. Text that strtod cannot start parsing
// never matches.
bool numbersMatch(double ours, const std::string& theirs, double relative) {
    char* end = nullptr;
    double t = std::strtod(theirs.c_str(), &end);
    if (end == theirs.c_str()) return false;
    return std::fabs(ours - t) <= relative * std::max(1.0, std::fabs(t));
}

// mdbtools prints '?' for the five bytes cp1252 leaves unassigned; the engine maps them to U+0081 etc.
bool textMatches(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    std::string folded;
    for (size_t i = 0; i < ours.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ours[i]);
        // A 0xC2 lead byte followed by one of the five listed bytes is the two-byte UTF-8 form of
        // such a code point; both bytes fold to one '?'. The i + 1 check keeps a trailing 0xC2
        // from reading past the end.
        if (c == 0xC2 && i + 1 < ours.size()) {
            unsigned char n = static_cast<unsigned char>(ours[i + 1]);
            if (n == 0x81 || n == 0x8D || n == 0x8F || n == 0x90 || n == 0x9D) {
                folded += '?';
                ++i;
                continue;
            }
        }
        folded += ours[i];
    }
    return folded == theirs;
}

// mdbtools' marker for a date it cannot print.
constexpr const char* kMdbtoolsBadDate = "1900-01-00 00:00:00";

// Compares one of our values with mdb-export's cell. Returns "" on a match, else a description.
std::string compareCell(const jet::ColumnDef& col, const jet::Value& v, const Cell& c, bool& needsSecondReader) {
    using jet::ColumnType;
    // mdb-export writes Null as an empty unquoted field, while empty text is quoted, so only the
    // quoted flag separates the two.
    bool theirsNull = !c.quoted && c.text.empty();
    // Booleans are checked before the Null test, so a Null boolean fails as "not a boolean"
    // instead of matching an empty cell.
    if (col.type == ColumnType::Boolean) {
        if (!v.isBool()) return "not a boolean";
        return (v.asBool() ? "1" : "0") == c.text ? "" : "boolean differs";
    }
    // If either side is Null, both must be.
    if (v.isNull() || theirsNull) return v.isNull() == theirsNull ? "" : "Null differs";
    switch (col.type) {
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long: return std::to_string(v.asInt()) == c.text ? "" : "integer differs";
        case ColumnType::Currency:
            // The scaled integer carries four decimal places: scaled 123450 is compared as 12.345.
            return numbersMatch(double(v.asCurrency().scaled) / 10000.0, c.text, 1e-12) ? "" : "currency differs";
        case ColumnType::Single: return numbersMatch(v.asDouble(), c.text, 1e-6) ? "" : "single differs";
        case ColumnType::Double: return numbersMatch(v.asDouble(), c.text, 1e-9) ? "" : "double differs";
        case ColumnType::DateTime:
            // A date mdbtools cannot print is not compared here; the flag makes the whole table be
            // checked again against mdb-reader.
            if (c.text == kMdbtoolsBadDate) {
                needsSecondReader = true;
                return "";
            }
            return jet::formatDateTime(v.asDate()) == c.text ? "" : "date differs";
        case ColumnType::Text:
        case ColumnType::Memo: return textMatches(v.asText(), c.text) ? "" : "text differs";
        case ColumnType::Binary:
        case ColumnType::LongBinary: return hexOf(v.asBytes()) == c.text ? "" : "binary differs";
        case ColumnType::Guid: {
            // mdbtools drops the hyphen before the last group and, for Jet 3, exports the text as binary.
            auto plain = [](std::string t) {
                t.erase(std::remove(t.begin(), t.end(), '-'), t.end());
                return t;
            };
            // Removing every hyphen on both sides makes the hyphen layout irrelevant; the unhex
            // alternative covers the files where the GUID arrives as hex of its text.
            std::string g = plain(jet::guidToString(v.asGuid()));
            return g == plain(c.text) || g == plain(unhex(c.text)) ? "" : "guid differs";
        }
        case ColumnType::Numeric:
            // The decimal goes through its text and std::stod, so only about double precision is
            // checked.
            return numbersMatch(std::stod(v.asDecimal().toString()), c.text, 1e-12) ? "" : "numeric differs";
        case ColumnType::Boolean: break;
    }
    // Reached only for a type outside the enumerators, since Boolean returns earlier.
    return "unknown type";
}

// Our value in dump.mjs terms.
bool matchesReaderJson(const jet::ColumnDef& col, const jet::Value& v, const reference::Json& j) {
    using reference::Json;
    // The branch is chosen by the kind of our value, not by the column type.
    if (v.isNull()) return j.kind == Json::Null;
    if (v.isBool()) return j.kind == Json::Bool && j.b == v.asBool();
    // Integers are compared as doubles, which is exact up to 2^53.
    if (v.isInt()) return j.kind == Json::Number && j.n == double(v.asInt());
    if (v.isDouble())
        return j.kind == Json::Number && std::fabs(j.n - v.asDouble()) <= 1e-9 * std::max(1.0, std::fabs(j.n));
    if (v.isDate()) {
        // mdb-reader reads a stored date as a plain day count; the engine's negative dates carry the time of day
        // as a positive fraction. Render the instant mdb-reader sees in the engine's convention.
        double d = v.asDate().days;
        double floorD = std::floor(d);
        // Only negative dates with a fraction are mirrored around their floor: d = -1.25 gives
        // floorD = -2 and fraction 0.75, so -2.75 is formatted; -3.0 and positive days pass
        // unchanged.
        double engine = d < 0 && d != floorD ? floorD - (d - floorD) : d;
        // ISO form "YYYY-MM-DDTHH:MM:SS.sssZ".
        if (j.kind != Json::String || j.s.size() < 19) return false;
        std::string iso = j.s.substr(0, 19);
        // The 'T' becomes a space so the text has the form formatDateTime produces.
        iso[10] = ' ';
        return iso == jet::formatDateTime(jet::DateTime{engine});
    }
    if (v.isText()) return j.kind == Json::String && j.s == v.asText();
    if (v.isBytes()) {
        // Bytes arrive as an object with a "hex" field, which is uppercased before the comparison.
        if (j.kind != Json::Object || !j.fields.count("hex")) return false;
        std::string h = j.fields.at("hex").s;
        for (char& ch : h) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return h == hexOf(v.asBytes());
    }
    (void)col;
    // Every other kind is accepted here.
    return true;  // currency, guid, decimal: covered by mdb-export
}

class FixtureCompare : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureCompare, MatchesReferenceReaders) {
    VORLIX_NEEDS_FIXTURES();
    const std::string name = GetParam();
    const std::string path = testpaths::fixture(name).string();
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = testpaths::fixturePassword(name);
    auto db = jet::Database::open(path, o);
    ASSERT_TRUE(db.isOk()) << db.status().toString();

    // Only this list, without system tables, is compared with the reference readers; the system
    // tables are read below but not compared.
    auto names = (*db)->tableNames(false);
    ASSERT_TRUE(names.isOk()) << names.status().toString();
    std::vector<std::string> theirs = reference::mdbTables(path);
    std::vector<std::string> ours = *names;
    // Both lists are sorted, so only their membership counts, not their order.
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs);

    // System tables read completely as well.
    auto all = (*db)->tableNames(true);
    ASSERT_TRUE(all.isOk());
    // Each table is scanned to the end only to prove that it reads without error; its values are
    // not looked at.
    for (const auto& t : *all) {
        auto table = (*db)->table(t);
        ASSERT_TRUE(table.isOk()) << t << ": " << table.status().toString();
        auto cur = (*table)->scan();
        ASSERT_TRUE(cur.isOk()) << t << ": " << cur.status().toString();
        for (;;) {
            auto more = (*cur)->next();
            ASSERT_TRUE(more.isOk()) << t << ": " << more.status().toString();
            if (!*more) break;
        }
    }

    // The loop follows the reference's list, so a table only we list is reported by the comparison
    // above but not compared here.
    for (const auto& tableName : theirs) {
        SCOPED_TRACE(name + " / " + tableName);
        auto table = (*db)->table(tableName);
        ASSERT_TRUE(table.isOk()) << table.status().toString();
        const jet::TableDef& def = (*table)->def();

        auto schema = reference::mdbSchema(path, tableName);
        ASSERT_EQ(def.columns.size(), schema.size());
        for (size_t i = 0; i < schema.size(); ++i) {
            EXPECT_EQ(def.columns[i].name, schema[i].first);
            std::string type = mdbtoolsType(def.columns[i]);
            // The Text length depends on the file's version, so it is computed here and not in
            // mdbtoolsType.
            if (def.columns[i].type == jet::ColumnType::Text)
                type = "Text (" + std::to_string(def.columns[i].maxChars((*db)->info().version)) + ")";
            // Only the prefix of the reference's type text, as long as our string, must match;
            // anything printed after it is ignored.
            EXPECT_EQ(schema[i].second.substr(0, type.size()), type) << def.columns[i].name;
        }

        std::vector<jet::Row> rows;
        auto cur = (*table)->scan();
        ASSERT_TRUE(cur.isOk()) << cur.status().toString();
        for (;;) {
            auto more = (*cur)->next();
            ASSERT_TRUE(more.isOk()) << more.status().toString();
            if (!*more) break;
            rows.push_back((*cur)->row());
        }

        auto exported = reference::mdbExport(path, tableName);
        ASSERT_FALSE(exported.empty());
        exported.erase(exported.begin());  // header
        ASSERT_EQ(rows.size(), exported.size());

        // By default our rows and the export's rows are paired by position.
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        if (kForwardedRows.count({name, tableName})) {
            // Pair rows by their rendering instead of by position.
            auto key = [&](const reference::CsvRow& r) {
                std::string k;
                // Each cell gives a quote marker when quoted, then its text, then the 0x1F
                // separator.
                for (const auto& c : r) k += (c.quoted ? "\"" : "") + c.text + "\x1f";
                return k;
            };
            std::vector<size_t> byText(rows.size());
            for (size_t i = 0; i < byText.size(); ++i) byText[i] = i;
            std::sort(byText.begin(), byText.end(),
                      [&](size_t a, size_t b) { return key(exported[a]) < key(exported[b]); });
            std::vector<size_t> ourByText(rows.size());
            for (size_t i = 0; i < ourByText.size(); ++i) ourByText[i] = i;
            auto ourKey = [&](size_t i) {
                std::string k;
                // Only text values contribute content to our key; every other cell adds just the
                // separator.
                for (const auto& v : rows[i]) k += (v.isText() ? "\"" + v.asText() : std::string()) + "\x1f";
                return k;
            };
            std::sort(ourByText.begin(), ourByText.end(), [&](size_t a, size_t b) { return ourKey(a) < ourKey(b); });
            std::vector<jet::Row> reordered(rows.size());
            // Our i-th row in key order goes to the export's i-th position in key order: with the
            // export order [B, A] and ours [A, B], byText is [1, 0] and ourByText is [0, 1], so
            // the result is [B, A].
            for (size_t i = 0; i < rows.size(); ++i) reordered[byText[i]] = rows[ourByText[i]];
            rows = std::move(reordered);
        }

        bool needsSecondReader = false;
        int failures = 0;
        // No new row is started once five mismatching cells are recorded; the row that reaches
        // five still finishes.
        for (size_t r = 0; r < rows.size() && failures < 5; ++r) {
            ASSERT_EQ(rows[r].size(), exported[r].size()) << "row " << r;
            for (size_t c = 0; c < rows[r].size(); ++c) {
                std::string why = compareCell(def.columns[c], rows[r][c], exported[r][c], needsSecondReader);
                if (!why.empty()) {
                    ADD_FAILURE() << "row " << r << " column " << def.columns[c].name << ": " << why << " (mdb-export '"
                                  << exported[r][c].text << "')";
                    ++failures;
                }
            }
        }

        // Runs only if a date mdbtools could not print was seen, and then compares every cell of
        // the table with mdb-reader.
        if (needsSecondReader) {
            auto dump = reference::mdbReaderDump(path, tableName, o.password);
            ASSERT_TRUE(dump.has_value()) << "mdb-reader failed";
            const auto& jrows = dump->fields.at("rows").items;
            ASSERT_EQ(jrows.size(), rows.size());
            for (size_t r = 0; r < rows.size(); ++r) {
                const auto& fields = jrows[r].fields;
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    // A column missing from the row's JSON is compared against a
                    // default-constructed Json.
                    auto it = fields.find(def.columns[c].name);
                    reference::Json null;
                    EXPECT_TRUE(matchesReaderJson(def.columns[c], rows[r][c], it == fields.end() ? null : it->second))
                        << "row " << r << " column " << def.columns[c].name;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, FixtureCompare, ::testing::ValuesIn(testpaths::fixtureFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Drops the last four characters (".mdb") and replaces each character
                             // that is not alphanumeric with '_', so "x-y.mdb" becomes the test
                             // name "x_y".
                             std::string n = info.param.substr(0, info.param.size() - 4);
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace

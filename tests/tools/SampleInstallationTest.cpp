// The sample-installation generator: files and passwords, integrity, independent readers, the planted situations
// read back from the files, the older archive without chosen required fields, the nearly empty installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "archive/RequiredFields.h"
#include "archive/Tables.h"
#include "jet/ExternalReaders.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace t = archive::tables;
namespace fs = std::filesystem;
using jet::Value;

// Upper-cases byte by byte through unsigned char, so bytes above 127 reach std::toupper without
// becoming negative.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One table read through the engine: rows as upper-case field name -> value.
using Record = std::map<std::string, Value>;

// Opens the file read-only with the given password and scans the whole table, keying each row by
// upper-cased column name so that look-ups ignore the case the generator used. Failing to open the
// file or find the table is recorded as a test failure and yields no rows, so callers count zero
// instead of crashing.
std::vector<Record> readTable(const fs::path& file, const std::string& password, const std::string& name) {
    jet::OpenOptions options;
    options.password = password;
    options.readOnly = true;
    auto db = jet::Database::open(file.string(), options);
    EXPECT_TRUE(db.isOk()) << file << ": " << db.status().toString();
    if (!db) return {};
    auto table = db.value()->table(name);
    EXPECT_TRUE(table.isOk()) << name << ": " << table.status().toString();
    if (!table) return {};
    std::vector<Record> rows;
    auto cursor = table.value()->scan();
    EXPECT_TRUE(cursor.isOk());
    const auto& columns = table.value()->def().columns;
    while (true) {
        auto more = cursor.value()->next();
        EXPECT_TRUE(more.isOk()) << more.status().toString();
        // Stops on a cursor error as well as at the end of the table, so a broken scan yields a
        // short list that the count checks then report.
        if (!more || !more.value()) break;
        Record r;
        for (size_t i = 0; i < columns.size(); ++i) r[upper(columns[i].name)] = cursor.value()->row()[i];
        rows.push_back(std::move(r));
    }
    return rows;
}

// Yields empty text for a missing field or a non-text value, so a null field and an empty one
// compare alike.
std::string text(const Record& r, const std::string& field) {
    auto it = r.find(upper(field));
    return it == r.end() || !it->second.isText() ? std::string() : it->second.asText();
}

int64_t number(const Record& r, const std::string& field) {
    auto it = r.find(upper(field));
    if (it == r.end() || it->second.isNull()) return 0;
    // A currency value comes back as its scaled integer, not in whole units; any other non-integer
    // value counts as 0.
    if (it->second.isCurrency()) return it->second.asCurrency().scaled;
    return it->second.isInt() ? it->second.asInt() : 0;
}

// Stricter than the shell's isNumeric: only a non-empty run of ASCII digits passes, with no sign,
// point or spaces.
bool isNumeric(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Any file that is neither a system database nor the catalogue is taken to use the shop password.
std::string password(const sample::SampleManifest& m, const fs::path& file) {
    if (file == m.systemDatabase || file == m.exportSystemDatabase) return t::kSystemPassword;
    if (file == m.catalogue) return t::kCataloguePassword;
    return t::kShopPassword;
}

// The ten generated files; expectReadersAgree requires the manifest's row counts to name exactly
// this many.
std::vector<fs::path> files(const sample::SampleManifest& m) {
    return {m.systemDatabase, m.shopArchive,   m.previousYearArchive, m.previousYearStock, m.catalogue,
            m.adoptions,      m.publisherList, m.multiCodes,          m.exportArchive,     m.exportSystemDatabase};
}

// Each installation goes into a fresh scratch folder named by the tag. On failure an empty
// manifest comes back, so the test goes on and fails on its own checks.
sample::SampleManifest make(const std::string& tag, sample::SampleOptions options) {
    auto made = sample::makeInstallation(testpaths::scratch(tag), options);
    EXPECT_TRUE(made.isOk()) << made.status().toString();
    return made.isOk() ? made.value() : sample::SampleManifest{};
}

// Every row the manifest says was written reads back through the engine, mdbtools and mdb-reader, and every file
// passes the engine's integrity check.
void expectReadersAgree(const sample::SampleManifest& m) {
    // Manifest keys have the form path:table relative to root, so "a/b.mdb:TAB" becomes
    // root/a/b.mdb and TAB. Splitting at the last colon leaves any colon inside the path in the
    // file part.
    std::map<fs::path, std::map<std::string, long>> expected;  // file -> table -> rows
    for (const auto& [key, rows] : m.rowCounts) {
        const auto colon = key.rfind(':');
        expected[m.root / key.substr(0, colon)][key.substr(colon + 1)] = rows;
    }
    ASSERT_EQ(expected.size(), files(m).size());
    // Prints one line per table: its name, the row count stated by the file and the number of rows
    // actually decoded, so a file whose stated count disagrees with its data shows up.
    const std::string script =
        "import R from 'mdb-reader'; import {readFileSync} from 'node:fs';"
        "const r = new R(readFileSync(process.argv[1]), {password: process.argv[2]});"
        "for (const n of r.getTableNames()) { const t = r.getTable(n);"
        " console.log(n + ' ' + t.rowCount + ' ' + t.getData().length); }";
    for (const auto& [file, tables] : expected) {
        SCOPED_TRACE(file.string());
        jet::OpenOptions options;
        options.password = password(m, file);
        auto db = jet::Database::open(file.string(), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        // The engine's integrity check must report nothing; each problem is its own failure, so
        // all of them are shown.
        auto report = db.value()->check();
        ASSERT_TRUE(report.isOk()) << report.status().toString();
        for (const auto& problem : report.value().problems) ADD_FAILURE() << problem;
        // Closes this handle before the other readers open the same file.
        db.value().reset();
        std::string wanted;
        for (const auto& [table, rows] : tables) {
            SCOPED_TRACE(table);
            EXPECT_EQ(static_cast<long>(readTable(file, password(m, file), table).size()), rows);
            auto exported = external::mdbExport(file, table);
            ASSERT_EQ(exported.exitCode, 0);
            // mdb-export writes one header line and then one line per row, so the row count is the
            // newline count minus one.
            EXPECT_EQ(std::count(exported.text.begin(), exported.text.end(), '\n') - 1, rows);
            // Both numbers printed by the script must equal the manifest count, so each expected
            // line repeats it, for example "T 3 3".
            wanted += table + " " + std::to_string(rows) + " " + std::to_string(rows) + "\n";
        }
        // Node runs from the node folder so that the mdb-reader import resolves there; every
        // argument is shell-quoted.
        auto counted = external::run("cd " + external::quote(testpaths::nodeDir().string()) +
                                     " && node --input-type=module -e " + external::quote(script) + " " +
                                     external::quote(file.string()) + " " + external::quote(password(m, file)));
        ASSERT_EQ(counted.exitCode, 0);
        std::istringstream lines(counted.text);
        std::vector<std::string> seen;
        for (std::string line; std::getline(lines, line);) seen.push_back(line);
        // Sorting makes the script's table order irrelevant, since wanted was built in name order
        // from a std::map. The comparison also fails if the script lists a table the manifest
        // lacks.
        std::sort(seen.begin(), seen.end());
        std::string got;
        for (const auto& line : seen) got += line + "\n";
        EXPECT_EQ(got, wanted);
    }
}

// One small installation shared by the read-only tests of a suite.
class SampleInstallationTest : public ::testing::Test {
protected:
    // Builds one 400-article installation with seed 7 before the suite's tests run. The tests
    // share it through m(), so none of them may change its files.
    static void SetUpTestSuite() {
        sample::SampleOptions options;
        options.seed = 7;
        options.articles = 400;
        auto made = sample::makeInstallation(testpaths::scratch("installation-400"), options);
        ASSERT_TRUE(made.isOk()) << made.status().toString();
        // Kept on the heap until TearDownTestSuite. Because it is made outside any test, its
        // scratch folder is removed only when the program ends.
        s_manifest = new sample::SampleManifest(made.value());
    }
    static void TearDownTestSuite() {
        delete s_manifest;
        s_manifest = nullptr;
    }
    const sample::SampleManifest& m() const { return *s_manifest; }
    // Reads a table of the shared shop archive, opened with the shop password.
    std::vector<Record> shop(const std::string& table) const { return readTable(m().shopArchive, "ZUPE", table); }

    static sample::SampleManifest* s_manifest;
};
sample::SampleManifest* SampleInstallationTest::s_manifest = nullptr;

// Checks each file's place under root, and that a wrong password is refused with engine error 3031
// while the file's own password opens it.
TEST_F(SampleInstallationTest, WritesTheInstallationLayoutWithEachFilesPassword) {
    const fs::path root = m().root;
    EXPECT_EQ(m().systemDatabase, root / "DIZUVEVAZ/Sys/VORLIX_sys.mdb");
    EXPECT_EQ(m().shopArchive, root / "DIZUVEVAZ/DATI/01_2015/VORLIX.MDB");
    EXPECT_EQ(m().previousYearArchive, root / "DIZUVEVAZ/DATI/01_2014/VORLIX.MDB");
    EXPECT_EQ(m().previousYearStock, root / "DIZUVEVAZ/DATI/01_2014/VORLIXexparc.MDB");
    EXPECT_EQ(m().catalogue, root / "DIZUVEVAZ/CATALOGO.MDB");
    EXPECT_EQ(m().exportArchive, root / "VORLIXEXPARC/2015/ARK.MDB");
    EXPECT_EQ(m().exportSystemDatabase, root / "VORLIXEXPARC/Sys/VORLIXEXP_sys.mdb");
    for (const fs::path& file : files(m())) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        jet::OpenOptions wrong;
        wrong.password = "WRONG";
        auto refused = jet::Database::open(file.string(), wrong);
        ASSERT_FALSE(refused.isOk());
        EXPECT_EQ(refused.status().engineError(), 3031);
        jet::OpenOptions right;
        right.password = password(m(), file);
        EXPECT_TRUE(jet::Database::open(file.string(), right).isOk());
    }
}

TEST_F(SampleInstallationTest, IndependentReadersReadEveryTableCompletely) { expectReadersAgree(m()); }

// A smaller installation in the older format goes through the same reader checks. The version read
// back from the shop archive shows that the option took effect.
TEST(SampleInstallation, Jet3InstallationReadsCompletelyToo) {
    sample::SampleOptions options;
    options.articles = 120;
    options.version = jet::JetVersion::Jet3;
    auto m = make("jet3", options);
    jet::OpenOptions open;
    open.password = "ZUPE";
    auto db = jet::Database::open(m.shopArchive.string(), open);
    ASSERT_TRUE(db.isOk());
    EXPECT_EQ(db.value()->info().version, jet::JetVersion::Jet3);
    // Releases the handle before expectReadersAgree opens the files again.
    db.value().reset();
    expectReadersAgree(m);
}

// The system database must hold exactly one installation row and company 01 for both 2014 and
// 2015. The shop archive names 2015 with 01 in kCodAnnoPrec, and the saved window rows match the
// manifest's count.
TEST_F(SampleInstallationTest, SystemDatabaseNamesTheInstallationAndItsCompanies) {
    auto inst = readTable(m().systemDatabase, "ZAFE", t::sysDatiInst::kTable);
    ASSERT_EQ(inst.size(), 1u);
    EXPECT_EQ(text(inst[0], t::sysDatiInst::kCartellaDati), "C:\\DIZUVEVAZ");
    std::set<std::pair<std::string, int64_t>> years;
    for (const auto& r : readTable(m().systemDatabase, "ZAFE", t::sysAzi::kTable))
        years.insert({text(r, t::sysAzi::kCodice), number(r, t::sysAzi::kAnno)});
    EXPECT_TRUE(years.count({"01", 2014}) && years.count({"01", 2015}));
    auto company = shop(t::ditt::kTable);
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(text(company[0], t::ditt::kCodAnnoPrec), "01");
    EXPECT_EQ(number(company[0], t::ditt::kAnno), 2015);
    EXPECT_EQ(static_cast<long>(readTable(m().systemDatabase, "ZAFE", t::sysForm::kTable).size()),
              m().situation("windows.savedPositions"));
}

// Each planted situation, counted again from the files as the operation that looks for it would see it.
TEST_F(SampleInstallationTest, PlantedSituationsAreInTheFilesInTheirManifestNumbers) {
    // Counts each situation as the operation looking for it would: main barcodes also found among
    // alternatives, articles without a code, codes shared by exactly two articles, and the rest
    // below.
    const auto articles = shop(t::art::kTable);
    std::set<std::string> mainBarcodes;
    std::map<std::string, std::vector<std::string>> descriptionsByCode;
    long withoutCode = 0;
    for (const auto& a : articles) {
        // Only all-digit main barcodes count, using the strict isNumeric above.
        if (isNumeric(text(a, t::art::kBc))) mainBarcodes.insert(text(a, t::art::kBc));
        // Codes are grouped case-insensitively, so ab and AB count as one code.
        if (text(a, t::art::kCodice).empty())
            ++withoutCode;
        else
            descriptionsByCode[upper(text(a, t::art::kCodice))].push_back(text(a, t::art::kDescriz));
    }
    long inAlternatives = 0;
    // A set's count is 0 or 1, so this counts the alternative rows whose barcode equals some main
    // barcode, one per row.
    for (const auto& b : shop(t::bca::kTable)) inAlternatives += mainBarcodes.count(text(b, t::bca::kBc));
    long samePairs = 0, differentPairs = 0;
    for (const auto& [code, descriptions] : descriptionsByCode)
        if (descriptions.size() == 2) (descriptions[0] == descriptions[1] ? samePairs : differentPairs)++;

    long notDefiscalised = 0, genericPreviousYear = 0;
    for (const auto& op : shop(t::t01::kTable)) {
        const std::string scode = upper(text(op, t::t01::kScode));
        // A VF operation with a non-empty kFat whose upper-cased kScode is empty or N counts.
        if (text(op, t::t01::kTipo) == "VF" && !text(op, t::t01::kFat).empty() && (scode.empty() || scode == "N"))
            ++notDefiscalised;
        // Operations with a non-zero kOpeAp on customer CL-GE and an empty kScuola count.
        if (number(op, t::t01::kOpeAp) != 0 && text(op, t::t01::kCliFor) == "CL-GE" &&
            text(op, t::t01::kScuola).empty())
            ++genericPreviousYear;
    }

    // Reserved quantities: the sum of the reservation lines not yet invoiced and not linked to a purchase.
    std::map<std::string, int64_t> reserved;
    // A VP line counts while its kOperazione differs from its kOpeFatDif and its kOpeAcqu is 0;
    // the quantities add up per article code.
    for (const auto& line : shop(t::c01::kTable))
        if (text(line, t::c01::kTqua) == "VP" &&
            number(line, t::c01::kOperazione) != number(line, t::c01::kOpeFatDif) &&
            number(line, t::c01::kOpeAcqu) == 0)
            reserved[text(line, t::c01::kCodice)] += number(line, t::c01::kQua);
    std::map<std::string, int64_t> stored;
    // If a code repeats in the stock table, its last row wins.
    for (const auto& s : shop(t::s01::kTable)) stored[text(s, t::s01::kCodice)] = number(s, t::s01::kPrenotato);
    long mismatches = 0, missingRows = 0;
    // A reserved code with no stock row is a missing row. One whose stored value differs from the
    // sum is a mismatch, for example lines of 2 and 3 against a stored 4.
    for (const auto& [code, sum] : reserved) {
        auto it = stored.find(code);
        if (it == stored.end())
            ++missingRows;
        else if (it->second != sum)
            ++mismatches;
    }

    const std::vector<std::pair<std::string, long>> expected = {
        {"barcodes.mainInAlternatives", inAlternatives},
        {"duplicates.articlesWithoutCode", withoutCode},
        {"duplicates.articlePairsSameDescription", samePairs},
        {"duplicates.articlePairsDifferentDescription", differentPairs},
        {"invoices.notDefiscalised", notDefiscalised},
        {"previousYearOperations.genericCustomer", genericPreviousYear},
        {"reservations.mismatches", mismatches},
        {"reservations.missingStockRows", missingRows},
    };
    for (const auto& [name, found] : expected) {
        SCOPED_TRACE(name);
        // A zero count would let a generator that plants nothing pass, so each situation must
        // appear at least once.
        EXPECT_GT(found, 0);
        EXPECT_EQ(m().situation(name), found);
    }
}

// Every entry of the required-field list must exist in its database with the matching column type,
// and text fields must also have the listed size.
TEST_F(SampleInstallationTest, ArchiveHasEveryRequiredFieldWithItsType) {
    jet::OpenOptions options;
    options.password = "ZUPE";
    auto shopDb = jet::Database::open(m().shopArchive.string(), options);
    options.password = "ZAFE";
    auto sysDb = jet::Database::open(m().systemDatabase.string(), options);
    ASSERT_TRUE(shopDb.isOk() && sysDb.isOk());
    std::set<std::string> seen;
    for (const auto& field : archive::requiredFields()) {
        SCOPED_TRACE(std::string(field.table) + "." + std::string(field.field));
        // Entries marked for the system database are looked up there; all others are looked up in
        // the shop archive.
        auto& db = field.forSystemDatabase() ? sysDb.value() : shopDb.value();
        auto table = db->table(field.table);
        ASSERT_TRUE(table.isOk());
        const int at = table.value()->def().findColumn(field.field);
        ASSERT_GE(at, 0);
        // A repeated table.field entry, compared case-insensitively, is only checked for
        // existence; its type and size are checked at its first occurrence alone.
        if (!seen.insert(upper(std::string(field.table) + "." + std::string(field.field))).second) continue;
        const auto& column = table.value()->def().columns[static_cast<size_t>(at)];
        switch (*archive::requiredFieldType(field.typeName)) {
            case archive::FieldType::Text:
                EXPECT_EQ(column.type, jet::ColumnType::Text);
                // CORSO columns are exempt from the size check.
                if (upper(std::string(field.field)) != "CORSO") {
                    EXPECT_EQ(column.maxChars(db->info().version), field.size);
                }
                break;
            case archive::FieldType::Currency: EXPECT_EQ(column.type, jet::ColumnType::Currency); break;
            case archive::FieldType::Integer: EXPECT_EQ(column.type, jet::ColumnType::Integer); break;
            case archive::FieldType::Boolean: EXPECT_EQ(column.type, jet::ColumnType::Boolean); break;
            case archive::FieldType::Memo: EXPECT_EQ(column.type, jet::ColumnType::Memo); break;
            case archive::FieldType::Date: EXPECT_EQ(column.type, jet::ColumnType::DateTime); break;
            // Any other listed type is expected to be stored as LongBinary.
            default: EXPECT_EQ(column.type, jet::ColumnType::LongBinary); break;
        }
    }
}

// Non-unique indexes on the look-up fields find every row of a key, duplicates included.
TEST_F(SampleInstallationTest, LookupIndexesFindEveryRowOfAKey) {
    jet::OpenOptions options;
    options.password = "ZUPE";
    options.readOnly = true;  // beside the other readers of the test
    auto db = jet::Database::open(m().shopArchive.string(), options);
    ASSERT_TRUE(db.isOk());
    auto art = db.value()->table(t::art::kTable);
    ASSERT_TRUE(art.isOk());
    const jet::TableDef& def = art.value()->def();
    // Finds the first index whose only column has the field's column number; multi-column indexes
    // are passed over.
    auto indexOn = [&](const char* field) -> const jet::IndexDef* {
        const uint16_t number = def.columns[static_cast<size_t>(def.findColumn(field))].number;
        for (const auto& index : def.indexes)
            if (index.columns.size() == 1 && index.columns[0].columnNumber == number) return &index;
        return nullptr;
    };
    // The manifest gives this code as an example of a same-description pair, so exactly two
    // articles carry it.
    const std::string duplicated = m().example("duplicates.articlePairsSameDescription");
    const std::vector<std::pair<const char*, std::string>> keys = {{t::art::kCodicePro, "ZAN"},
                                                                   {t::art::kCodice, duplicated}};
    for (const auto& [field, key] : keys) {
        SCOPED_TRACE(field);
        const jet::IndexDef* index = indexOn(field);
        ASSERT_NE(index, nullptr);
        EXPECT_FALSE(index->unique);
        long expected = 0;
        // The expected count comes from a full scan using exact, case-sensitive comparison.
        for (const auto& a : shop(t::art::kTable)) expected += text(a, field) == key;
        EXPECT_GT(expected, 0);
        auto found = art.value()->seekEqual(index->number, {Value(key)});
        // An engine without index seeks skips the test instead of failing it.
        if (!found && found.status().code() == jet::StatusCode::NotSupported) GTEST_SKIP() << "no index look-up yet";
        ASSERT_TRUE(found.isOk()) << found.status().toString();
        EXPECT_EQ(static_cast<long>(found.value().size()), expected);
    }
}

// Two runs with seed 11 must give equal situations and the same code, description and barcode
// rows; seed 12 must give different rows.
TEST(SampleInstallation, SameSeedGivesTheSameDataAndAnotherSeedOtherData) {
    sample::SampleOptions options;
    options.articles = 60;
    options.seed = 11;
    auto first = make("a", options);
    auto second = make("b", options);
    options.seed = 12;
    auto third = make("c", options);
    auto rows = [](const sample::SampleManifest& m, const char* table) {
        std::vector<std::string> out;
        for (const auto& r : readTable(m.shopArchive, "ZUPE", table))
            out.push_back(text(r, t::art::kCodice) + "|" + text(r, t::art::kDescriz) + "|" + text(r, t::art::kBc));
        return out;
    };
    EXPECT_EQ(first.situations, second.situations);
    EXPECT_EQ(rows(first, t::art::kTable), rows(second, t::art::kTable));
    EXPECT_NE(rows(first, t::art::kTable), rows(third, t::art::kTable));
}

// With no articles, only the VLX_DITT company row and the system database rows remain. Every
// planted situation is zero except the window positions.
TEST(SampleInstallation, NoArticlesLeavesOnlyTheRowsThatMakeTheInstallationUsable) {
    sample::SampleOptions options;
    options.articles = 0;
    auto m = make("empty", options);
    ASSERT_FALSE(m.rowCounts.empty());
    for (const auto& [key, rows] : m.rowCounts) {
        SCOPED_TRACE(key);
        // System database tables are not checked by count, only through the installation row
        // below.
        const bool system = key.find("Sys/") != std::string::npos;
        // Nine is the length of ":VLX_DITT"; the size test keeps substr in range for shorter keys.
        const bool company = key.size() > 9 && key.substr(key.size() - 9) == ":VLX_DITT";
        if (system) continue;
        EXPECT_EQ(rows, company ? 1 : 0);
    }
    EXPECT_EQ(readTable(m.shopArchive, "ZUPE", t::ditt::kTable).size(), 1u);
    EXPECT_TRUE(readTable(m.shopArchive, "ZUPE", t::art::kTable).empty());
    EXPECT_EQ(readTable(m.systemDatabase, "ZAFE", t::sysDatiInst::kTable).size(), 1u);
    for (const auto& [name, count] : m.situations)
        if (name.rfind("windows.", 0) != 0) {
            EXPECT_EQ(count, 0) << name;
        }
}

// Omission entries are matched case-insensitively. A table.* entry drops every required field of
// that table, here DESlist1 and CONAI from VLX_DITT, while its other columns stay.
TEST(SampleInstallation, OlderArchiveLacksTheChosenRequiredFieldsOnly) {
    sample::SampleOptions options;
    options.articles = 40;
    options.omitFields = {"vlx_ditt.*", "VLX_ART.conai", "SYS_UTE.VISLIB"};
    auto m = make("older", options);
    jet::OpenOptions open;
    open.password = "ZUPE";
    open.readOnly = true;  // beside the other readers of the test
    auto shopDb = jet::Database::open(m.shopArchive.string(), open);
    open.password = "ZAFE";
    auto sysDb = jet::Database::open(m.systemDatabase.string(), open);
    ASSERT_TRUE(shopDb.isOk() && sysDb.isOk());
    auto def = [](std::unique_ptr<jet::Database>& db, const char* table) { return db->table(table).value()->def(); };
    const auto ditt = def(shopDb.value(), t::ditt::kTable);
    EXPECT_LT(ditt.findColumn("DESlist1"), 0);
    EXPECT_LT(ditt.findColumn("CONAI"), 0);
    EXPECT_GE(ditt.findColumn(t::ditt::kCodAnnoPrec), 0);  // not on the list: kept
    EXPECT_LT(def(shopDb.value(), t::art::kTable).findColumn("CONAI"), 0);
    EXPECT_GE(def(shopDb.value(), t::art::kTable).findColumn("PREZZOannoprec"), 0);
    // CONAI was omitted only for VLX_ART and through VLX_DITT.*, so it stays in vlx_01t.
    EXPECT_GE(def(shopDb.value(), "vlx_01t").findColumn("CONAI"), 0);
    EXPECT_LT(def(sysDb.value(), t::sysUte::kTable).findColumn("VISLIB"), 0);
    EXPECT_GE(def(sysDb.value(), t::sysUte::kTable).findColumn("IGNORAVE"), 0);
    EXPECT_EQ(readTable(m.shopArchive, "ZUPE", t::ditt::kTable).size(), 1u);
    // The omitted list names each field once, in upper case.
    EXPECT_EQ(std::count(m.omittedFields.begin(), m.omittedFields.end(), "VLX_ART.CONAI"), 1);

    // The previous year's archive is complete.
    open.password = "ZUPE";
    // The previous year's archive keeps DESlist1 although VLX_DITT.* was omitted.
    auto previous = jet::Database::open(m.previousYearArchive.string(), open);
    ASSERT_TRUE(previous.isOk());
    EXPECT_GE(def(previous.value(), t::ditt::kTable).findColumn("DESlist1"), 0);
}

// Each entry must name a field on the required list, or with .* a table on it; anything else fails
// with InvalidArgument.
TEST(SampleInstallation, RefusesOmittedFieldsOutsideTheRequiredList) {
    for (const char* entry : {"VLX_art.CODICE", "VLX_NOPE.*", "VLX_DITT.NOPE"}) {
        sample::SampleOptions options;
        options.articles = 10;
        options.omitFields = {entry};
        auto made = sample::makeInstallation(testpaths::scratch("bad"), options);
        ASSERT_FALSE(made.isOk()) << entry;
        EXPECT_EQ(made.status().code(), jet::StatusCode::InvalidArgument) << entry;
    }
}

TEST(SampleInstallation, RequiredFieldListKeepsItsOrderAndDuplicates) {
    const auto list = archive::requiredFields();
    // The count, the first entry, the switch from shop to system entries between 175 and 176, and
    // the last entry are pinned, so reordering or deduplicating the list fails here.
    ASSERT_EQ(list.size(), 184u);
    EXPECT_EQ(list.front().table, "vlx_cl");
    EXPECT_EQ(list.front().field, "status");
    EXPECT_TRUE(list[175].forShopArchive());
    EXPECT_TRUE(list[176].forSystemDatabase());
    EXPECT_EQ(list.back().field, "VERSIONEprog");
    std::vector<int16_t> desList1;
    for (const auto& f : list)
        if (f.field == "DESlist1") desList1.push_back(f.size);
    // DESlist1 appears twice, with sizes 13 and 15, in list order.
    EXPECT_EQ(desList1, (std::vector<int16_t>{13, 15}));
    for (const auto& f : list) EXPECT_TRUE(archive::requiredFieldType(f.typeName).has_value()) << f.typeName;
    // A type name outside the list gives no type.
    EXPECT_FALSE(archive::requiredFieldType("DBDOUBLE").has_value());
}

// The program: exit codes, the manifest file, vorlix-cli's integrity check on what it wrote.
TEST(SampleProgram, WritesInstallationAndManifestAndRefusesBadArguments) {
    // Runs the built program as a separate process, then runs vorlix-cli's check on the archive it
    // wrote.
    const fs::path bin = testpaths::binaryDir() / "tools" / "vorlix-sample";
    const fs::path out = testpaths::scratch("cli");
    const fs::path manifest = out / "manifest.json";
    auto ran = external::run(external::quote(bin.string()) + " --out " + external::quote((out / "inst").string()) +
                             " --seed 3 --articles 50 --manifest " + external::quote(manifest.string()));
    ASSERT_EQ(ran.exitCode, 0) << ran.text;
    std::ifstream in(manifest);
    std::stringstream json;
    json << in.rdbuf();
    // With seed 3 and 50 articles the manifest reports exactly one main barcode among the
    // alternatives. The search relies on the writer's "key": value spacing.
    EXPECT_NE(json.str().find("\"barcodes.mainInAlternatives\": 1"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("\"seed\": 3"), std::string::npos);

    const fs::path cliBin = testpaths::binaryDir() / "cli" / "vorlix-cli";
    auto checked = external::run(external::quote(cliBin.string()) + " mdb check --password ZUPE " +
                                 external::quote((out / "inst/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB").string()));
    EXPECT_EQ(checked.exitCode, 0) << checked.text;

    // An unknown omitted field and a missing --out each end with exit code 2.
    EXPECT_EQ(external::run(external::quote(bin.string()) + " --out " + external::quote((out / "x").string()) +
                            " --omit-fields NOPE.NOPE")
                  .exitCode,
              2);
    EXPECT_EQ(external::run(external::quote(bin.string()) + " --articles 5").exitCode, 2);
}

}  // namespace

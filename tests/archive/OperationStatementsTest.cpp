// Every statement the operations build, exactly as they build it, run over a generated installation. The rows
// each must select are worked out here from a plain scan of the table and a predicate written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "archive/Archive.h"
#include "archive/TextCompare.h"
#include "jet/Jet.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

using jet::Value;

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps std::toupper defined for bytes above
// 127. For example, "VLX_art" gives "VLX_ART". All the field names and texts the tests compare go
// through here, so every comparison ignores case.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Wraps a value in double quotes so it can be spliced into a statement as a text literal. For
// example, q("VF") gives "VF" with its quotes.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// A row by upper-case field name.
struct Rec {
    // Keyed by the upper-case column name, so "codice", "CODICE" and "Codice" all find the same
    // value. std::map keeps the names sorted, which fixes the order key() concatenates in.
    std::map<std::string, Value> f;
    // Uses f.at, so a name that is not a column of the row throws instead of inserting an empty
    // value.
    std::optional<std::string> t(const std::string& name) const {  // upper-case text, nullopt for Null
        const Value& v = f.at(upper(name));
        if (v.isNull()) return std::nullopt;
        return upper(archive::textOf(v));
    }
    // A Null field gives nullopt, which never equals a string, so eq is false on Null, like an SQL
    // equality against Null.
    bool eq(const std::string& name, const std::string& value) const { return t(name) == upper(value); }
    // Also false on Null, so both eq and ne leave out Null rows, as the statements' = and <>
    // conditions do.
    bool ne(const std::string& name, const std::string& value) const {
        auto v = t(name);
        return v && *v != upper(value);
    }
    // Numeric value for the ordering check and the numeric predicates; Null again gives nullopt.
    std::optional<double> n(const std::string& name) const {
        const Value& v = f.at(upper(name));
        if (v.isNull()) return std::nullopt;
        return archive::numberOf(v);
    }
    // Joins every value's text in field-name order, each followed by "|". The result is used as
    // the row's identity when the engine's rows are compared with the scanned ones. Equal rows
    // give equal keys, so duplicates still count once each when the sorted lists are compared.
    std::string key() const {
        std::string k;
        for (const auto& [name, v] : f) k += archive::textOf(v) + "|";
        return k;
    }
};

// Password of each file the tests open, for the plain scans.
std::map<std::string, std::string> s_passwords;

// The rows of the table as the engine scans them, from a copy of the file as it is committed now (the archive
// holds the file itself).
std::vector<Rec> scanTable(archive::Database& db, const std::string& table) {
    // Commits pending writes to disk first, so the copied file holds the same rows the engine's
    // statements see.
    archive::Engine::instance().flushAll();
    // The copy goes in its own scratch directory, which is removed whole at the end.
    const auto copy = testpaths::scratch("scan") / "copy.mdb";
    std::filesystem::copy_file(db.path(), copy, std::filesystem::copy_options::overwrite_existing);
    jet::OpenOptions options;
    // The password was recorded by open() under the same path the engine reports; a path not
    // opened that way maps to an empty password.
    options.password = s_passwords[db.path()];
    options.readOnly = true;
    auto opened = jet::Database::open(copy.string(), options);
    // Non-fatal checks, so a failed open returns no rows; check() then reports the statement as
    // selecting nothing.
    EXPECT_TRUE(opened.isOk()) << opened.status().toString();
    if (!opened) return {};
    auto t = (*opened)->table(table);
    EXPECT_TRUE(t.isOk()) << table;
    std::vector<Rec> out;
    if (!t) return out;
    auto cur = (*t)->scan();
    const auto& cols = (*t)->def().columns;
    // Walks every row in storage order.
    while (*(*cur)->next()) {
        Rec r;
        // Column i of the definition pairs with value i of the row, keyed upper-case as readSet
        // does, so both sides build identical keys.
        for (size_t i = 0; i < cols.size(); ++i) r.f[upper(cols[i].name)] = (*cur)->row()[i];
        out.push_back(std::move(r));
    }
    // Releases the opened copy before its directory is deleted; errors from the removal go into ec
    // and are ignored.
    opened->reset();
    std::error_code ec;
    std::filesystem::remove_all(copy.parent_path(), ec);
    return out;
}

// Reads an archive recordset into the same Rec shape the plain scan produces. A recordset that is
// at both BOF and EOF has no rows, so it returns an empty list without moving.
std::vector<Rec> readSet(archive::RecordSet& rs) {
    std::vector<Rec> out;
    if (rs.bof() && rs.eof()) return out;
    rs.moveFirst();
    while (!rs.eof()) {
        Rec r;
        // Fields are read by name and keyed upper-case, matching scanTable.
        for (const auto& fi : rs.fields()) r.f[upper(fi.name)] = rs.field(fi.name);
        out.push_back(std::move(r));
        rs.moveNext();
    }
    return out;
}

// Text of a field in some row of the table that has one (the middle such row), for the statements' values.
std::string some(archive::Database& db, const std::string& table, const std::string& field,
                 const std::function<bool(const Rec&)>& also = {}) {
    // Keeps only rows where the field is neither Null nor empty text and, if given, the extra
    // predicate holds. It stores the field's original text, not the upper-cased one.
    std::vector<std::string> found;
    for (const Rec& r : scanTable(db, table)) {
        auto v = r.t(field);
        if (v && !v->empty() && (!also || also(r))) found.push_back(archive::textOf(r.f.at(upper(field))));
    }
    // The middle match is at index size/2: with 5 matches it is index 2, and with 4 matches also
    // index 2. With no match it returns "NESSUNO", which check() accepts as a value that may
    // select nothing.
    return found.empty() ? std::string("NESSUNO") : found[found.size() / 2];
}

// Builds one generated installation for the whole suite. Each test opens the files it needs and
// compares what the engine selects with the hand-computed rows.
class OperationStatements : public ::testing::Test {
protected:
    // Runs once before the first test. On success only the manifest is kept; on failure only the
    // status is kept, so exactly one of the two pointers is set.
    static void SetUpTestSuite() {
        auto dir = testpaths::scratch("installation");
        sample::SampleOptions options;
        // 300 generated articles give the ordered and filtered statements enough rows to tell
        // orders apart.
        options.articles = 300;
        auto made = sample::makeInstallation(dir, options);
        if (made.isOk())
            s_man = new sample::SampleManifest(*made);
        else
            s_status = new jet::Status(made.status());
    }
    // Frees whichever of the two was set and nulls both, so a later suite run starts clean.
    static void TearDownTestSuite() {
        delete s_man;
        s_man = nullptr;
        delete s_status;
        s_status = nullptr;
    }

    // With a manifest every test runs.
    void SetUp() override {
        if (s_man) return;
        // An engine that cannot write files yet cannot make the installation; anything else is a failure.
        if (s_status->code() == jet::StatusCode::NotSupported) GTEST_SKIP() << s_status->toString();
        // A fatal failure in SetUp keeps gtest from running the test body, so s_man is never
        // dereferenced while null.
        FAIL() << s_status->toString();
    }

    // Opens through the archive engine with a DATABASE/PWD connection string. It stores the
    // password under the path the engine reports, so scanTable can open its copy of the same file.
    std::shared_ptr<archive::Database> open(const std::filesystem::path& p, const std::string& pwd) {
        auto db = archive::Engine::instance().openDatabase("", false, false, ";DATABASE=" + p.string() + ";PWD=" + pwd);
        s_passwords[db->path()] = pwd;
        return db;
    }

    // One statement together with the table it reads and what its rows must be.
    struct Case {
        std::string sql;
        std::string table;
        std::function<bool(const Rec&)> where;  // empty: every row
        std::vector<std::string> order;         // ascending fields the rows must be sorted by
    };

    // For each case, runs the statement through the archive and reads every row. It then scans the
    // table directly, keeping the rows the hand-written predicate accepts. The two row lists must
    // hold the same keys, and any rows listed in order must be ascending.
    void check(archive::Database& db, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql);
            std::vector<Rec> got;
            try {
                auto rs = db.openRecordset(c.sql);
                got = readSet(*rs);
                rs->close();
            } catch (const archive::DbError& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            std::vector<std::string> want, have;
            for (const Rec& r : scanTable(db, c.table))
                if (!c.where || c.where(r)) want.push_back(r.key());
            for (const Rec& r : got) have.push_back(r.key());
            // Values are taken from the data, so each statement must find rows unless it asks for a code that
            // does not exist.
            EXPECT_TRUE(!want.empty() || c.sql.find("NESSUNO") != std::string::npos) << "selects nothing";
            // Only an unfiltered, unordered statement is held to the scan's exact sequence;
            // otherwise only the set of rows and the ordering below are checked.
            if (c.order.empty() && !c.where) {
                EXPECT_EQ(have, want);  // the engine's natural order
            }
            // Sorting both key lists makes the comparison one of multisets: the same rows, each
            // the same number of times, in any order.
            std::sort(want.begin(), want.end());
            std::vector<std::string> sortedHave = have;
            std::sort(sortedHave.begin(), sortedHave.end());
            EXPECT_EQ(sortedHave, want);
            // Checks each adjacent pair of rows returned by the engine.
            for (size_t i = 1; i < got.size(); ++i) {
                // Order fields are compared in turn. A tie moves on to the next field, and the
                // first field that differs decides the pair.
                for (const std::string& f : c.order) {
                    auto a = got[i - 1].t(f), b = got[i].t(f);
                    auto na = got[i - 1].n(f), nb = got[i].n(f);
                    // When either value is an integer the pair is compared as numbers. This
                    // matters because 9 comes before 10 as numbers, while the text "9" sorts after
                    // "10".
                    bool numeric = got[i].f.at(upper(f)).isInt() || got[i - 1].f.at(upper(f)).isInt();
                    // Both Null, identical text, or text that compareText finds equal counts as a
                    // tie.
                    if (a == b || (a && b && !numeric && archive::compareText(*a, *b) == 0)) continue;
                    // Passes when the earlier value is Null, so Nulls must come first. Otherwise
                    // the later value must be non-Null and strictly greater. A value followed by a
                    // Null fails.
                    EXPECT_TRUE(!a || (b && (numeric ? *na < *nb : archive::compareText(*a, *b) < 0)))
                        << f << ": " << a.value_or("Null") << " before " << b.value_or("Null");
                    // Later fields are not compared once one field has differed.
                    break;
                }
            }
        }
    }

    // Shared by every test in the suite; it is set and freed only in the suite hooks.
    static sample::SampleManifest* s_man;
    static jet::Status* s_status;
};

// Out-of-class definitions of the static members, starting null until SetUpTestSuite runs.
sample::SampleManifest* OperationStatements::s_man = nullptr;
jet::Status* OperationStatements::s_status = nullptr;

}  // namespace

// Runs the shop archive's statements against values drawn from its own data, then checks that the
// whole-table deletions remove exactly the rows counted beforehand.
TEST_F(OperationStatements, ShopArchive) {
    auto db = open(s_man->shopArchive, "ZUPE");
    // Each value comes from a real row, so the equality statements below find at least one row
    // unless the table has no usable value.
    const std::string art = some(*db, "VLX_art", "CODICE");
    const std::string bc = some(*db, "VLX_bca", "bc");
    const std::string bcArt = some(*db, "VLX_art", "bc");
    const std::string pro = some(*db, "VLX_pro", "CODICE");
    const std::string casa = some(*db, "VLX_art", "CODICECASA");
    // Drawn only from rows of article art, so the three-way recoding condition on codice, codiva
    // and codicepro matches at least that article's row.
    const std::string iva = some(*db, "VLX_art", "CODIVA", [&](const Rec& r) { return r.eq("CODICE", art); });
    const std::string artPro = some(*db, "VLX_art", "CODICEPRO", [&](const Rec& r) { return r.eq("CODICE", art); });
    const std::string ordArt = some(*db, "VLX_ORD", "CODICE");
    const std::string fornit = some(*db, "VLX_ORD", "FORNIT", [&](const Rec& r) { return r.eq("CODICE", ordArt); });
    const std::string eArt = some(*db, "VLX_01E", "CODICE");
    const std::string eMaga = some(*db, "VLX_01E", "MAGA", [&](const Rec& r) { return r.eq("CODICE", eArt); });
    const std::string eNum = some(*db, "VLX_01E", "NUMPER", [&](const Rec& r) { return r.eq("CODICE", eArt); });
    // Restricted to rows with tqua VP so the reservation statement, which also filters on tqua,
    // has candidates.
    const std::string cArt = some(*db, "VLX_01C", "CODICE", [&](const Rec& r) { return r.eq("tqua", "VP"); });
    const std::string cMaga = some(*db, "VLX_01C", "MAGA", [&](const Rec& r) { return r.eq("CODICE", cArt); });
    const std::string sArt = some(*db, "VLX_01S", "CODICE");
    const std::string sMaga = some(*db, "VLX_01S", "MAGA", [&](const Rec& r) { return r.eq("CODICE", sArt); });
    const std::string bcaArt = some(*db, "VLX_bca", "CODICE");
    // Operation numbers are spliced into the statements without quotes, so the engine compares
    // them as numbers, while the predicates compare their text.
    const std::string opeC = some(*db, "VLX_01C", "opeRAZIONE", [](const Rec& r) { return r.eq("TIPO", "VF"); });
    const std::string opeM = some(*db, "VLX_01M", "opeRMOMA", [](const Rec& r) { return r.eq("TIPOMOMA", "VF"); });
    const std::string opeI = some(*db, "VLX_01I", "opeRAZIONE", [](const Rec& r) { return r.eq("TIPO", "VF"); });
    const std::string radLib = some(*db, "VLX_rad", "CODICELIB");
    // School and class are taken from rows of the same book code, so the three-field student-count
    // statement can match the row they came from.
    const std::string school = some(*db, "VLX_rad", "scuola", [&](const Rec& r) { return r.eq("CODICELIB", radLib); });
    const std::string cls = some(*db, "VLX_rad", "classe", [&](const Rec& r) { return r.eq("CODICELIB", radLib); });
    const std::string alu = some(*db, "VLX_ALU", "CODICE");
    const std::string aluSc = some(*db, "VLX_ALU", "SCUOLA", [&](const Rec& r) { return r.eq("CODICE", alu); });
    const std::string aluCl = some(*db, "VLX_ALU", "CLASSE", [&](const Rec& r) { return r.eq("CODICE", alu); });
    const std::string aluSez = some(*db, "VLX_ALU", "SEZIONE", [&](const Rec& r) { return r.eq("CODICE", alu); });
    const std::string isti = some(*db, "VLX_SC", "CODICEISTI");
    const std::string alt = some(*db, "VLX_ALT", "COD", [](const Rec& r) { return r.eq("TIP", "MA"); });
    // The returned predicate captures field and value by copy, so it stays valid after the
    // temporaries it was built from are gone.
    auto byCode = [](const std::string& field, const std::string& v) {
        return [field, v](const Rec& r) { return r.eq(field, v); };
    };
    // Cases grouped by the operation that issues them; the same statement in other spellings of
    // table or field case checks that names match regardless of case.
    const std::vector<Case> cases = {
        // Barcode and supplier code checks
        {" SELECT * FROM " + std::string("VLX_art"), "VLX_art", {}, {}},
        {" SELECT * FROM " + std::string("VLX_bca") + " where bc = " + q(bc), "VLX_bca", byCode("bc", bc), {}},
        {" SELECT * FROM " + std::string("VLX_art") + " order by codicefo", "VLX_art", {}, {"codicefo"}},
        {" SELECT * FROM " + std::string("VLX_pro") + " where codice = " + q(pro),
         "VLX_pro",
         byCode("codice", pro),
         {}},
        // Master-data duplicate check
        {" SELECT * FROM VLX_pro  order by codice ", "VLX_pro", {}, {"codice"}},
        {" SELECT * FROM VLX_Pro  order by codice ", "VLX_pro", {}, {"codice"}},
        {" SELECT * FROM VLX_fo  order by codice ", "VLX_fo", {}, {"codice"}},
        {" SELECT * FROM VLX_cl  order by codice ", "VLX_cl", {}, {"codice"}},
        {" SELECT * FROM VLX_CON  order by codice ", "VLX_CON", {}, {"codice"}},
        {" SELECT * FROM VLX_con  order by codice ", "VLX_CON", {}, {"codice"}},
        {" SELECT * FROM VLX_art  order by codice,descriz ", "VLX_art", {}, {"codice", "descriz"}},
        {" SELECT * FROM VLX_ORD  order by codice ", "VLX_ORD", {}, {"codice"}},
        // Article cascade deletion and producer deletion
        {" SELECT *  FROM  VLX_01C  WHERE CODICE = " + q(cArt), "VLX_01C", byCode("CODICE", cArt), {}},
        {" SELECT * FROM  VLX_pc  WHERE CODartic = " + q(art), "VLX_pc", byCode("CODartic", art), {}},
        {" SELECT * FROM  VLX_cor  WHERE CODICEa = " + q(art), "VLX_cor", byCode("CODICEa", art), {}},
        {" SELECT * FROM  VLX_rad  WHERE CODICElib = " + q(radLib), "VLX_rad", byCode("CODICElib", radLib), {}},
        {" SELECT * FROM  VLX_bca  WHERE CODICE = " + q(bcaArt), "VLX_bca", byCode("CODICE", bcaArt), {}},
        {" SELECT * FROM  VLX_art  where codice = " + q(art), "VLX_art", byCode("codice", art), {}},
        {" SELECT * FROM  VLX_pro  order by descriz ", "VLX_pro", {}, {"descriz"}},
        {" SELECT * FROM  VLX_ART  WHERE CODICEPRO = " + q(pro) + " ORDER BY CODICE ",
         "VLX_art",
         byCode("CODICEPRO", pro),
         {"CODICE"}},
        {" SELECT * FROM  VLX_pro  WHERE CODICE = " + q(pro), "VLX_pro", byCode("CODICE", pro), {}},
        // Supplier code on orders
        {" SELECT * FROM VLX_art where descriz<>" + q("") + " and codicefo<>" + q("") + " order by codice",
         "VLX_art",
         [](const Rec& r) { return r.ne("descriz", "") && r.ne("codicefo", ""); },
         {"codice"}},
        {" SELECT * FROM VLX_ord  where codice = " + q(ordArt), "VLX_ORD", byCode("codice", ordArt), {}},
        // Recoding of duplicate articles
        {" SELECT * FROM  VLX_pro  WHERE codice = " + q(pro), "VLX_pro", byCode("codice", pro), {}},
        {" SELECT * FROM  VLX_art Where  codice = " + q(art) + " and codiva = " + q(iva) +
             " and codicepro = " + q(artPro),
         "VLX_art",
         [&](const Rec& r) { return r.eq("codice", art) && r.eq("codiva", iva) && r.eq("codicepro", artPro); },
         {}},
        {" SELECT * FROM  VLX_rad Where  codicelib = " + q(radLib), "VLX_rad", byCode("codicelib", radLib), {}},
        {" SELECT * FROM  VLX_bca Where  codice = " + q(bcaArt), "VLX_bca", byCode("codice", bcaArt), {}},
        // Publisher code and barcode exchange, catalogue and supplier codes
        {" SELECT * FROM  VLX_art   ORDER BY CODICE ", "VLX_art", {}, {"CODICE"}},
        {" SELECT * FROM  VLX_art  where codicecasa = " + q(casa) + " OR BC= " + q(casa),
         "VLX_art",
         [&](const Rec& r) { return r.eq("codicecasa", casa) || r.eq("bc", casa); },
         {}},
        {" SELECT * FROM  VLX_art  where codicecasa = " + q(bcArt) + " OR BC= " + q(bcArt),
         "VLX_art",
         [&](const Rec& r) { return r.eq("codicecasa", bcArt) || r.eq("bc", bcArt); },
         {}},
        {" SELECT * FROM  VLX_ORD  where codice = " + q(ordArt) + " and FORNIT = " + q(fornit),
         "VLX_ORD",
         [&](const Rec& r) { return r.eq("codice", ordArt) && r.eq("FORNIT", fornit); },
         {}},
        {" SELECT * FROM  VLX_art  WHERE CODICEFO <>" + q("") +
             " AND( LEN(CODICECASA)=13 OR LEN(BC)=13) ORDER BY CODICE ",
         "VLX_art",
         [](const Rec& r) {
             // Tests the length in bytes of the upper-cased text; a Null field never counts as 13
             // long.
             auto len13 = [&](const char* f) { return r.t(f) && r.t(f)->size() == 13; };
             // CODICEFO must be non-Null and non-empty, and at least one of the two codes must be
             // 13 long.
             return r.ne("CODICEFO", "") && (len13("CODICECASA") || len13("BC"));
         },
         {"CODICE"}},
        // Previous-year carry-over on the current archive
        {" SELECT * FROM VLX_DITT", "VLX_DITT", {}, {}},
        {" SELECT * FROM vlx_ditt ", "VLX_DITT", {}, {}},
        {" SELECT * FROM VLX_art  ORDER BY CODICE ", "VLX_art", {}, {"CODICE"}},
        {" SELECT * FROM VLX_01E WHERE CODICE = " + q(eArt) + " AND TIPOVARIANTE = " + q("AB") +
             " ORDER BY CODICE,NUMPER,MAGA",
         "VLX_01E",
         [&](const Rec& r) { return r.eq("CODICE", eArt) && r.eq("TIPOVARIANTE", "AB"); },
         {"CODICE", "NUMPER", "MAGA"}},
        {" SELECT * FROM VLX_01E WHERE CODICE = " + q(eArt) + " AND MAGA= " + q(eMaga) + " AND NUMPER= " + q(eNum) +
             " ORDER BY CODICE,MAGA",
         "VLX_01E",
         [&](const Rec& r) { return r.eq("CODICE", eArt) && r.eq("MAGA", eMaga) && r.eq("NUMPER", eNum); },
         {"CODICE", "MAGA"}},
        {" SELECT * FROM VLX_01s", "VLX_01S", {}, {}},
        {" SELECT * FROM VLX_01s where codice = " + q(sArt), "VLX_01S", byCode("codice", sArt), {}},
        {" SELECT * FROM  VLX_01t where ope_ap <>0 AND CLIFOR = " + q("CL-GE") + " order by operazione",
         "VLX_01T",
         [](const Rec& r) { return r.n("ope_ap") && *r.n("ope_ap") != 0 && r.eq("CLIFOR", "CL-GE"); },
         {"operazione"}},
        {" SELECT * FROM  VLX_01C where opeRAZIONE = " + opeC + " AND TIPO = " + q("VF"),
         "VLX_01C",
         [&](const Rec& r) { return r.eq("opeRAZIONE", opeC) && r.eq("TIPO", "VF"); },
         {}},
        {" SELECT * FROM  VLX_01M where opeRMOMA = " + opeM + " AND TIPOMOMA = " + q("VF"),
         "VLX_01M",
         [&](const Rec& r) { return r.eq("opeRMOMA", opeM) && r.eq("TIPOMOMA", "VF"); },
         {}},
        {" SELECT * FROM  VLX_01I where opeRAZIONE = " + opeI + " AND TIPO = " + q("VF"),
         "VLX_01I",
         [&](const Rec& r) { return r.eq("opeRAZIONE", opeI) && r.eq("TIPO", "VF"); },
         {}},
        // Reservations and invoices
        {" SELECT * FROM VLX_ART order by codice", "VLX_art", {}, {"codice"}},
        {" SELECT * FROM VLX_01C WHERE codice = " + q(cArt) + " AND MAGA = " + q(cMaga) + " and tqua = " + q("VP") +
             " ORDER BY TQUA",
         "VLX_01C",
         [&](const Rec& r) { return r.eq("codice", cArt) && r.eq("MAGA", cMaga) && r.eq("tqua", "VP"); },
         {"TQUA"}},
        {" SELECT * FROM VLX_01S WHERE CODICE = " + q(sArt) + " AND MAGA = " + q(sMaga),
         "VLX_01S",
         [&](const Rec& r) { return r.eq("CODICE", sArt) && r.eq("MAGA", sMaga); },
         {}},
        {" SELECT * FROM VLX_01E WHERE CODICE = " + q(eArt) + " AND MAGA = " + q(eMaga) + " AND NUMPER = " + q(eNum) +
             " AND TIPOVARIANTE= " + q("AB"),
         "VLX_01E",
         [&](const Rec& r) {
             // All four keys must match, mirroring the statement's AND chain.
             return r.eq("CODICE", eArt) && r.eq("MAGA", eMaga) && r.eq("NUMPER", eNum) && r.eq("TIPOVARIANTE", "AB");
         },
         {}},
        {" SELECT * FROM  VLX_01T  where tipo= " + q("VF") + " AND FAT<>" + q(""),
         "VLX_01T",
         [](const Rec& r) { return r.eq("tipo", "VF") && r.ne("FAT", ""); },
         {}},
        // Adoption import on the shop archive and code allocation
        {" SELECT * FROM  VLX_sc  ", "VLX_SC", {}, {}},
        {" SELECT * FROM  VLX_art  ", "VLX_art", {}, {}},
        {" SELECT * FROM  VLX_rad  ", "VLX_rad", {}, {}},
        {" SELECT * FROM  VLX_ALT  where tip = " + q("MA") + " order by des ", "VLX_ALT", byCode("tip", "MA"), {"des"}},
        {" SELECT * FROM VLX_PRO where codice = " + q(pro) + " order by codice", "VLX_pro", byCode("codice", pro), {}},
        {" SELECT * FROM VLX_SC where codiceISTI= " + q(isti) + " order by ISTITUTO ",
         "VLX_SC",
         byCode("codiceISTI", isti),
         {"ISTITUTO"}},
        {" SELECT * FROM VLX_SC where codiceISTI = " + q(isti) + " order by ISTITUTO",
         "VLX_SC",
         byCode("codiceISTI", isti),
         {"ISTITUTO"}},
        {" SELECT * FROM  VLX_ALT  WHERE TIP = " + q("MA"), "VLX_ALT", byCode("TIP", "MA"), {}},
        {" SELECT * FROM  VLX_ALT  WHERE TIP = " + q("MA") + " AND COD = " + q(alt),
         "VLX_ALT",
         [&](const Rec& r) { return r.eq("TIP", "MA") && r.eq("COD", alt); },
         {}},
        {" SELECT * FROM VLX_PRO WHERE CODICE = " + q(pro), "VLX_pro", byCode("CODICE", pro), {}},
        {" SELECT * FROM VLX_ART WHERE codice= " + q(art), "VLX_art", byCode("codice", art), {}},
        {" SELECT * FROM VLX_ART WHERE codice= " + q("NESSUNO00001"), "VLX_art", byCode("codice", "NESSUNO00001"), {}},
        // Student counts
        {" SELECT * FROM vlx_rad  WHERE scuola= " + q(school) + " AND classe = " + q(cls) +
             " and codicelib = " + q(radLib),
         "VLX_rad",
         [&](const Rec& r) { return r.eq("scuola", school) && r.eq("classe", cls) && r.eq("codicelib", radLib); },
         {}},
        {" SELECT * FROM VLX_RAD order by codicelib", "VLX_rad", {}, {"codicelib"}},
        {" SELECT * FROM vlx_alu  WHERE scuola = " + q(aluSc) + " AND classe = " + q(aluCl) +
             " AND codice = " + q(alu) + " AND SEZIONE = " + q(aluSez),
         "VLX_ALU",
         [&](const Rec& r) {
             // The same four-field match the statement applies to the student table.
             return r.eq("scuola", aluSc) && r.eq("classe", aluCl) && r.eq("codice", alu) && r.eq("SEZIONE", aluSez);
         },
         {}},
        {" SELECT * FROM VLX_ALU order by codice", "VLX_ALU", {}, {"codice"}},
    };
    // Runs the read-only statements before the deletions, since those empty the tables.
    check(*db, cases);

    // The deletions of the adoption import, on a copy of the whole result.
    const std::pair<const char*, const char*> deletions[] = {
        {" VLX_art ", "VLX_art"}, {" VLX_rad ", "VLX_rad"}, {" VLX_SC  ", "VLX_SC"}};
    // Each statement uses the padded table name as it is written, and the count comes from a scan
    // just before that statement runs. The table must hold rows so that a zero return cannot pass
    // by accident.
    for (const auto& [written, table] : deletions) {
        long before = static_cast<long>(scanTable(*db, table).size());
        EXPECT_GT(before, 0) << table;
        // execute must report exactly the number of rows the scan saw.
        EXPECT_EQ(db->execute("DELETE * FROM " + std::string(written)), before) << table;
    }
    // Checks through the engine itself that the articles table is left empty after the deletion.
    EXPECT_TRUE(readSet(*db->openRecordset(" SELECT * FROM VLX_art")).empty());
}

// Runs the statements issued against the system database and the side files, each opened with its
// own password.
TEST_F(OperationStatements, SystemAndSideDatabases) {
    auto sys = open(s_man->systemDatabase, "ZAFE");
    const std::string term = some(*sys, "sys_Form", "TERM");
    const std::string azi = some(*sys, "sys_azi", "codice");
    // The year is drawn from the same company's rows and spliced unquoted, so the predicate
    // compares it as a number through std::stod.
    const std::string anno = some(*sys, "sys_azi", "anno", [&](const Rec& r) { return r.eq("codice", azi); });
    check(*sys, {
                    {" SELECT * FROM sys_dati_inst", "sys_dati_inst", {}, {}},
                    {"Select * From sys_Form ", "sys_Form", {}, {}},
                    {"Select * From sys_Form Where TERM = " + q(term),
                     "sys_Form",
                     [&](const Rec& r) { return r.eq("TERM", term); },
                     {}},
                    {" SELECT * FROM  sys_azi  WHERE codice = " + q(azi) + " AND anno = " + anno,
                     "sys_azi",
                     [&](const Rec& r) { return r.eq("codice", azi) && r.n("anno") == std::stod(anno); },
                     {}},
                    {" SELECT * FROM sys_azi  WHERE codice = " + q(azi) + " AND anno = " + anno,
                     "sys_azi",
                     [&](const Rec& r) { return r.eq("codice", azi) && r.n("anno") == std::stod(anno); },
                     {}},
                });

    // The catalogue is opened with its own password and checked on barcode and publisher code.
    auto cat = open(s_man->catalogue, "BRON.TELA");
    const std::string catBc = some(*cat, "VLX_CAT", "BC");
    const std::string catCasa = some(*cat, "VLX_CAT", "codicecasa");
    check(*cat, {{" SELECT * FROM  VLX_CAT  WHERE BC = " + q(catBc),
                  "VLX_CAT",
                  [&](const Rec& r) { return r.eq("BC", catBc); },
                  {}},
                 {" SELECT * FROM  VLX_CAT  where codicecasa = " + q(catCasa),
                  "VLX_CAT",
                  [&](const Rec& r) { return r.eq("codicecasa", catCasa); },
                  {}}});

    // Whole-table reads of the publisher list and of the multi-code table, the latter ordered by
    // barcode.
    auto rcs = open(s_man->publisherList, "ZUPE");
    check(*rcs, {{" SELECT * FROM  ARCHIVIO ", "ARCHIVIO", {}, {}}});
    auto multi = open(s_man->multiCodes, "ZUPE");
    check(*multi, {{" SELECT * FROM  multi  order by barcode ", "multi", {}, {"barcode"}}});

    // School, class and book are drawn in a chain, each from rows matching the earlier picks, so
    // the three-field statement matches at least the row the book came from.
    auto ado = open(s_man->adoptions, "ZUPE");
    const std::string sc = some(*ado, "adozioni", "codicescuola");
    const std::string cl = some(*ado, "adozioni", "classe", [&](const Rec& r) { return r.eq("codicescuola", sc); });
    const std::string lib = some(*ado, "adozioni", "codicelibro",
                                 [&](const Rec& r) { return r.eq("codicescuola", sc) && r.eq("classe", cl); });
    // Ordered reads of the adoptions table over one or several fields; ties on earlier fields are
    // settled by the later ones.
    check(*ado,
          {
              {" SELECT * FROM  adozioni   order by codicescuola,classe,CODICELIBRO ",
               "adozioni",
               {},
               {"codicescuola", "classe", "CODICELIBRO"}},
              {" SELECT * FROM  adozioni   where codicescuola= " + q(sc) + " And Classe = " + q(cl) +
                   " And codicelibro = " + q(lib) + " order by lasez ",
               "adozioni",
               [&](const Rec& r) { return r.eq("codicescuola", sc) && r.eq("classe", cl) && r.eq("codicelibro", lib); },
               {"lasez"}},
              {" SELECT * FROM  adozioni   order by nomescuola,TIPOSCUOLA ",
               "adozioni",
               {},
               {"nomescuola", "TIPOSCUOLA"}},
              {" SELECT * FROM  adozioni  order by materia ", "adozioni", {}, {"materia"}},
              {" SELECT * FROM  adozioni  order by EDITORE ", "adozioni", {}, {"EDITORE"}},
              {" SELECT * FROM  adozioni   order by ean ", "adozioni", {}, {"ean"}},
              {" SELECT * FROM  adozioni   order by CODICElibro ", "adozioni", {}, {"CODICElibro"}},
          });
}

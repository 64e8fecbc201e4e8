// The master-data operations on generated installations of both file versions, through the buttons as the
// operator presses them: what the generator planted is what they find, and the files stay sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "archive/Tables.h"
#include "ops/Commands.h"
#include "ops/MasterDataSupport.h"
#include "ops/masterdata/TextCase.h"
#include "shell/ScriptedOperator.h"
#include "shell/Session.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
namespace t = archive::tables;
using ops::detail::ucase;
using shell::Answer;

using Record = std::map<std::string, std::string>;  // field (as asked) -> text, "<null>" for Null

// Each call opens its own handle on the shop archive with the shop password; the readers below
// close it before returning, so no handle stays open while a button works on the same file.
std::shared_ptr<archive::Database> openShop(const fs::path& p) {
    return archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(p.string(), t::kShopPassword));
}

// Reads every row of the table and keeps only the named fields as text, with "<null>" for Null so
// that tests can tell a Null field from an empty one. The statement has no ORDER BY, so tests that
// pair before[i] with after[i] count on two reads of the same rows coming back in the same order.
std::vector<Record> read(const fs::path& shop, const std::string& table, const std::vector<std::string>& fields) {
    auto db = openShop(shop);
    auto rs = db->openRecordset(" SELECT * FROM " + table);
    std::vector<Record> out;
    for (; !rs->eof(); rs->moveNext()) {
        Record r;
        for (const std::string& f : fields) {
            archive::Value v = rs->field(f);
            r[f] = v.isNull() ? "<null>" : archive::textOf(v);
        }
        out.push_back(std::move(r));
    }
    db->close();
    return out;
}

// Counts rows whose field text equals the value exactly, case included; pass "<null>" to count
// Null fields. at() throws if the field was not among those read.
long count(const std::vector<Record>& rows, const std::string& field, const std::string& value) {
    return std::count_if(rows.begin(), rows.end(), [&](const Record& r) { return r.at(field) == value; });
}

// The tables of the article cascade with their key fields.
const std::pair<const char*, const char*> kSide[] = {
    {t::c01::kTable, t::c01::kCodice},   {t::s01::kTable, t::s01::kCodice},          {t::e01::kTable, t::e01::kCodice},
    {t::pc::kTable, t::pc::kCodArtic},   {t::f01::kTable, t::f01::kCodice},          {t::bca::kTable, t::bca::kCodice},
    {t::comp::kTable, t::comp::kCodice}, {t::cor::kTable, t::cor::kCodiceA},         {t::ord::kTable, t::ord::kCodice},
    {t::prc::kTable, t::prc::kCodice},   {t::rad::kTable, t::rad::kCodiceLib},       {t::ric::kTable, t::ric::kCodice},
    {t::vuo::kTable, t::vuo::kCodice},   {t::scadenze::kTable, t::scadenze::kCodice}};

// Rows of the cascade's tables that carry one of the codes.
long sideRows(const fs::path& shop, const std::set<std::string>& codes) {
    // Adds one for each row of each of the fourteen cascade tables whose key is among the codes,
    // since set::count gives 0 or 1; a code keyed in two rows of every table sums to 28.
    long n = 0;
    for (const auto& [table, key] : kSide)
        for (const Record& r : read(shop, table, {key})) n += codes.count(r.at(key));
    return n;
}

// Each test gets a fresh generated installation of the file version given by the parameter, and
// the manifest m tells what the generator planted.
class MasterDataOnInstallation : public ::testing::TestWithParam<jet::JetVersion> {
protected:
    void SetUp() override {
        sample::SampleOptions o;
        // Expected counts come from the manifest rather than fixed numbers; the EXPECT_GT and
        // ASSERT guards in the tests fail if this size leaves a planted situation empty.
        o.articles = 300;
        o.version = GetParam();
        auto made = sample::makeInstallation(testpaths::scratch("inst"), o);
        // A fatal failure here skips the test body, so no test runs on a half-made installation.
        ASSERT_TRUE(made.isOk()) << made.status().toString();
        m = *made;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m.root, ec);
    }
    // Selects the shop archive as the operator would and presses a button with the scripted answers.
    ops::PressResult press(const std::string& control, shell::ScriptedOperator& op) {
        // A new Session per press, so nothing from an earlier press carries over: the archive is
        // chosen again through CMDcerca, answering its file request with the shop archive's path,
        // before the button itself is pressed.
        shell::Session s;
        shell::ScriptedOperator selection;
        selection.file(m.shopArchive.string());
        // EXPECT rather than ASSERT, so the button is still pressed and its result reported even
        // if the selection did not complete.
        EXPECT_EQ(ops::press(s, selection, "CMDcerca").outcome, ops::Outcome::Completed);
        ops::PressResult r = ops::press(s, op, control);
        // Fails when answers were scripted that the operation never asked for, such as a Yes left
        // over because a question was not shown.
        EXPECT_TRUE(op.allAnswersUsed());
        return r;
    }
    void expectSound() { masterdata::expectSound(m.shopArchive, t::kShopPassword); }

    sample::SampleManifest m;
};

// The supplier check fills only empty supplier codes: a code already there stays as it was, and
// the number filled must match what the generator planted.
TEST_P(MasterDataOnInstallation, SupplierCheckFillsWhatTheProducersKnow) {
    const std::vector<std::string> fields{t::art::kCodice, t::art::kCodiceFo, t::art::kCodicePro};
    const auto before = read(m.shopArchive, t::art::kTable, fields);
    shell::ScriptedOperator op;
    EXPECT_EQ(press("contr_fornitore", op).outcome, ops::Outcome::Completed);
    EXPECT_THAT(op.messages(), testing::ElementsAre("ELABORAZIONE CONCLUSA."));
    const auto after = read(m.shopArchive, t::art::kTable, fields);
    ASSERT_EQ(before.size(), after.size());
    long filled = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string was = before[i].at(t::art::kCodiceFo);
        const std::string now = after[i].at(t::art::kCodiceFo);
        // Both an empty text and Null count as no supplier code.
        if (was != "" && was != "<null>")
            EXPECT_EQ(now, was) << "a supplier code is never replaced";
        else if (now != "" && now != "<null>")
            ++filled;
    }
    EXPECT_EQ(filled, m.situation("suppliers.articlesFilledFromProducer"));
    // Keeps the equality above from passing on a file where nothing was planted.
    EXPECT_GT(filled, 0);
    expectSound();
}

TEST_P(MasterDataOnInstallation, DuplicateCheckRemovesWhatWasPlanted) {
    struct Master {
        const char* table;
        const char* code;
        const char* key;  // manifest name
    };
    // key is the middle of the manifest names, e.g. producer gives duplicates.producerPairs and
    // duplicates.producersWithoutCode.
    const Master masters[] = {{t::pro::kTable, t::pro::kCodice, "producer"},
                              {t::fo::kTable, t::fo::kCodice, "supplier"},
                              {t::cl::kTable, t::cl::kCodice, "customer"},
                              {t::con::kTable, t::con::kCodice, "account"}};
    std::map<std::string, size_t> rowsBefore;
    for (const Master& x : masters) rowsBefore[x.table] = read(m.shopArchive, x.table, {x.code}).size();
    const size_t articlesBefore = read(m.shopArchive, t::art::kTable, {t::art::kCodice}).size();
    const auto ordersBefore = read(m.shopArchive, t::ord::kTable, {t::ord::kMaga});

    {
        // Answering No first must leave the archive as it was; the article count stands in for the
        // whole file here.
        shell::ScriptedOperator op;
        op.answer(Answer::No);
        press("contrallaanag", op);
        EXPECT_EQ(read(m.shopArchive, t::art::kTable, {t::art::kCodice}).size(), articlesBefore);
    }
    shell::ScriptedOperator op;
    op.answer(Answer::Yes);
    EXPECT_EQ(press("contrallaanag", op).outcome, ops::Outcome::Completed);
    EXPECT_EQ(op.messages().back(), "Elaborazione conclusa.");

    for (const Master& x : masters) {
        SCOPED_TRACE(x.table);
        const auto rows = read(m.shopArchive, x.table, {x.code});
        std::set<std::string> codes;
        for (const Record& r : rows) {
            EXPECT_NE(r.at(x.code), "<null>");
            EXPECT_NE(r.at(x.code), "");
            // Codes are compared after ucase, so ab1 and AB1 count as one repeat.
            EXPECT_TRUE(codes.insert(ucase(r.at(x.code))).second) << "repeated " << r.at(x.code);
        }
        long planted = m.situation(std::string("duplicates.") + x.key + "Pairs") +
                       m.situation(std::string("duplicates.") + x.key + "sWithoutCode");
        // Accounts also lose the planted pairs whose row was loaded automatically, on top of the
        // ordinary pairs.
        if (x.table == std::string(t::con::kTable))
            planted += m.situation("duplicates.accountPairsLoadedAutomatically");
        // Rows before minus rows after is the number deleted; e.g. 3 planted pairs and 2 codeless
        // rows mean 5 fewer rows.
        EXPECT_EQ(static_cast<long>(rowsBefore[x.table] - rows.size()), planted);
    }
    const auto articles = read(m.shopArchive, t::art::kTable, {t::art::kCodice});
    EXPECT_EQ(static_cast<long>(articlesBefore - articles.size()),
              m.situation("duplicates.articlePairsSameDescription") + m.situation("duplicates.articlesWithoutCode"));
    const auto orders = read(m.shopArchive, t::ord::kTable, {t::ord::kMaga});
    // No order is left with an empty or Null warehouse, and the DP count grows by exactly the
    // orders planted without one, so those are the ones that got DP.
    EXPECT_EQ(count(orders, t::ord::kMaga, "") + count(orders, t::ord::kMaga, "<null>"), 0);
    EXPECT_EQ(count(orders, t::ord::kMaga, "DP") - count(ordersBefore, t::ord::kMaga, "DP"),
              m.situation("duplicates.ordersWithoutWarehouse"));
    expectSound();
}

// Deleting an article removes it and every cascade row keyed by its code, while a correlation
// naming the code only in its second field stays; answering No first changes nothing.
TEST_P(MasterDataOnInstallation, ArticleDeletionEmptiesEveryTableOfTheCode) {
    const std::string code = m.example("cascade.articlesInSideTables");
    ASSERT_FALSE(code.empty());
    const long before = sideRows(m.shopArchive, {code});
    // At least 8 keyed rows, so the zero check after the deletion cannot pass on an empty cascade.
    ASSERT_GE(before, 8);
    {
        shell::ScriptedOperator op;
        op.text(code).answer(Answer::No);
        press("eliminaart", op);
        EXPECT_EQ(sideRows(m.shopArchive, {code}), before);
    }
    shell::ScriptedOperator op;
    op.text(code).answer(Answer::Yes);
    EXPECT_EQ(press("eliminaart", op).outcome, ops::Outcome::Completed);
    EXPECT_EQ(op.messages().back(), "Elaborazione conclusa");
    EXPECT_EQ(count(read(m.shopArchive, t::art::kTable, {t::art::kCodice}), t::art::kCodice, code), 0);
    EXPECT_EQ(sideRows(m.shopArchive, {code}), 0);
    EXPECT_EQ(count(read(m.shopArchive, t::cor::kTable, {t::cor::kCodiceB}), t::cor::kCodiceB, code), 1)
        << "a correlation that names the article in its other field stays";
    expectSound();
}

TEST_P(MasterDataOnInstallation, ProducerDeletionTakesItsArticlesAndTheirRows) {
    const std::string example = m.example("cascade.articlesInSideTables");
    const auto articles = read(m.shopArchive, t::art::kTable, {t::art::kCodice, t::art::kCodicePro});
    std::string producer;
    for (const Record& r : articles)
        if (r.at(t::art::kCodice) == example) producer = r.at(t::art::kCodicePro);
    ASSERT_FALSE(producer.empty());
    // Articles without a code go with their producer but take no other rows with them.
    long own = 0;
    std::set<std::string> codes;
    for (const Record& r : articles) {
        if (r.at(t::art::kCodicePro) != producer) continue;
        ++own;
        if (r.at(t::art::kCodice) != "" && r.at(t::art::kCodice) != "<null>") codes.insert(r.at(t::art::kCodice));
    }
    const long side = sideRows(m.shopArchive, codes);
    // Counted rather than taken as one, so the check below holds whether the archive has one or
    // several producer rows with this code.
    const long producers = count(read(m.shopArchive, t::pro::kTable, {t::pro::kCodice}), t::pro::kCodice, producer);
    ASSERT_GT(side, 0);

    shell::ScriptedOperator op;
    op.pick(producer).answer(Answer::Yes).answer(Answer::Yes);
    EXPECT_EQ(press("canprod", op).outcome, ops::Outcome::Completed);
    EXPECT_EQ(op.messages().back(), "Elaborazione conclusa");
    const auto after = read(m.shopArchive, t::art::kTable, {t::art::kCodice, t::art::kCodicePro});
    EXPECT_EQ(count(after, t::art::kCodicePro, producer), 0);
    // The article count falls by own, which includes the producer's codeless articles.
    EXPECT_EQ(static_cast<long>(after.size()), static_cast<long>(articles.size()) - own);
    EXPECT_EQ(sideRows(m.shopArchive, codes), 0);
    const auto pro = read(m.shopArchive, t::pro::kTable, {t::pro::kCodice});
    EXPECT_EQ(count(pro, t::pro::kCodice, producer), producers - 1);
    // No codeless producer row survives, as the producer list removes them when it is built.
    EXPECT_EQ(count(pro, t::pro::kCodice, "") + count(pro, t::pro::kCodice, "<null>"), 0);
    expectSound();
}

// Every order whose code matches an article with description and supplier ends with that supplier,
// compared ignoring case, and the number of orders whose supplier text changed must match the
// generator's count.
TEST_P(MasterDataOnInstallation, OrdersFollowTheArticlesSupplier) {
    const auto articles = read(m.shopArchive, t::art::kTable, {t::art::kCodice, t::art::kDescriz, t::art::kCodiceFo});
    std::map<std::string, std::string> supplier;
    for (const Record& a : articles) {
        const std::string d = a.at(t::art::kDescriz), fo = a.at(t::art::kCodiceFo);
        // Keyed by ucase of the code, keeping the first article read for each code; articles with
        // an empty or Null description or supplier are left out, as the button's own selection
        // leaves them out.
        if (d != "" && d != "<null>" && fo != "" && fo != "<null>" && !supplier.count(ucase(a.at(t::art::kCodice))))
            supplier[ucase(a.at(t::art::kCodice))] = fo;
    }
    const std::vector<std::string> fields{t::ord::kCodice, t::ord::kFornit};
    const auto before = read(m.shopArchive, t::ord::kTable, fields);
    shell::ScriptedOperator op;
    EXPECT_EQ(press("aggforni", op).outcome, ops::Outcome::Completed);
    EXPECT_THAT(op.messages(), testing::ElementsAre("ELABORAZIONE CONCLUSA."));
    const auto after = read(m.shopArchive, t::ord::kTable, fields);
    ASSERT_EQ(before.size(), after.size());
    long changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        auto s = supplier.find(ucase(after[i].at(t::ord::kCodice)));
        if (s != supplier.end()) {
            EXPECT_EQ(ucase(after[i].at(t::ord::kFornit)), ucase(s->second));
        }
        // Counts exact text changes, so a supplier that differs only in case and is left alone
        // counts as unchanged.
        changed += before[i].at(t::ord::kFornit) != after[i].at(t::ord::kFornit);
    }
    EXPECT_EQ(changed, m.situation("orders.otherSupplier"));
    EXPECT_GT(changed, 0);
    expectSound();
}

// Every test above runs once per file version, named Jet4 and Jet3 in the test ids.
INSTANTIATE_TEST_SUITE_P(Versions, MasterDataOnInstallation,
                         ::testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& info) { return info.param == jet::JetVersion::Jet4 ? "Jet4" : "Jet3"; });

}  // namespace

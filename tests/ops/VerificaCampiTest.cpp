// The schema upgrade on generated installations that lack required fields, and on an archive that lacks a table.
#include <set>

#include "archive/RequiredFields.h"
#include "archive/VerificaCampi.h"
#include "ops/OnInstallation.h"

namespace {

using namespace oninst;
namespace t = archive::tables;
using testing::ElementsAre;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Field name (upper case) -> type and size, per table (upper case), of one database.
using Schema = std::map<std::string, std::map<std::string, std::pair<archive::FieldType, int>>>;
Schema schemaOf(const fs::path& file, const std::set<std::string>& tables) {
    Schema out;
    auto db = open(file);
    for (const std::string& table : tables)
        for (const archive::FieldInfo& f : db->tableFields(table)) out[table][upper(f.name)] = {f.type, f.size};
    db->close();
    return out;
}

std::set<std::string> listedTables(bool system) {
    std::set<std::string> out;
    for (const archive::RequiredField& f : archive::requiredFields())
        if (f.forSystemDatabase() == system) out.insert(upper(f.table));
    return out;
}

std::map<std::string, long> rowCounts(const fs::path& file, const std::set<std::string>& tables) {
    std::map<std::string, long> out;
    for (const std::string& table : tables) out[table] = count(file, " SELECT * FROM " + table);
    return out;
}

class VerificaCampiOnInstallation : public testing::TestWithParam<jet::JetVersion> {};

TEST_P(VerificaCampiOnInstallation, AddsEveryMissingFieldOnceAndKeepsTheRows) {
    // The shop archive lacks every required field of a few tables, the system database all of its own.
    sample::SampleManifest m =
        install("upgrade", 40, GetParam(), {"VLX_DITT.*", "VLX_CL.*", "VLX_ART.*", "VLX_RI.*", "SYS_UTE.*", "INFO.*"});
    ASSERT_FALSE(m.omittedFields.empty());
    const std::set<std::string> shopTables = listedTables(false), sysTables = listedTables(true);
    const auto shopRowsBefore = rowCounts(m.shopArchive, shopTables);
    const auto sysRowsBefore = rowCounts(m.systemDatabase, sysTables);
    const auto untouchedBefore = schemaOf(m.shopArchive, {"VLX_01E", "VLX_BCA"});

    Pressed first = press(m.shopArchive, "convARK");
    EXPECT_EQ(first.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(first.messages(), ElementsAre("Elaborazione conclusa."));
    EXPECT_EQ(first.op.messageBoxes()[0].buttons, shell::Buttons::Ok);
    EXPECT_EQ(first.op.messageBoxes()[0].icon, shell::Icon::None);

    const auto shop = schemaOf(m.shopArchive, shopTables);
    const auto sys = schemaOf(m.systemDatabase, sysTables);
    std::set<std::string> seen;
    for (const archive::RequiredField& f : archive::requiredFields()) {
        const std::string key = upper(f.table) + "." + upper(f.field);
        SCOPED_TRACE(key);
        const auto& fields = (f.forSystemDatabase() ? sys : shop).at(upper(f.table));
        auto it = fields.find(upper(f.field));
        ASSERT_NE(it, fields.end());
        // A field that was there is left as it is; a later entry of the same field has no effect.
        const bool added = std::count(m.omittedFields.begin(), m.omittedFields.end(), key) > 0;
        if (!added || !seen.insert(key).second) continue;
        EXPECT_EQ(it->second.first, *archive::requiredFieldType(f.typeName));
        if (it->second.first == archive::FieldType::Text) {
            EXPECT_EQ(it->second.second, f.size);
        }
    }
    EXPECT_EQ(shop.at("VLX_DITT").at("DESLIST1").second, 13) << "the first of the two entries wins";
    EXPECT_EQ(shop.at("VLX_ART").at("CONAI").first, archive::FieldType::Boolean);
    EXPECT_EQ(shop.at("VLX_DITT").at("CONAI").first, archive::FieldType::Currency);
    EXPECT_EQ(shopRowsBefore, rowCounts(m.shopArchive, shopTables));
    EXPECT_EQ(sysRowsBefore, rowCounts(m.systemDatabase, sysTables));
    EXPECT_EQ(untouchedBefore, schemaOf(m.shopArchive, {"VLX_01E", "VLX_BCA"}));

    // A second run finds everything in place and adds nothing.
    Pressed again = press(m.shopArchive, "convARK");
    EXPECT_EQ(again.result.outcome, ops::Outcome::Completed);
    EXPECT_THAT(again.messages(), ElementsAre("Elaborazione conclusa."));
    EXPECT_EQ(shop, schemaOf(m.shopArchive, shopTables));
    EXPECT_EQ(sys, schemaOf(m.systemDatabase, sysTables));

    // New fields take their defaults in rows added afterwards and accept the empty text.
    addRows(m.shopArchive, t::ditt::kTable, {{{t::ditt::kRagsoc, "NUOVA"}, {"IVASTANDARD", ""}}});
    const std::vector<Row> company = rows(m.shopArchive, " SELECT * FROM VLX_DITT WHERE RAGSOC = \"NUOVA\"");
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(company[0].at("DECIPREZZO"), "0");
    EXPECT_EQ(company[0].at("CONAI"), "0");
    EXPECT_EQ(company[0].at("IVASTANDARD"), "");

    expectSound(m.shopArchive, {"VLX_DITT", "VLX_CL", "VLX_ART", "VLX_RI"});
    expectSound(m.systemDatabase, {"SYS_UTE", "INFO", "sys_Form"});
    // mdbtools sees the new columns, and the default of the added company row.
    auto exported = external::mdbExport(m.shopArchive, "VLX_DITT");
    ASSERT_EQ(exported.exitCode, 0);
    const std::string header = exported.text.substr(0, exported.text.find('\n'));
    for (const char* column : {"DECIPREZZO", "IVASTANDARD", "NOTERIPARAZIONE", "IMMAGINEtemp", "DESlist1"})
        EXPECT_THAT(header, testing::HasSubstr(column));
    EXPECT_THAT(external::mdbSchema(m.systemDatabase, "SYS_UTE").text, testing::HasSubstr("IGNORAVEEDICOLA"));
}

INSTANTIATE_TEST_SUITE_P(Versions, VerificaCampiOnInstallation,
                         testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& info) { return info.param == jet::JetVersion::Jet4 ? "Jet4" : "Jet3"; });

// An archive without one of the listed tables: the upgrade stops at the first entry of that table with the engine's
// error naming it, keeps what it added before, and the window goes on.
TEST(VerificaCampi, MissingTableStopsTheUpgradeThere) {
    const fs::path dir = scratch("upgrade-missing");
    const fs::path file = dir / "OLD.MDB";
    {
        jet::CreateOptions co;
        co.password = t::kShopPassword;
        auto db = jet::Database::create(file.string(), co);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        for (const char* table : {"vlx_cl", "vlx_01t", "vlx_pc"}) {
            jet::TableSpec spec{table, {jet::ColumnSpec{"CODICE", jet::ColumnType::Text, 10}}, {}};
            ASSERT_TRUE((*db)->createTable(spec).isOk());
        }
        ASSERT_TRUE((*db)->flush().isOk());
    }
    addRows(file, "vlx_cl", {{{"CODICE", "C1"}}, {{"CODICE", "C2"}}});
    auto ditta = open(file);
    std::vector<std::string> said;
    try {
        archive::VerificaCampi(ditta.get(), nullptr, [&](const std::string& text) { said.push_back(text); });
        ADD_FAILURE() << "the upgrade went past the missing table";
    } catch (const archive::DbError& e) {
        EXPECT_EQ(e.number(), 3078);
        EXPECT_THAT(e.description(), testing::HasSubstr("'vlx_pr'"));
    }
    EXPECT_TRUE(said.empty());
    std::set<std::string> cl, t01;
    for (const auto& f : ditta->tableFields("vlx_cl")) cl.insert(upper(f.name));
    for (const auto& f : ditta->tableFields("vlx_01t")) t01.insert(upper(f.name));
    ditta->close();
    ditta.reset();
    EXPECT_EQ(cl, (std::set<std::string>{"CODICE", "STATUS"})) << "entry 7 (vlx_CL.EMAILNEW) comes after vlx_pr";
    EXPECT_EQ(t01, (std::set<std::string>{"CODICE", "CONAI_PERCE", "CODSPESEPERCE"}));
    expectSound(file, {"vlx_cl"});

    // The system database missing: the shop archive's entries run, the first system entry fails.
    EXPECT_THROW(archive::AggiungiCampo(nullptr, nullptr, "SYS_UTE", "IGNORAVE", "DBTEXT", 1, "SYS"), archive::DbError);
}

TEST(VerificaCampi, UnknownTypeOrTargetAddsNothing) {
    sample::SampleManifest m = install("upgrade-unknown", 0);
    auto ditta = open(m.shopArchive);
    auto sistema = open(m.systemDatabase);
    const size_t before = ditta->tableFields("VLX_ART").size();
    archive::AggiungiCampo(ditta.get(), sistema.get(), "VLX_ART", "NUOVO", "DBSINGLE", 0, "ditta");
    archive::AggiungiCampo(ditta.get(), sistema.get(), "VLX_ART", "TESTO", "dbText", 300, "DITTA");  // too long
    EXPECT_EQ(ditta->tableFields("VLX_ART").size(), before);
    archive::AggiungiCampo(ditta.get(), sistema.get(), "vlx_art", "NOTA", "dbText", 7, "Ditta");
    EXPECT_EQ(ditta->tableFields("VLX_ART").size(), before + 1);
    EXPECT_THROW(archive::AggiungiCampo(ditta.get(), sistema.get(), "VLX_ART", "X", "DBTEXT", 1, "ALTRO"),
                 archive::DbError);
}

}  // namespace

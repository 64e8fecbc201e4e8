#include "tools/SampleInstallation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "archive/RequiredFields.h"
#include "archive/Tables.h"
#include "ops/catalogue/AggiornaCatalogo.h"
#include "tools/SampleNames.h"
#include "tools/SampleRandom.h"
#include "tools/SampleSchema.h"
#include "tools/SampleWriter.h"

namespace sample {

namespace {

namespace t = archive::tables;
namespace fs = std::filesystem;
using jet::Value;

constexpr int kYear = 2015;
constexpr char kCompany[] = "01";
constexpr char kInvoiceType[] = "VF";
constexpr char kRetailType[] = "VC";
constexpr char kPurchaseType[] = "AF";
constexpr char kCustomerOrderType[] = "OC";
constexpr char kReservation[] = "VP";
constexpr char kSaleLine[] = "VE";
constexpr char kPurchaseLine[] = "CA";
constexpr char kSecondWarehouse[] = "NE";
constexpr long kFirstCatalogueNumber = 30001;

std::string pad(long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

// A 13-digit EAN from its first twelve digits.
std::string ean13(const std::string& twelve) {
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

Value money(long cents) { return jet::Currency{static_cast<int64_t>(cents) * 100}; }

Value day(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    const auto days = sys_days{year{y} / month{m} / d} - sys_days{year{1899} / December / 30};
    return jet::DateTime{static_cast<double>(days.count())};
}

Value textOrNull(const std::string& s, bool null) { return null ? Value{} : Value{s}; }

bool isDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Kind { Book, Stationery, Periodical };

struct Article {
    std::string code;
    bool codeNull = false;
    std::string descr, bc, casa, pro, fo, iva, mat, autore, volume, tart, ultedes;
    long cents = 0;
    Kind kind = Kind::Book;
    bool reserved = false;  // taken by a planted situation; not reused by another
};

struct Producer {
    std::string code, name, cap, town, fornitore, fornitore2;
    long lastNumber = 0;
    bool codeNull = false;
};

struct Party {  // supplier, customer or account
    std::string code, name, street, cap, town, prov, taxCode;
    bool codeNull = false;
};

struct StockRow {
    std::string code, maga;
    long prenotato = 0, scorta = 0;
    bool prenotatoNull = false;
};

struct VariantRow {
    std::string code, maga, numper, tipo;
    long listino = 0, ultimo = 0;
    int acq = 0, ven = 0;  // day of year of the last purchase and sale, 0 for none
};

struct School {
    std::string code, name, course;
    bool upper = false;
};

class Generator {
public:
    Generator(fs::path out, const SampleOptions& options, OmittedFields omitted)
        : m_out(std::move(out)), m_opt(options), m_omitted(std::move(omitted)), m_rng(options.seed),
          m_n(std::max(0L, options.articles)) {}

    jet::Result<SampleManifest> run();

private:
    long plant(long per) const { return m_n >= 30 ? std::max(1L, m_n / per) : 0; }
    void count(const std::string& name, long value) { m_man.situations[name] += value; }
    void example(const std::string& name, const std::string& code) { m_man.examples.emplace(name, code); }
    std::string rel(const fs::path& p) const { return fs::relative(p, m_out).generic_string(); }
    jet::Status open(std::unique_ptr<SampleWriter>& w, const fs::path& path, const std::string& password,
                     const std::vector<jet::TableSpec>& tables);
    jet::Status close(std::unique_ptr<SampleWriter>& w, const fs::path& path);

    void makeReference();
    void makeArticles();
    Article* takeArticle(Kind kind, bool needsSupplier = false);
    void plantArticles();

    jet::Status writeSystemDatabase(const fs::path& path, const std::string& folderText, bool full);
    jet::Status writeShopArchive();
    jet::Status writeMasterData(SampleWriter& w);
    jet::Status writeArticles(SampleWriter& w);
    jet::Status writeStock(SampleWriter& w);
    jet::Status writeDocuments(SampleWriter& w);
    jet::Status writeAdoptions(SampleWriter& w);
    jet::Status writeCascadeTables(SampleWriter& w);
    jet::Status writeCompany(SampleWriter& w, int year);
    jet::Status writePreviousYear();
    jet::Status writeCatalogue();
    jet::Status writePublisherList();
    jet::Status writeMultiCodes();
    jet::Status writeAdoptionFile();
    jet::Status writeExportLayout();

    fs::path m_out;
    SampleOptions m_opt;
    OmittedFields m_omitted;
    SampleRandom m_rng;
    long m_n;
    SampleManifest m_man;

    std::vector<Producer> m_producers;
    std::vector<Party> m_suppliers, m_customers, m_accounts;
    std::vector<School> m_schools;
    std::vector<Article> m_articles;
    std::vector<size_t> m_takeOrder;
    size_t m_takeCursor = 0;
    std::vector<StockRow> m_stock;
    std::vector<VariantRow> m_variants;
    std::map<std::string, long> m_catalogue;  // EAN -> catalogue number
    std::set<std::string> m_orderKeys;        // "code|supplier" of every VLX_ORD row
};

// ---- Reference data ----

void Generator::makeReference() {
    if (m_n == 0) return;
    for (const auto& d : names::kDistributors)
        m_suppliers.push_back({std::string(d.code), std::string(d.name), std::string(m_rng.pick(names::kStreets)) +
                                   " " + std::to_string(m_rng.between(1, 120)),
                               std::string(d.cap), std::string(d.town), "", pad(m_rng.between(1, 99999999), 11)});
    for (size_t i = 0; i < names::kPublishers.size(); ++i) {
        const auto& p = names::kPublishers[i];
        Producer pr{std::string(p.code), std::string(p.name), std::string(p.cap), std::string(p.town),
                    m_suppliers[i % 5].code, m_suppliers[(i + 5) % 10].code};
        if (i % 7 == 3) pr.fornitore.clear();  // only the second supplier is known
        m_producers.push_back(pr);
    }
    for (size_t i = 0; i < names::kStationeryMakers.size(); ++i) {
        const auto& p = names::kStationeryMakers[i];
        Producer pr{std::string(p.code), std::string(p.name), std::string(p.cap), std::string(p.town),
                    m_suppliers[5 + i % 4].code, ""};
        if (i + 1 == names::kStationeryMakers.size()) pr.fornitore.clear();  // a maker bought from no distributor
        m_producers.push_back(pr);
    }
    const long customers = std::clamp(m_n / 10, 20L, 5000L);
    m_customers.push_back({t::t01::kClienteGenerico, "CLIENTE GENERICO", "", "", "", "", ""});
    for (long i = 1; i <= customers; ++i) {
        const auto& town = m_rng.pick(names::kTowns);
        const bool company = i % 9 == 0;
        std::string name = company ? "SCUOLA " + std::string(m_rng.pick(names::kNamesakes))
                                   : std::string(m_rng.pick(names::kSurnames)) + " " +
                                         std::string(m_rng.pick(names::kFirstNames));
        m_customers.push_back({"C" + pad(i, 5), name,
                               std::string(m_rng.pick(names::kStreets)) + " " + std::to_string(m_rng.between(1, 200)),
                               std::string(town.cap), std::string(town.name), std::string(town.prov), ""});
    }
    for (size_t i = 0; i < names::kAccounts.size(); ++i)
        m_accounts.push_back({"0" + std::to_string(1 + i / 4) + "." + pad(static_cast<long>(i % 4 + 1) * 10, 3),
                              std::string(names::kAccounts[i])});
    const long schools = std::clamp(m_n / 200, 4L, 200L);
    for (long i = 0; i < schools; ++i) {
        const auto& kind = names::kSchoolKinds[static_cast<size_t>(i) % names::kSchoolKinds.size()];
        const auto& town = names::kTowns[static_cast<size_t>(i / 3) % names::kTowns.size()];
        School s;
        s.code = std::string(town.school) + std::string(kind.code) + pad(10000 + i * 10, 5) + "X";
        s.name = std::string(kind.prefix) + " " + std::string(names::kNamesakes[static_cast<size_t>(i) %
                                                                                 names::kNamesakes.size()]);
        s.course = std::string(kind.course);
        s.upper = kind.upperSecondary;
        m_schools.push_back(s);
    }
}

// ---- Articles ----

void Generator::makeArticles() {
    std::map<std::string, long> makerSeq;
    for (long i = 0; i < m_n; ++i) {
        Article a;
        const long slot = i % 10;
        if (slot <= 6) {
            const size_t p = static_cast<size_t>(m_rng.below(static_cast<long>(names::kPublishers.size())));
            Producer& pr = m_producers[p];
            const long number = ++pr.lastNumber;
            const auto& subject = m_rng.pick(names::kSubjects);
            a.kind = Kind::Book;
            a.code = pr.code + pad(number, 5);
            a.volume = std::to_string(m_rng.between(1, 3));
            a.descr = std::string(subject.title) + " " + std::string(m_rng.pick(names::kSeries)) + " " + a.volume;
            a.bc = ean13("97888" + pad(static_cast<long>(p) + 10, 2) + pad(number, 5));
            a.casa = a.bc;
            a.pro = pr.code;
            a.fo = pr.fornitore.empty() ? pr.fornitore2 : pr.fornitore;
            a.iva = "4";
            a.mat = pad(static_cast<long>(&subject - names::kSubjects.data()) + 1, 3);
            a.autore = std::string(m_rng.pick(names::kSurnames)) + " " + std::string(1, m_rng.pick(names::kFirstNames)[0]) + ".";
            a.cents = m_rng.between(8, 38) * 100 + m_rng.pick(std::array<long, 4>{0, 50, 90, 20});
            a.ultedes = "LIB";
        } else if (slot <= 8) {
            const size_t p = static_cast<size_t>(m_rng.below(static_cast<long>(names::kStationeryMakers.size())));
            Producer& pr = m_producers[names::kPublishers.size() + p];
            const long number = ++makerSeq[pr.code];
            a.kind = Kind::Stationery;
            a.code = "CA" + pad(i + 1, 6);
            a.descr = std::string(m_rng.pick(names::kStationery)) + " " + pr.name.substr(0, pr.name.find(' '));
            a.bc = ean13("80" + pad(static_cast<long>(p) + 11000, 5) + pad(number, 5));
            a.pro = pr.code;
            a.fo = pr.fornitore;
            a.iva = "22";
            a.cents = m_rng.between(1, 25) * 100 + m_rng.pick(std::array<long, 4>{0, 50, 90, 20});
            a.tart = slot == 8 ? "A" : "";
            a.ultedes = "CAN";
        } else {
            static constexpr const char* kTypes[] = {"E", "L", "V"};
            a.kind = Kind::Periodical;
            a.code = "RV" + pad(i + 1, 6);
            a.descr = std::string(m_rng.pick(names::kMagazines));
            a.bc = ean13("977" + pad(i + 1, 7) + "00");
            a.pro = m_producers[static_cast<size_t>(i / 10) % names::kPublishers.size()].code;
            a.fo = m_suppliers[1].code;
            a.iva = "4";
            a.cents = m_rng.between(3, 9) * 100 + 50;
            a.tart = kTypes[(i / 10) % 3];
            a.ultedes = "RIV";
        }
        m_articles.push_back(std::move(a));
    }
    m_takeOrder.resize(m_articles.size());
    for (size_t i = 0; i < m_takeOrder.size(); ++i) m_takeOrder[i] = i;
    for (size_t i = m_takeOrder.size(); i > 1; --i)
        std::swap(m_takeOrder[i - 1], m_takeOrder[static_cast<size_t>(m_rng.below(static_cast<long>(i)))]);
}

// The next article of a kind not yet used by a planted situation; nullptr when none is left.
Article* Generator::takeArticle(Kind kind, bool needsSupplier) {
    for (size_t seen = 0; seen < m_takeOrder.size(); ++seen) {
        Article& a = m_articles[m_takeOrder[(m_takeCursor + seen) % m_takeOrder.size()]];
        if (a.reserved || a.kind != kind || !a.tart.empty() || (needsSupplier && a.fo.empty())) continue;
        a.reserved = true;
        m_takeCursor = (m_takeCursor + seen + 1) % m_takeOrder.size();
        return &a;
    }
    return nullptr;
}

void Generator::plantArticles() {
    // Articles without a usual supplier, to be filled from their producer.
    for (long i = 0; i < plant(100); ++i)
        if (Article* a = takeArticle(i % 2 ? Kind::Stationery : Kind::Book)) {
            a->fo.clear();
            example("suppliers.articlesWithoutSupplier", a->code);
        }
    // The publisher's code or the barcode missing, to be filled from the other.
    for (long i = 0; i < plant(150); ++i)
        if (Article* a = takeArticle(Kind::Book)) a->casa.clear();
    for (long i = 0; i < plant(150); ++i)
        if (Article* a = takeArticle(Kind::Book)) a->bc.clear();
    // Duplicate master records: same code and description, same code and another description, no code at all.
    std::vector<Article> extra;
    for (long i = 0; i < plant(200); ++i)
        if (Article* a = takeArticle(Kind::Book)) {
            extra.push_back(*a);
            example("duplicates.articlePairsSameDescription", a->code);
        }
    count("duplicates.articlePairsSameDescription", static_cast<long>(extra.size()));
    const size_t sameDescription = extra.size();
    for (long i = 0; i < plant(200); ++i)
        if (Article* a = takeArticle(Kind::Book)) {
            Article copy = *a;
            copy.descr += " - NUOVA EDIZIONE";
            example("duplicates.articlePairsDifferentDescription", a->code);
            copy.bc = copy.casa = "";
            extra.push_back(copy);
        }
    count("duplicates.articlePairsDifferentDescription", static_cast<long>(extra.size() - sameDescription));
    for (long i = 0; i < plant(300); ++i)
        if (Article* a = takeArticle(Kind::Stationery)) {
            Article copy = *a;
            copy.code.clear();
            copy.codeNull = i % 2 == 0;
            copy.bc = copy.casa = "";
            copy.descr = "ARTICOLO SENZA CODICE " + std::to_string(i + 1);
            extra.push_back(copy);
        }
    count("duplicates.articlesWithoutCode",
          static_cast<long>(std::count_if(extra.begin(), extra.end(), [](const Article& a) { return a.code.empty(); })));
    for (auto& a : extra) m_articles.push_back(std::move(a));
}

// ---- Files ----

jet::Status Generator::open(std::unique_ptr<SampleWriter>& w, const fs::path& path, const std::string& password,
                            const std::vector<jet::TableSpec>& tables) {
    auto created = SampleWriter::create(path, m_opt.version, password, tables);
    if (!created) return jet::Status(created.status().code(), path.string() + ": " + created.status().message(),
                                     created.status().engineError());
    w = std::move(created.value());
    return jet::Status::ok();
}

jet::Status Generator::close(std::unique_ptr<SampleWriter>& w, const fs::path& path) {
    JET_TRY(w->finish());
    for (const auto& [table, rows] : w->rowCounts()) m_man.rowCounts[rel(path) + ":" + table] = rows;
    w.reset();
    return jet::Status::ok();
}

jet::Status Generator::writeSystemDatabase(const fs::path& path, const std::string& folderText, bool full) {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, path, t::kSystemPassword, systemDatabaseSchema(full ? m_omitted : OmittedFields{})));
    JET_TRY(w->add(t::sysDatiInst::kTable, {{t::sysDatiInst::kCartellaDati, folderText},
                                            {t::sysDatiInst::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"},
                                            {t::sysDatiInst::kVersione, "7.40.2"}}));
    for (int year : {kYear - 1, kYear})
        JET_TRY(w->add(t::sysAzi::kTable, {{t::sysAzi::kCodice, kCompany},
                                           {t::sysAzi::kAnno, year},
                                           {t::sysAzi::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"}}));
    JET_TRY(w->add(t::sysAzi::kTable, {{t::sysAzi::kCodice, "02"},
                                       {t::sysAzi::kAnno, kYear},
                                       {t::sysAzi::kRagsoc, "IL SEGNALIBRO SCUOLA SRL"}}));
    static constexpr const char* kUsers[][2] = {
        {"01", "CASSA 1"}, {"02", "CASSA 2"}, {"03", "UFFICIO"}, {"MAG", "MAGAZZINO"}};
    long positions = 0;
    for (size_t u = 0; u < std::size(kUsers); ++u) {
        JET_TRY(w->add(t::sysUte::kTable, {{t::sysUte::kCodice, kUsers[u][0]}, {t::sysUte::kNome, kUsers[u][1]}}));
        for (size_t f = 0; f < 3 + u; ++f) {
            JET_TRY(w->add(t::sysForm::kTable, {{t::sysForm::kTerm, kUsers[u][0]},
                                                {t::sysForm::kForm, std::string(names::kWindows[f])},
                                                {t::sysForm::kLeft, static_cast<int>(120 * f)},
                                                {t::sysForm::kTop, static_cast<int>(90 * u)},
                                                {t::sysForm::kWidth, 9600},
                                                {t::sysForm::kHeight, 7200}}));
            ++positions;
        }
    }
    // A window saved off-screen, the case the reset exists for.
    JET_TRY(w->add(t::sysForm::kTable, {{t::sysForm::kTerm, "03"},
                                        {t::sysForm::kForm, "FRMINVENTARIO"},
                                        {t::sysForm::kLeft, -32000},
                                        {t::sysForm::kTop, -32000},
                                        {t::sysForm::kWidth, 9600},
                                        {t::sysForm::kHeight, 7200}}));
    ++positions;
    JET_TRY(w->add(t::info::kTable, {{t::info::kVersione, "7.40.2"}}));
    if (full) {
        count("windows.savedPositions", positions);
        count("windows.users", static_cast<long>(std::size(kUsers)));
        count("windows.savedPositionsUser03", 4);
    }
    return close(w, path);
}

jet::Status Generator::writeCompany(SampleWriter& w, int year) {
    return w.add(t::ditt::kTable, {{t::ditt::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"},
                                   {t::ditt::kCitta, "BERGAMO"},
                                   {t::ditt::kPartitaIva, "02468013579"},
                                   {t::ditt::kMagace, t::kDefaultWarehouse},
                                   {t::ditt::kCodAnnoPrec, kCompany},
                                   {t::ditt::kAnno, year},
                                   {t::ditt::kScode, "S"}});
}

jet::Status Generator::writeMasterData(SampleWriter& w) {
    // Producers, with planted duplicates (one described, one not) and rows without a code.
    std::vector<Producer> producers = m_producers;
    long pairs = 0, noCode = 0;
    for (long i = 0; i < std::min<long>(plant(500), 6); ++i, ++pairs) {
        Producer copy = m_producers[static_cast<size_t>(i * 4 + 1)];
        if (i % 2) copy.name.clear();
        producers.push_back(copy);
    }
    for (long i = 0; i < std::min<long>(plant(1000), 3); ++i, ++noCode) {
        Producer p{"", "EDITORE SENZA CODICE " + std::to_string(i + 1), "", "MILANO", "", ""};
        p.codeNull = i % 2 == 0;
        producers.push_back(p);
    }
    count("duplicates.producerPairs", pairs);
    count("duplicates.producersWithoutCode", noCode);
    for (const auto& p : producers)
        JET_TRY(w.add(t::pro::kTable, {{t::pro::kCodice, textOrNull(p.code, p.codeNull)},
                                       {t::pro::kDescriz, p.name},
                                       {t::pro::kCap, p.cap},
                                       {t::pro::kCitta, p.town},
                                       {t::pro::kFornitore, p.fornitore},
                                       {t::pro::kFornitore2, p.fornitore2},
                                       {t::pro::kCodiceLibr, Value(static_cast<int64_t>(p.lastNumber))}}));

    auto writeParties = [&](const char* table, std::vector<Party> parties, const char* codeField, const char* nameField,
                            const std::string& label, const std::string& key, bool full) -> jet::Status {
        long dupes = 0, empty = 0;
        const size_t base = parties.size();
        for (long i = 0; i < std::min<long>(plant(400), static_cast<long>(base) / 4); ++i, ++dupes) {
            Party copy = parties[static_cast<size_t>(i * 3 + 2) % base];
            if (i % 3 == 1) copy.name.clear();
            parties.push_back(copy);
        }
        for (long i = 0; i < std::min<long>(plant(800), 4); ++i, ++empty) {
            Party p{"", label + " SENZA CODICE " + std::to_string(i + 1)};
            p.codeNull = i % 2 == 1;
            parties.push_back(p);
        }
        count("duplicates." + key + "Pairs", dupes);
        count("duplicates." + key + "sWithoutCode", empty);
        for (const auto& p : parties) {
            std::vector<Field> fields{{codeField, textOrNull(p.code, p.codeNull)}, {nameField, p.name}};
            if (full) {
                fields.push_back({t::cl::kIndirizzo, p.street});
                fields.push_back({t::cl::kCap, p.cap});
                fields.push_back({t::cl::kCitta, p.town});
                fields.push_back({t::cl::kProv, p.prov});
                if (table == std::string(t::fo::kTable)) fields.push_back({t::fo::kPartitaIva, p.taxCode});
            }
            JET_TRY(w.add(table, fields));
        }
        return jet::Status::ok();
    };
    if (m_n == 0) return jet::Status::ok();
    JET_TRY(writeParties(t::fo::kTable, m_suppliers, t::fo::kCodice, t::fo::kRagsoc, "FORNITORE", "supplier", true));
    JET_TRY(writeParties(t::cl::kTable, m_customers, t::cl::kCodice, t::cl::kRagsoc, "CLIENTE", "customer", true));
    // Accounts: a duplicate loaded automatically after the described one, and the same two rows the other way round.
    std::vector<Party> accounts = m_accounts;
    accounts.push_back({accounts[1].code, t::con::kCaricatoAutomaticamente});
    accounts.push_back({"09.999", t::con::kCaricatoAutomaticamente});
    accounts.push_back({"09.999", "ARROTONDAMENTI"});
    count("duplicates.accountPairsLoadedAutomatically", 2);
    JET_TRY(writeParties(t::con::kTable, accounts, t::con::kCodice, t::con::kDescrizion, "CONTO", "account", false));
    return jet::Status::ok();
}

jet::Status Generator::writeArticles(SampleWriter& w) {
    for (const auto& a : m_articles)
        JET_TRY(w.add(t::art::kTable, {{t::art::kCodice, textOrNull(a.code, a.codeNull)},
                                       {t::art::kDescriz, a.descr},
                                       {t::art::kBc, a.bc},
                                       {t::art::kCodiceCasa, a.casa},
                                       {t::art::kCodicePro, a.pro},
                                       {t::art::kCodiceFo, a.fo},
                                       {t::art::kCodIva, a.iva},
                                       {t::art::kCodMat, a.mat},
                                       {t::art::kAutore, a.autore},
                                       {t::art::kVolume, a.volume},
                                       {t::art::kPrezzo, money(a.cents)},
                                       {t::art::kTart, a.tart},
                                       {t::art::kUltedes, a.ultedes},
                                       {t::art::kPrezzoAnnoPrec, money(a.cents - a.cents / 20)}}));

    // Alternative barcodes: an older edition's code for some books, and planted main barcodes of other articles.
    long alternatives = 0;
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        if (a.kind != Kind::Book || a.code.empty() || i % 19 != 0) continue;
        JET_TRY(w.add(t::bca::kTable, {{t::bca::kCodice, a.code},
                                       {t::bca::kBc, ean13("97912" + pad(static_cast<long>(i), 7))}}));
        ++alternatives;
    }
    long planted = 0;
    for (long i = 0; i < plant(200); ++i) {
        Article* a = takeArticle(i % 3 ? Kind::Book : Kind::Stationery);
        Article* owner = takeArticle(Kind::Book);
        if (!a || !owner) break;
        JET_TRY(w.add(t::bca::kTable, {{t::bca::kCodice, i % 2 ? a->code : owner->code}, {t::bca::kBc, a->bc}}));
        example("barcodes.mainInAlternatives", a->code);
        ++planted;
    }
    count("barcodes.mainInAlternatives", planted);
    count("barcodes.alternatives", alternatives + planted);

    // Situations read off the articles as written.
    std::map<std::string, const Producer*> producerByCode;
    for (const auto& p : m_producers) producerByCode.emplace(p.code, &p);
    long fillable = 0, without = 0, casaFromBc = 0, bcFromCasa = 0;
    for (const auto& a : m_articles) {
        if (a.fo.empty()) {
            ++without;
            auto p = producerByCode.find(a.pro);
            if (!a.pro.empty() && p != producerByCode.end() &&
                !(p->second->fornitore.empty() && p->second->fornitore2.empty()))
                ++fillable;
        }
        if (a.casa.empty() && !a.bc.empty()) ++casaFromBc;
        if (a.bc.empty() && a.casa.size() == 13 && isDigits(a.casa)) ++bcFromCasa;
    }
    count("suppliers.articlesWithoutSupplier", without);
    count("suppliers.articlesFilledFromProducer", fillable);
    count("exchange.publisherCodeFromBarcode", casaFromBc);
    count("exchange.barcodeFromPublisherCode", bcFromCasa);

    // Orders to suppliers, one row per article and supplier.
    long otherSupplier = 0, noWarehouse = 0, orders = 0;
    const long otherWanted = plant(200), noWarehouseWanted = plant(200);
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        if (a.reserved || a.fo.empty() || a.code.empty() || i % 3 != 0) continue;
        std::string fornit = a.fo;
        Value maga = t::kDefaultWarehouse;
        if (otherSupplier < otherWanted && i % 2 == 0) {
            fornit = a.fo == m_suppliers[11].code ? m_suppliers[10].code : m_suppliers[11].code;
            example("orders.otherSupplier", a.code);
            ++otherSupplier;
        } else if (noWarehouse < noWarehouseWanted) {
            maga = noWarehouse % 2 ? Value{""} : Value{};
            ++noWarehouse;
        }
        m_orderKeys.insert(a.code + "|" + fornit);
        JET_TRY(w.add(t::ord::kTable, {{t::ord::kCodice, a.code},
                                       {t::ord::kFornit, fornit},
                                       {t::ord::kQuantita, money(100 * m_rng.between(1, 20))},
                                       {t::ord::kQuant, money(0)},
                                       {t::ord::kMaga, maga},
                                       {t::ord::kCodBase, ""},
                                       {t::ord::kData, day(kYear, 2, static_cast<unsigned>(1 + i % 28))}}));
        ++orders;
    }
    count("orders.otherSupplier", otherSupplier);
    count("duplicates.ordersWithoutWarehouse", noWarehouse);
    count("orders.rows", orders);
    return jet::Status::ok();
}

jet::Status Generator::writeStock(SampleWriter& w) {
    for (const auto& a : m_articles) {
        if (a.code.empty()) continue;
        static constexpr const char* kIssues[] = {"001", "002", "003"};
        if (a.tart == "E" || a.tart == "V") {
            for (const char* n : kIssues)
                m_variants.push_back({a.code, t::kDefaultWarehouse, a.tart == "E" ? n : std::string("V") + n[2], "",
                                      a.cents, a.cents - 20, 10 + static_cast<int>(m_rng.below(200)),
                                      30 + static_cast<int>(m_rng.below(300))});
        } else if (a.tart == "A" || a.tart == "L") {
            for (int v = 0; v < 3; ++v)
                m_variants.push_back({a.code, t::kDefaultWarehouse,
                                      std::string(names::kColours[static_cast<size_t>(v + a.code.back() % 5)]),
                                      a.tart == "A" ? "AB" : "LO", a.cents, a.cents - 10, 0,
                                      20 + static_cast<int>(m_rng.below(300))});
        }
    }
    for (const auto& v : m_variants)
        JET_TRY(w.add(t::e01::kTable, {{t::e01::kCodice, v.code},
                                       {t::e01::kMaga, v.maga},
                                       {t::e01::kNumPer, v.numper},
                                       {t::e01::kTipoVariante, v.tipo},
                                       {t::e01::kPrenotato, money(0)},
                                       {t::e01::kListino, money(v.listino)},
                                       {t::e01::kUltimoPrezzo, money(v.ultimo)},
                                       {t::e01::kDtUlAcq, v.acq ? day(kYear, 1, static_cast<unsigned>(1 + v.acq % 28)) : Value{}},
                                       {t::e01::kDtUlVen, day(kYear, 1 + static_cast<unsigned>(v.ven % 12), 15)}}));
    return jet::Status::ok();
}

// Documents: invoices, retail sales, purchases and customer orders with reservation lines, their stock movements.
jet::Status Generator::writeDocuments(SampleWriter& w) {
    std::vector<const Article*> plain;
    for (const auto& a : m_articles)
        if (!a.reserved && !a.code.empty() && a.tart.empty()) plain.push_back(&a);
    std::map<std::string, long> reservedSum;  // article -> reserved quantity the reservation lines give
    std::set<std::string> stockMissing;
    long operation = 0, invoices = 0, notDefiscalised = 0, withoutNumber = 0, invoicedLines = 0, purchaseLines = 0;
    long previousYear = 0, previousYearSchool = 0, previousYearLines = 0;
    const long operations = plain.empty() ? 0 : std::max(20L, m_n / 2);
    const long notDefiscalisedWanted = plant(300);
    for (long k = 0; k < operations; ++k) {
        ++operation;
        const long r = m_rng.below(100);
        std::string tipo = r < 30 ? kInvoiceType : r < 65 ? kRetailType : r < 80 ? kPurchaseType : kCustomerOrderType;
        const Party& customer = m_customers[1 + static_cast<size_t>(m_rng.below(static_cast<long>(m_customers.size()) - 1))];
        std::string clifor = tipo == kRetailType ? t::t01::kClienteGenerico
                             : tipo == kPurchaseType ? m_rng.pick(m_suppliers).code
                                                     : customer.code;
        std::string fat, scode, scuola;
        int64_t opeAp = 0;
        if (k % 53 == 7 && m_n >= 30) {
            // A document of the generic customer that still refers to last year's operation; some are school sales.
            tipo = kInvoiceType;
            clifor = t::t01::kClienteGenerico;
            fat = std::to_string(kYear) + "/P" + pad(k, 6);
            scode = "S";
            opeAp = 50000 + k;
            if (k % 3 == 0 && !m_schools.empty()) scuola = m_schools[static_cast<size_t>(k) % m_schools.size()].code;
            (scuola.empty() ? previousYear : previousYearSchool)++;
            example(scuola.empty() ? "previousYearOperations.genericCustomer" : "previousYearOperations.schoolSales",
                    std::to_string(operation));
        } else if (tipo == kInvoiceType) {
            scode = "S";
            if (notDefiscalised < notDefiscalisedWanted && k % 2 == 0) {
                scode = notDefiscalised++ % 2 ? "N" : "";
                fat = std::to_string(kYear) + "/" + pad(++invoices, 5);
                example("invoices.notDefiscalised", fat);
            } else if (k % 97 == 5) {
                scode = "";  // an invoice not yet numbered: not examined by the check
                ++withoutNumber;
            } else {
                fat = std::to_string(kYear) + "/" + pad(++invoices, 5);
            }
        }
        const long total = m_rng.between(5, 300) * 100;
        JET_TRY(w.add(t::t01::kTable, {{t::t01::kOperazione, Value(static_cast<int64_t>(operation))},
                                       {t::t01::kTipo, tipo},
                                       {t::t01::kFat, fat},
                                       {t::t01::kScode, scode},
                                       {t::t01::kOpeAp, Value(opeAp)},
                                       {t::t01::kCliFor, clifor},
                                       {t::t01::kScuola, scuola},
                                       {t::t01::kData, day(kYear, 1 + static_cast<unsigned>(k % 12), 1 + static_cast<unsigned>(k % 28))},
                                       {t::t01::kTotale, money(total)}}));
        const long lines = m_rng.between(1, 3);
        for (long l = 0; l < lines; ++l) {
            const Article& a = *plain[static_cast<size_t>(m_rng.below(static_cast<long>(plain.size())))];
            const long qua = m_rng.between(1, 3);
            std::string tqua = tipo == kCustomerOrderType ? kReservation : tipo == kPurchaseType ? kPurchaseLine : kSaleLine;
            int64_t fatDif = 0, opeAcqu = 0;
            if (tqua == kReservation) {
                if (l == 1 && k % 4 == 0) { fatDif = operation; ++invoicedLines; }
                else if (l == 2 && k % 4 == 1) { opeAcqu = 1 + k % 300; ++purchaseLines; }
                else reservedSum[a.code] += qua;
            }
            if (opeAp != 0 && scuola.empty()) ++previousYearLines;
            JET_TRY(w.add(t::c01::kTable, {{t::c01::kCodice, a.code},
                                           {t::c01::kMaga, t::kDefaultWarehouse},
                                           {t::c01::kNumPer, ""},
                                           {t::c01::kTqua, tqua},
                                           {t::c01::kQua, money(qua * 100)},
                                           {t::c01::kPrezzo, money(a.cents)},
                                           {t::c01::kOperazione, Value(static_cast<int64_t>(operation))},
                                           {t::c01::kTipo, tipo},
                                           {t::c01::kOpeFatDif, Value(fatDif)},
                                           {t::c01::kOpeAcqu, Value(opeAcqu)},
                                           {t::c01::kData, day(kYear, 1 + static_cast<unsigned>(k % 12), 1 + static_cast<unsigned>(k % 28))}}));
            if (tipo != kCustomerOrderType)
                JET_TRY(w.add(t::m01::kTable, {{t::m01::kOpeRmoma, Value(static_cast<int64_t>(operation))},
                                               {t::m01::kTipoMoma, tipo},
                                               {t::m01::kCodice, a.code},
                                               {t::m01::kMaga, t::kDefaultWarehouse},
                                               {t::m01::kQua, money((tipo == kPurchaseType ? qua : -qua) * 100)}}));
        }
        if (tipo == kInvoiceType)
            JET_TRY(w.add(t::i01::kTable, {{t::i01::kOperazione, Value(static_cast<int64_t>(operation))},
                                           {t::i01::kTipo, tipo},
                                           {t::i01::kCodice, ""}}));
    }
    count("invoices.issued", invoices + previousYear + previousYearSchool);
    count("invoices.notDefiscalised", notDefiscalised);
    count("invoices.withoutNumber", withoutNumber);
    count("previousYearOperations.genericCustomer", previousYear);
    count("previousYearOperations.genericCustomerLines", previousYearLines);
    count("previousYearOperations.schoolSales", previousYearSchool);
    count("reservations.invoicedLines", invoicedLines);
    count("reservations.purchaseLinkedLines", purchaseLines);

    // Stock rows per article and warehouse; the reserved quantity agrees with the lines except where planted.
    long mismatches = 0, missing = 0, reservedArticles = 0;
    const long mismatchWanted = plant(250), missingWanted = plant(500);
    for (const auto& a : m_articles) {
        if (a.code.empty()) continue;
        auto sum = reservedSum.find(a.code);
        long prenotato = 0;
        if (sum != reservedSum.end()) {
            ++reservedArticles;
            prenotato = sum->second;
            if (missing < missingWanted && reservedArticles % 3 == 0) {
                ++missing;
                stockMissing.insert(a.code);
                example("reservations.missingStockRows", a.code);
                continue;
            }
            if (mismatches < mismatchWanted && reservedArticles % 3 == 1) {
                prenotato += 1 + mismatches % 4;
                ++mismatches;
                example("reservations.mismatches", a.code);
            }
        }
        if (stockMissing.count(a.code) || (!a.reserved && a.kind == Kind::Periodical && a.code.back() == '7')) continue;
        m_stock.push_back({a.code, t::kDefaultWarehouse, prenotato, m_rng.below(6)});
    }
    // Duplicate article rows share a code: their stock row is written once.
    std::sort(m_stock.begin(), m_stock.end(), [](const StockRow& x, const StockRow& y) { return x.code < y.code; });
    m_stock.erase(std::unique(m_stock.begin(), m_stock.end(),
                              [](const StockRow& x, const StockRow& y) { return x.code == y.code; }),
                  m_stock.end());
    for (const auto& s : m_stock)
        JET_TRY(w.add(t::s01::kTable, {{t::s01::kCodice, s.code},
                                       {t::s01::kMaga, s.maga},
                                       {t::s01::kPrenotato, money(s.prenotato * 100)},
                                       {t::s01::kScorta, money(s.scorta * 100)}}));
    count("reservations.articles", reservedArticles);
    count("reservations.mismatches", mismatches);
    count("reservations.missingStockRows", missing);
    return jet::Status::ok();
}

jet::Status Generator::writeAdoptions(SampleWriter& w) {
    if (m_n == 0) return jet::Status::ok();
    for (size_t i = 0; i < names::kSubjects.size(); ++i)
        JET_TRY(w.add(t::alt::kTable, {{t::alt::kTip, t::alt::kTipMaterie},
                                       {t::alt::kCod, pad(static_cast<long>(i) + 1, 3)},
                                       {t::alt::kDes, std::string(names::kSubjects[i].name)}}));
    JET_TRY(w.add(t::alt::kTable, {{t::alt::kTip, "PA"}, {t::alt::kCod, "001"}, {t::alt::kDes, "CONTANTI"}}));
    for (const auto& s : m_schools)
        JET_TRY(w.add(t::sc::kTable, {{t::sc::kCodiceIsti, s.code},
                                      {t::sc::kIstituto, s.name},
                                      {t::sc::kCorso, s.course},
                                      {t::sc::kTipoScuola, s.upper ? "S" : "M"}}));
    std::vector<const Article*> books;
    for (const auto& a : m_articles)
        if (a.kind == Kind::Book && !a.code.empty() && !a.reserved) books.push_back(&a);
    if (books.empty()) return jet::Status::ok();
    static constexpr const char* kSectionFields[] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10",
                                                     "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19"};
    long rows = 0, students = 0, zero = 0, noCode = 0;
    size_t next = 0;
    for (const auto& s : m_schools) {
        for (int classe = 1; classe <= 5; ++classe) {
            for (int b = 0; b < 3; ++b) {
                const Article& book = *books[next++ % books.size()];
                const int sections = 1 + static_cast<int>(m_rng.below(4));
                std::vector<Field> fields{{t::rad::kCodiceLib, book.code},
                                          {t::rad::kScuola, s.code},
                                          {t::rad::kClasse, std::to_string(classe)},
                                          {t::rad::kInPossesso, b == 2 ? "S" : "N"},
                                          {t::rad::kConsigliat, "N"},
                                          {t::rad::kNuovaAdo, classe == 1 ? "S" : "N"},
                                          {t::rad::kAdottatoDal, rows % 11 == 4 ? Value{} : day(kYear - 1, 9, 1)}};
                for (int sec = 0; sec < sections; ++sec)
                    fields.push_back({kSectionFields[sec], std::string(1, static_cast<char>('A' + sec))});
                JET_TRY(w.add(t::rad::kTable, fields));
                ++rows;
                for (int sec = 0; sec < sections; ++sec) {
                    const bool none = (students + sec) % 23 == 5;
                    JET_TRY(w.add(t::alu::kTable, {{t::alu::kScuola, s.code},
                                                   {t::alu::kClasse, std::to_string(classe)},
                                                   {t::alu::kSezione, std::string(1, static_cast<char>('A' + sec))},
                                                   {t::alu::kCodice, book.code},
                                                   {t::alu::kAlunni, none ? "0" : std::to_string(18 + m_rng.below(11))},
                                                   {t::alu::kAdottatoDaAl, day(kYear - 1, 9, 1)},
                                                   {t::alu::kTest, ""}}));
                    zero += none;
                }
                students += sections;
            }
        }
    }
    // Student rows without a book.
    for (long i = 0; i < std::max(1L, plant(1000)); ++i, ++noCode)
        JET_TRY(w.add(t::alu::kTable, {{t::alu::kScuola, m_schools[0].code},
                                       {t::alu::kClasse, "1"},
                                       {t::alu::kSezione, "Z"},
                                       {t::alu::kAlunni, "20"},
                                       {t::alu::kAdottatoDaAl, day(kYear - 1, 9, 1)}}));
    count("adoptions.archiveRows", rows);
    count("adoptions.schools", static_cast<long>(m_schools.size()));
    count("students.rows", students + noCode);
    count("students.withoutStudents", zero);
    count("students.withoutBook", noCode);
    return jet::Status::ok();
}

// The tables the article cascade deletion empties, each with rows for some articles.
jet::Status Generator::writeCascadeTables(SampleWriter& w) {
    const std::pair<const char*, const char*> kTables[] = {
        {t::f01::kTable, t::f01::kCodice},   {t::pc::kTable, t::pc::kCodArtic},   {t::comp::kTable, t::comp::kCodice},
        {t::cor::kTable, t::cor::kCodiceA},  {t::prc::kTable, t::prc::kCodice},   {t::ric::kTable, t::ric::kCodice},
        {t::vuo::kTable, t::vuo::kCodice},   {t::scadenze::kTable, t::scadenze::kCodice}};
    long articles = 0;
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        if (a.code.empty() || a.reserved || i % 50 != 1) continue;
        for (const auto& [table, field] : kTables) {
            if (table == std::string(t::cor::kTable))
                JET_TRY(w.add(table, {{field, a.code}, {t::cor::kCodiceB, m_articles[(i + 1) % m_articles.size()].code}}));
            else
                JET_TRY(w.add(table, {{field, a.code}}));
        }
        // A correlation naming the article in its other field only.
        JET_TRY(w.add(t::cor::kTable, {{t::cor::kCodiceA, m_articles[(i + 2) % m_articles.size()].code},
                                       {t::cor::kCodiceB, a.code}}));
        example("cascade.articlesInSideTables", a.code);
        ++articles;
    }
    count("cascade.articlesInSideTables", articles);
    return jet::Status::ok();
}

jet::Status Generator::writeShopArchive() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.shopArchive, t::kShopPassword, shopArchiveSchema(m_omitted)));
    JET_TRY(writeCompany(*w, kYear));
    JET_TRY(writeMasterData(*w));
    JET_TRY(writeArticles(*w));
    JET_TRY(writeStock(*w));
    JET_TRY(writeDocuments(*w));
    JET_TRY(writeAdoptions(*w));
    JET_TRY(writeCascadeTables(*w));
    return close(w, m_man.shopArchive);
}

// Last year's archive (prices and last dates of the variant rows) and its stock export (minimum stock).
jet::Status Generator::writePreviousYear() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.previousYearArchive, t::kShopPassword, shopArchiveSchema(OmittedFields{})));
    JET_TRY(writeCompany(*w, kYear - 1));
    std::set<std::string> written;
    long matched = 0, emptyListino = 0, unmatched = 0, articles = 0;
    for (const auto& a : m_articles) {
        if (a.code.empty() || !written.insert(a.code).second) continue;
        JET_TRY(w->add(t::art::kTable, {{t::art::kCodice, a.code},
                                        {t::art::kDescriz, a.descr},
                                        {t::art::kBc, a.bc},
                                        {t::art::kCodiceCasa, a.casa},
                                        {t::art::kCodicePro, a.pro},
                                        {t::art::kCodiceFo, a.fo},
                                        {t::art::kPrezzo, money(a.cents - a.cents / 20)},
                                        {t::art::kTart, a.tart},
                                        {t::art::kUltedes, a.ultedes}}));
        ++articles;
    }
    // An article of last year with a blank code.
    if (m_n > 0) {
        JET_TRY(w->add(t::art::kTable, {{t::art::kCodice, "   "}, {t::art::kDescriz, "RIGA SENZA CODICE"}}));
        ++articles;
    }
    for (size_t i = 0; i < m_variants.size(); ++i) {
        const VariantRow& v = m_variants[i];
        const bool noListino = i % 17 == 3;
        JET_TRY(w->add(t::e01::kTable, {{t::e01::kCodice, v.code},
                                        {t::e01::kMaga, v.maga},
                                        {t::e01::kNumPer, v.numper},
                                        {t::e01::kTipoVariante, v.tipo},
                                        {t::e01::kListino, noListino ? Value{} : money(v.listino - 30)},
                                        {t::e01::kUltimoPrezzo, i % 13 == 2 ? Value{} : money(v.ultimo - 25)},
                                        {t::e01::kDtUlAcq, day(kYear - 1, 3, 1 + static_cast<unsigned>(i % 28))},
                                        {t::e01::kDtUlVen, day(kYear - 1, 11, 1 + static_cast<unsigned>(i % 28))}}));
        ++matched;
        emptyListino += noListino;
        if (i % 29 == 0) {  // an issue that this year's archive does not have
            JET_TRY(w->add(t::e01::kTable, {{t::e01::kCodice, v.code},
                                            {t::e01::kMaga, v.maga},
                                            {t::e01::kNumPer, "099"},
                                            {t::e01::kTipoVariante, v.tipo},
                                            {t::e01::kListino, money(v.listino)}}));
            ++unmatched;
        }
    }
    count("previousYear.articles", articles);
    count("previousYear.variantRowsMatched", matched);
    count("previousYear.variantRowsEmptyListino", emptyListino);
    count("previousYear.variantRowsWithoutCounterpart", unmatched);
    JET_TRY(close(w, m_man.previousYearArchive));

    // The stock export: minimum stock per article, some for articles without a stock row this year.
    std::vector<jet::TableSpec> stockTables;
    for (auto& spec : shopArchiveSchema(OmittedFields{}))
        if (spec.name == t::s01::kTable || spec.name == t::art::kTable) stockTables.push_back(spec);
    JET_TRY(open(w, m_man.previousYearStock, t::kShopPassword, stockTables));
    std::set<std::string> current;
    for (const auto& s : m_stock) current.insert(s.code);
    long rows = 0, missing = 0;
    std::set<std::string> missingCodes;
    for (const auto& code : written) {
        if (m_rng.below(10) == 0) continue;
        JET_TRY(w->add(t::s01::kTable, {{t::s01::kCodice, code},
                                        {t::s01::kMaga, t::kDefaultWarehouse},
                                        {t::s01::kScorta, money(100 * m_rng.between(1, 8))}}));
        ++rows;
        if (!current.count(code)) missingCodes.insert(code);
    }
    for (long i = 0; i < plant(400); ++i) {
        const std::string code = "OLD" + pad(i + 1, 5);
        JET_TRY(w->add(t::s01::kTable, {{t::s01::kCodice, code},
                                        {t::s01::kMaga, t::kDefaultWarehouse},
                                        {t::s01::kScorta, money(200)}}));
        ++rows;
        missingCodes.insert(code);
    }
    missing = static_cast<long>(missingCodes.size());
    count("previousYearStock.rows", rows);
    count("previousYearStock.codesWithoutStockRow", missing);
    return close(w, m_man.previousYearStock);
}

jet::Status Generator::writeCatalogue() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.catalogue, t::kCataloguePassword, catalogueSchema()));
    long number = kFirstCatalogueNumber, progEmpty = 0;
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        if (a.kind != Kind::Book || a.reserved || a.casa.size() != 13 || i % 3 != 0) continue;
        const bool noProg = i % 7 == 0;
        m_catalogue[a.casa] = number;
        const auto& pub = std::find_if(m_producers.begin(), m_producers.end(),
                                       [&](const Producer& p) { return p.code == a.pro; });
        JET_TRY(w->add(t::cat::kTable, {{t::cat::kTitolo, a.descr},
                                        {t::cat::kPrezzo, money(a.cents)},
                                        {t::cat::kCodiceCasa, a.casa},
                                        {t::cat::kCodiceFornitore, Value(static_cast<int64_t>(number++))},
                                        {t::cat::kEditore, pub->name.substr(0, 25)},
                                        {t::cat::kAutore, a.autore},
                                        {t::cat::kBc, a.casa},
                                        {t::cat::kProg, noProg ? (i % 2 ? Value{0} : Value{}) : Value{2007}}}));
        progEmpty += noProg;
    }
    count("catalogue.rows", static_cast<long>(m_catalogue.size()));
    count("catalogue.rowsWithoutMark", progEmpty);
    return close(w, m_man.catalogue);
}

// A publisher's title list: titles already in the catalogue, titles of our articles not yet there, new titles,
// rows without a code and codes that are not EANs.
jet::Status Generator::writePublisherList() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.publisherList, t::kShopPassword, publisherListSchema()));
    if (m_n == 0) return close(w, m_man.publisherList);
    const Producer& publisher = m_producers[0];
    long rows = 0, withoutCode = 0, inCatalogue = 0, fresh = 0, ordersCreated = 0, ordersUpdated = 0;
    std::set<std::string> catalogueHits;
    // Titles are stored in the publisher's form, every character's code raised by the digit the catalogue update
    // lowers it by, so the catalogue receives them readable (they are all ASCII).
    auto stored = [](std::string title) {
        for (char& c : title) c = static_cast<char>(c + ops::kCifraChiaveTitolo);
        return title;
    };
    auto add = [&](const Value& code, const std::string& title, const std::string& author, double price) {
        ++rows;
        return w->add(t::archivio::kTable, {{t::archivio::kCodInt, code},
                                            {t::archivio::kTitOpe, stored(title)},
                                            {t::archivio::kAut001, author},
                                            {t::archivio::kPreVen, price},
                                            {t::archivio::kDesEdi, publisher.name}});
    };
    for (const auto& a : m_articles) {
        if (a.kind != Kind::Book || a.reserved || a.pro != publisher.code || a.casa.size() != 13) continue;
        JET_TRY(add(a.casa, a.descr, a.autore, static_cast<double>(a.cents) / 100.0));
        if (m_catalogue.count(a.casa)) ++inCatalogue;
        else ++fresh;
        if (!a.fo.empty()) (m_orderKeys.count(a.code + "|" + a.fo) ? ordersUpdated : ordersCreated)++;
    }
    const long newTitles = std::max(3L, m_n / 500);
    for (long i = 0; i < newTitles; ++i) {
        const auto& subject = names::kSubjects[static_cast<size_t>(i) % names::kSubjects.size()];
        const std::string code = i % 5 == 4 ? "888" + pad(900000000 + i, 9)  // 12 characters: not an EAN
                                            : ean13("97888" + pad(10, 2) + pad(90000 + i, 5));
        JET_TRY(add(code, std::string(subject.title) + " " + std::string(names::kSeries[static_cast<size_t>(i) % 20]) +
                              " - TESTO DI NUOVA ADOZIONE PER IL TRIENNIO CON ESERCIZIARIO E FASCICOLO DI VERIFICHE",
                    "AUTORI VARI A CURA DI " + std::string(names::kSurnames[static_cast<size_t>(i) % 40]), 21.5 + i));
        ++fresh;
    }
    JET_TRY(add(Value{}, "CATALOGO GENERALE", "", 0));
    JET_TRY(add(Value{""}, "SEGNALIBRO OMAGGIO", "", 0));
    withoutCode = 2;
    count("publisherList.rows", rows);
    count("publisherList.rowsWithoutCode", withoutCode);
    count("publisherList.titlesInCatalogue", inCatalogue);
    count("publisherList.newCatalogueRows", fresh);
    count("publisherList.orderRowsCreated", ordersCreated);
    count("publisherList.orderRowsUpdated", ordersUpdated);
    return close(w, m_man.publisherList);
}

jet::Status Generator::writeMultiCodes() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.multiCodes, t::kShopPassword, multiCodeSchema()));
    long rows = 0, created = 0, updated = 0, unknown = 0, empty = 0;
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        if (a.kind != Kind::Book || a.reserved || a.casa.size() != 13 || i % 4 != 2) continue;
        JET_TRY(w->add(t::multi::kTable, {{t::multi::kId, "M" + pad(static_cast<long>(i), 7)}, {t::multi::kBarcode, a.casa}}));
        ++rows;
        if (!a.fo.empty()) (m_orderKeys.count(a.code + "|" + a.fo) ? updated : created)++;
    }
    for (long i = 0; m_n > 0 && i < 3; ++i, ++rows, ++unknown)
        JET_TRY(w->add(t::multi::kTable, {{t::multi::kId, "X" + pad(i, 7)},
                                          {t::multi::kBarcode, ean13("97899" + pad(i, 7))}}));
    if (m_n > 0) {
        JET_TRY(w->add(t::multi::kTable, {{t::multi::kId, "Z0000001"}}));
        ++rows;
        ++empty;
    }
    count("multi.rows", rows);
    count("multi.rowsWithoutBarcode", empty);
    count("multi.unknownBarcodes", unknown);
    count("multi.orderRowsCreated", created);
    count("multi.orderRowsUpdated", updated);
    return close(w, m_man.multiCodes);
}

// A school's adoption lists: one row per book, class and section, names to be matched and codes left empty.
jet::Status Generator::writeAdoptionFile() {
    namespace ad = t::adozioni;
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.adoptions, t::kShopPassword, adoptionFileSchema()));
    if (m_n == 0) return close(w, m_man.adoptions);
    const long schools = 2 + m_n / 5000;
    long rows = 0, groups = 0;
    std::set<std::string> publishers, subjects;
    for (long s = 0; s < schools; ++s) {
        const auto& kind = names::kSchoolKinds[static_cast<size_t>(s + 1) % names::kSchoolKinds.size()];
        const auto& town = names::kTowns[static_cast<size_t>(s + 5) % names::kTowns.size()];
        const std::string code = std::string(town.school) + std::string(kind.code) + pad(20000 + s * 10, 5) + "Z";
        const std::string name = std::string(kind.prefix) + " " +
                                 std::string(names::kNamesakes[static_cast<size_t>(s + 7) % names::kNamesakes.size()]) +
                                 " - " + std::string(town.name);
        for (int classe = 1; classe <= 5; ++classe) {
            for (int b = 0; b < 4; ++b) {
                const long bookNo = s * 100 + classe * 10 + b;
                const auto& subject = names::kSubjects[static_cast<size_t>(bookNo) % names::kSubjects.size()];
                const size_t pubIndex = static_cast<size_t>(bookNo) % names::kPublishers.size();
                // The last publisher appears under a name the archive does not know.
                const std::string publisher = b == 3 && classe == 5 ? "EDIZIONI DEL BORGO"
                                                                    : std::string(names::kPublishers[pubIndex].name);
                const std::string ean = ean13("97888" + pad(static_cast<long>(pubIndex) + 10, 2) + pad(70000 + bookNo, 5));
                const int sections = 1 + static_cast<int>(bookNo % 3);
                ++groups;
                publishers.insert(publisher);
                subjects.insert(std::string(subject.name));
                for (int sec = 0; sec < sections; ++sec) {
                    JET_TRY(w->add(ad::kTable, {{ad::kCodiceScuola, code},
                                                {ad::kNomeScuola, name},
                                                {ad::kTipoScuola, std::string(kind.course)},
                                                {ad::kCorso, "ORDINARIO"},
                                                {ad::kClasse, std::to_string(classe)},
                                                {ad::kLaSez, std::string(1, static_cast<char>('A' + sec))},
                                                {ad::kMateria, std::string(subject.name)},
                                                {ad::kCodiceMateria, ""},
                                                {ad::kEditore, publisher},
                                                {ad::kCodiceEditore, ""},
                                                {ad::kCodiceLibro, ""},
                                                {ad::kEan, ean},
                                                {ad::kIlTitolo, std::string(subject.title) + " " +
                                                                    std::string(names::kSeries[static_cast<size_t>(bookNo) % 20]) +
                                                                    " " + std::to_string(classe)},
                                                {ad::kLAutore, std::string(names::kSurnames[static_cast<size_t>(bookNo) % 40])},
                                                {ad::kVol, std::to_string(1 + b % 2)},
                                                {ad::kIlPrezzo, std::to_string(15 + b) + ",50"},
                                                {ad::kNa, classe == 1 ? "SI" : "NO"},
                                                {ad::kAcq, b == 2 ? "NO" : "SI"},
                                                {ad::kCons, b == 1 ? "SI" : "NO"},
                                                {ad::kCodice, pad(bookNo, 6)}}));
                    ++rows;
                }
            }
        }
    }
    count("adoptionFile.rows", rows);
    count("adoptionFile.groups", groups);
    count("adoptionFile.rowsMergedAway", rows - groups);
    count("adoptionFile.schools", schools);
    count("adoptionFile.unknownPublishers", 1);
    count("adoptionFile.publishers", static_cast<long>(publishers.size()));
    count("adoptionFile.subjects", static_cast<long>(subjects.size()));
    return close(w, m_man.adoptions);
}

jet::Status Generator::writeExportLayout() {
    JET_TRY(writeSystemDatabase(m_man.exportSystemDatabase, "C:\\VORLIXEXPARC", false));
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.exportArchive, t::kShopPassword, shopArchiveSchema(OmittedFields{})));
    JET_TRY(writeCompany(*w, kYear));
    const size_t articles = std::min<size_t>(m_articles.size(), static_cast<size_t>(m_n / 10));
    for (size_t i = 0; i < articles; ++i) {
        const Article& a = m_articles[i];
        if (a.code.empty()) continue;
        JET_TRY(w->add(t::art::kTable, {{t::art::kCodice, a.code},
                                        {t::art::kDescriz, a.descr},
                                        {t::art::kBc, a.bc},
                                        {t::art::kCodiceCasa, a.casa},
                                        {t::art::kCodicePro, a.pro},
                                        {t::art::kCodiceFo, a.fo},
                                        {t::art::kPrezzo, money(a.cents)},
                                        {t::art::kTart, a.tart},
                                        {t::art::kUltedes, a.ultedes}}));
    }
    return close(w, m_man.exportArchive);
}

jet::Result<SampleManifest> Generator::run() {
    m_man.root = m_out;
    m_man.installation = m_out / "DIZUVEVAZ";
    m_man.systemDatabase = m_man.installation / "Sys" / t::kSystemDatabaseFile;
    m_man.shopArchive = m_man.installation / "DATI" / (std::string(kCompany) + "_" + std::to_string(kYear)) /
                        t::kShopArchiveFile;
    const fs::path previous = m_man.installation / "DATI" / (std::string(kCompany) + "_" + std::to_string(kYear - 1));
    m_man.previousYearArchive = previous / t::kShopArchiveFile;
    m_man.previousYearStock = previous / t::kPreviousYearStockFile;
    m_man.catalogue = m_man.installation / t::kCatalogueFile;
    m_man.adoptions = m_man.installation / t::kAdoptionFile;
    m_man.publisherList = m_man.installation / t::kPublisherFile;
    m_man.multiCodes = m_man.installation / t::kMultiFile;
    m_man.exportArchive = m_out / "VORLIXEXPARC" / std::to_string(kYear) / "ARK.MDB";
    m_man.exportSystemDatabase = m_out / "VORLIXEXPARC" / "Sys" / t::kExpSystemDatabaseFile;
    m_man.dataFolderText = m_opt.dataFolderText.empty() ? std::string("C:\\DIZUVEVAZ") : m_opt.dataFolderText;
    m_man.seed = m_opt.seed;
    m_man.articles = m_n;
    for (const auto& field : archive::requiredFields())
        if (m_omitted.omits(field.table, field.field)) {
            const std::string key = upperCase(field.table) + "." + upperCase(field.field);
            if (std::find(m_man.omittedFields.begin(), m_man.omittedFields.end(), key) == m_man.omittedFields.end())
                m_man.omittedFields.push_back(key);
        }

    makeReference();
    makeArticles();
    plantArticles();
    JET_TRY(writeSystemDatabase(m_man.systemDatabase, m_man.dataFolderText, true));
    JET_TRY(writeShopArchive());
    JET_TRY(writePreviousYear());
    JET_TRY(writeCatalogue());
    JET_TRY(writePublisherList());
    JET_TRY(writeMultiCodes());
    JET_TRY(writeAdoptionFile());
    JET_TRY(writeExportLayout());
    return m_man;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string SampleManifest::example(const std::string& name) const {
    auto it = examples.find(name);
    return it == examples.end() ? std::string() : it->second;
}

long SampleManifest::situation(const std::string& name) const {
    auto it = situations.find(name);
    return it == situations.end() ? 0 : it->second;
}

std::string SampleManifest::toJson() const {
    std::ostringstream out;
    auto path = [&](const fs::path& p) { return jsonString(p.generic_string()); };
    out << "{\n  \"seed\": " << seed << ",\n  \"articles\": " << articles << ",\n";
    out << "  \"dataFolderText\": " << jsonString(dataFolderText) << ",\n";
    out << "  \"files\": {\n";
    const std::pair<const char*, const fs::path*> files[] = {
        {"root", &root},
        {"installation", &installation},
        {"systemDatabase", &systemDatabase},
        {"shopArchive", &shopArchive},
        {"previousYearArchive", &previousYearArchive},
        {"previousYearStock", &previousYearStock},
        {"catalogue", &catalogue},
        {"adoptions", &adoptions},
        {"publisherList", &publisherList},
        {"multiCodes", &multiCodes},
        {"exportArchive", &exportArchive},
        {"exportSystemDatabase", &exportSystemDatabase}};
    for (size_t i = 0; i < std::size(files); ++i)
        out << "    " << jsonString(files[i].first) << ": " << path(*files[i].second)
            << (i + 1 < std::size(files) ? ",\n" : "\n");
    out << "  },\n  \"omittedFields\": [";
    for (size_t i = 0; i < omittedFields.size(); ++i) out << (i ? ", " : "") << jsonString(omittedFields[i]);
    out << "],\n  \"situations\": {\n";
    size_t i = 0;
    for (const auto& [name, value] : situations)
        out << "    " << jsonString(name) << ": " << value << (++i < situations.size() ? ",\n" : "\n");
    out << "  },\n  \"examples\": {\n";
    i = 0;
    for (const auto& [name, value] : examples)
        out << "    " << jsonString(name) << ": " << jsonString(value) << (++i < examples.size() ? ",\n" : "\n");
    out << "  },\n  \"rowCounts\": {\n";
    i = 0;
    for (const auto& [name, value] : rowCounts)
        out << "    " << jsonString(name) << ": " << value << (++i < rowCounts.size() ? ",\n" : "\n");
    out << "  }\n}\n";
    return out.str();
}

jet::Result<SampleManifest> makeInstallation(const std::filesystem::path& outDir, const SampleOptions& options) {
    auto omitted = OmittedFields::parse(options.omitFields);
    if (!omitted) return omitted.status();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) return jet::Status::ioError("cannot create " + outDir.string() + ": " + ec.message());
    Generator generator(fs::absolute(outDir), options, std::move(omitted.value()));
    return generator.run();
}

}  // namespace sample

// The sample generator's shared parts: its constants, the model of the installation it builds (articles, makers,
// parties, stock and variant rows, schools) and the Generator that plants the situations and writes the files.
// Internal to tools/: the model and planted situations (SampleModel.cpp), the shop archive (SampleShopArchive.cpp),
// the side files (SampleSideFiles.cpp) and the run that ties them together (SampleInstallation.cpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/Tables.h"
#include "tools/SampleInstallation.h"
#include "tools/SampleRandom.h"
#include "tools/SampleSchema.h"
#include "tools/SampleWriter.h"

namespace sample::detail {

namespace t = archive::tables;
namespace fs = std::filesystem;
using jet::Value;

// The shop year: run() puts the current archive in the folder kCompany + "_" + kYear, "01_2015",
// and the previous year's archive in the folder built from kYear - 1, "01_2014".
inline constexpr int kYear = 2015;
inline constexpr char kCompany[] = "01";
inline constexpr char kInvoiceType[] = "VF";
inline constexpr char kRetailType[] = "VC";
inline constexpr char kPurchaseType[] = "AF";
inline constexpr char kCustomerOrderType[] = "OC";
inline constexpr char kReservation[] = "VP";
inline constexpr char kSaleLine[] = "VE";
inline constexpr char kPurchaseLine[] = "CA";
inline constexpr char kSecondWarehouse[] = "NE";
inline constexpr long kFirstCatalogueNumber = 30001;

// Pads the decimal digits with leading zeros up to width. A longer number comes back whole, so
// pad(7, 5) is "00007" and pad(123456, 5) stays "123456".
inline std::string pad(long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

// A 13-digit EAN from its first twelve digits.
inline std::string ean13(const std::string& twelve) {
    // Needs at least twelve digit characters. Digits at even positions weigh 1 and odd ones weigh
    // 3, and the check digit brings the sum up to a multiple of ten. The outer % 10 turns a sum
    // that already ends in 0 into check digit 0 rather than 10.
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Multiplying cents by 100 holds the amount in ten-thousandths, so 1290 cents (12.90) is stored as
// 129000.
inline Value money(long cents) { return jet::Currency{static_cast<int64_t>(cents) * 100}; }

inline Value day(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Counts days from 30 December 1899, the Access date epoch, so day(1900, 1, 1) gives 2.0.
    const auto days = sys_days{year{y} / month{m} / d} - sys_days{year{1899} / December / 30};
    return jet::DateTime{static_cast<double>(days.count())};
}

inline Value textOrNull(const std::string& s, bool null) { return null ? Value{} : Value{s}; }

// Returns false for the empty string, so an empty code never counts as numeric.
inline bool isDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Kind { Book, Stationery, Periodical };

struct Article {
    std::string code;
    // Set together with an empty code so that the code is written as null rather than as empty
    // text. plantArticles sets it on half of its code-less copies.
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

// run() first builds the whole model in memory and only then writes the files from it. The write
// methods therefore read the vectors that makeReference, makeArticles and plantArticles filled.
class Generator {
public:
    Generator(fs::path out, const SampleOptions& options, OmittedFields omitted)
        : m_out(std::move(out)),
          m_opt(options),
          m_omitted(std::move(omitted)),
          m_rng(options.seed),
          m_n(std::max(0L, options.articles)) {}

    jet::Result<SampleManifest> run();

private:
    // How many of a situation to plant: none below 30 articles, otherwise one per per articles but
    // at least one. For example, 2000 articles with per 150 give 13, and 50 articles with per 100
    // give 1.
    long plant(long per) const { return m_n >= 30 ? std::max(1L, m_n / per) : 0; }
    // count adds to any earlier count under the same name. example uses map emplace, so it keeps
    // only the first code given for a name.
    void count(const std::string& name, long value) { m_man.situations[name] += value; }
    void example(const std::string& name, const std::string& code) { m_man.examples.emplace(name, code); }
    // Gives the path relative to the output folder with forward slashes; it forms the file part of
    // each rowCounts key.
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
    // The article count, with a negative option taken as 0.
    long m_n;
    SampleManifest m_man;

    std::vector<Producer> m_producers;
    std::vector<Party> m_suppliers, m_customers, m_accounts;
    std::vector<School> m_schools;
    std::vector<Article> m_articles;
    // A seeded permutation of article indices. takeArticle walks it from m_takeCursor, so planted
    // situations land on scattered articles.
    std::vector<size_t> m_takeOrder;
    size_t m_takeCursor = 0;
    std::vector<StockRow> m_stock;
    std::vector<VariantRow> m_variants;
    std::map<std::string, long> m_catalogue;  // EAN -> catalogue number
    std::set<std::string> m_orderKeys;        // "code|supplier" of every VLX_ORD row
};

}  // namespace sample::detail

// The files beside the shop archive: the system database, last year's archive and stock export, the catalogue, a
// publisher's list, the multi-code and adoption files, and an archive of the export layout.

#include "ops/catalogue/AggiornaCatalogo.h"
#include "tools/SampleGenerator.h"
#include "tools/SampleNames.h"

namespace sample::detail {

jet::Status Generator::writeSystemDatabase(const fs::path& path, const std::string& folderText, bool full) {
    std::unique_ptr<SampleWriter> w;
    // With full set, the schema leaves out the fields in m_omitted; otherwise nothing is left out.
    // The export layout calls this with full false, so its copy has every field and records no
    // counts.
    JET_TRY(open(w, path, t::kSystemPassword, systemDatabaseSchema(full ? m_omitted : OmittedFields{})));
    JET_TRY(w->add(t::sysDatiInst::kTable, {{t::sysDatiInst::kCartellaDati, folderText},
                                            {t::sysDatiInst::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"},
                                            {t::sysDatiInst::kVersione, "7.40.2"}}));
    // The main company gets a row for both last year and this year. Company "02" below exists only
    // for this year.
    for (int year : {kYear - 1, kYear})
        JET_TRY(w->add(t::sysAzi::kTable, {{t::sysAzi::kCodice, kCompany},
                                           {t::sysAzi::kAnno, year},
                                           {t::sysAzi::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"}}));
    JET_TRY(w->add(
        t::sysAzi::kTable,
        {{t::sysAzi::kCodice, "02"}, {t::sysAzi::kAnno, kYear}, {t::sysAzi::kRagsoc, "IL SEGNALIBRO SCUOLA SRL"}}));
    // Each entry is a pair of user code and user name. The position in this array also sets how
    // many windows the user has and their top offset.
    static constexpr const char* kUsers[][2] = {
        {"01", "CASSA 1"}, {"02", "CASSA 2"}, {"03", "UFFICIO"}, {"MAG", "MAGAZZINO"}};
    // Counts every window row written, including the off-screen one, so that it matches what is
    // recorded under windows.savedPositions.
    long positions = 0;
    for (size_t u = 0; u < std::size(kUsers); ++u) {
        JET_TRY(w->add(t::sysUte::kTable, {{t::sysUte::kCodice, kUsers[u][0]}, {t::sysUte::kNome, kUsers[u][1]}}));
        // User at index u gets 3 + u windows, so 3, 4, 5 and 6 windows: 18 rows in all. This reads
        // names::kWindows up to index 5. For example, user "03" (u = 2) at window f = 1 is placed
        // at left 120, top 180.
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
    // After the loops and this row, positions is 19.
    ++positions;
    JET_TRY(w->add(t::info::kTable, {{t::info::kVersione, "7.40.2"}}));
    // Counts are recorded only for the full database, so the export layout's second copy does not
    // add to them.
    if (full) {
        count("windows.savedPositions", positions);
        count("windows.users", static_cast<long>(std::size(kUsers)));
        count("windows.savedPositionsUser03", 4);
    }
    return close(w, path);
}

// Last year's archive (prices and last dates of the variant rows) and its stock export (minimum stock).
jet::Status Generator::writePreviousYear() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.previousYearArchive, t::kShopPassword, shopArchiveSchema(OmittedFields{})));
    JET_TRY(writeCompany(*w, kYear - 1));
    // Holds each non-empty code once, so a repeated article code yields a single row. In its
    // sorted order, this set also drives the stock export below.
    std::set<std::string> written;
    long matched = 0, emptyListino = 0, unmatched = 0, articles = 0;
    for (const auto& a : m_articles) {
        if (a.code.empty() || !written.insert(a.code).second) continue;
        // Last year's price is this year's cents less a twentieth, with integer division. For
        // example, 1990 becomes 1990 - 1990/20 = 1990 - 99 = 1891.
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
        // This row goes straight into the table, bypassing the written set, so it never gets a
        // stock row. It is still counted among the articles.
        JET_TRY(w->add(t::art::kTable, {{t::art::kCodice, "   "}, {t::art::kDescriz, "RIGA SENZA CODICE"}}));
        ++articles;
    }
    for (size_t i = 0; i < m_variants.size(); ++i) {
        const VariantRow& v = m_variants[i];
        // Indices 3, 20, 37 and so on get a null list price, and emptyListino counts them.
        const bool noListino = i % 17 == 3;
        // List and last prices are lowered by 30 and 25 before money(). Every thirteenth row from
        // index 2 has no last price. The day cycles through 1 to 28, so March and November dates
        // are always valid.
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
        // Indices 0, 29, 58 and so on get an extra row with period "099". It is counted as having
        // no counterpart, not as matched.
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
    // The archive must be closed before w is reopened on the stock file, because the same pointer
    // is reused.
    JET_TRY(close(w, m_man.previousYearArchive));

    // The stock export: minimum stock per article, some for articles without a stock row this year.
    std::vector<jet::TableSpec> stockTables;
    // The stock export carries only the s01 and art tables of the shop schema.
    for (auto& spec : shopArchiveSchema(OmittedFields{}))
        if (spec.name == t::s01::kTable || spec.name == t::art::kTable) stockTables.push_back(spec);
    JET_TRY(open(w, m_man.previousYearStock, t::kShopPassword, stockTables));
    // Codes that have a stock row this year. Any code missing from this set is counted as lacking
    // one.
    std::set<std::string> current;
    for (const auto& s : m_stock) current.insert(s.code);
    long rows = 0, missing = 0;
    std::set<std::string> missingCodes;
    for (const auto& code : written) {
        // About one code in ten is skipped at random, so a stock row's presence depends on m_rng's
        // state at this point.
        if (m_rng.below(10) == 0) continue;
        JET_TRY(w->add(t::s01::kTable, {{t::s01::kCodice, code},
                                        {t::s01::kMaga, t::kDefaultWarehouse},
                                        {t::s01::kScorta, money(100 * m_rng.between(1, 8))}}));
        ++rows;
        if (!current.count(code)) missingCodes.insert(code);
    }
    // The OLD codes belong to no article, so every one of them lands in missingCodes.
    for (long i = 0; i < plant(400); ++i) {
        const std::string code = "OLD" + pad(i + 1, 5);
        JET_TRY(
            w->add(t::s01::kTable,
                   {{t::s01::kCodice, code}, {t::s01::kMaga, t::kDefaultWarehouse}, {t::s01::kScorta, money(200)}}));
        ++rows;
        missingCodes.insert(code);
    }
    // Set size, so a code is counted once even if it came from both loops.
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
        // Only books that are not reserved, have a 13-character casa code and sit at an index
        // divisible by 3 go into the catalogue.
        if (a.kind != Kind::Book || a.reserved || a.casa.size() != 13 || i % 3 != 0) continue;
        // Combined with i % 3 == 0, this picks indices 0, 21, 42 and so on. Odd ones such as 21
        // get a mark of 0, even ones such as 42 a null mark, and all other rows get 2007.
        const bool noProg = i % 7 == 0;
        // Maps the casa code to the supplier number given to that row. The numbers run upward from
        // kFirstCatalogueNumber. A repeated casa code overwrites the entry, so catalogue.rows
        // counts distinct codes. writePublisherList and the rest read this map.
        m_catalogue[a.casa] = number;
        // The result is dereferenced without a check, so every catalogue book's pro must match
        // some producer's code.
        const auto& pub =
            std::find_if(m_producers.begin(), m_producers.end(), [&](const Producer& p) { return p.code == a.pro; });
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
    // Taken from the map's size, not from a row counter.
    count("catalogue.rows", static_cast<long>(m_catalogue.size()));
    count("catalogue.rowsWithoutMark", progEmpty);
    return close(w, m_man.catalogue);
}

// A publisher's title list: titles already in the catalogue, titles of our articles not yet there, new titles,
// rows without a code and codes that are not EANs.
jet::Status Generator::writePublisherList() {
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.publisherList, t::kShopPassword, publisherListSchema()));
    // With no articles the file is closed empty. This also keeps the loop from reaching
    // m_producers[0].
    if (m_n == 0) return close(w, m_man.publisherList);
    const Producer& publisher = m_producers[0];
    long rows = 0, withoutCode = 0, inCatalogue = 0, fresh = 0, ordersCreated = 0, ordersUpdated = 0;
    std::set<std::string> catalogueHits;
    // Titles are stored in the publisher's form, every character's code raised by the digit the catalogue update
    // lowers it by, so the catalogue receives them readable (they are all ASCII).
    auto stored = [](std::string title) {
        // The lambda takes its own copy, so the caller's title and the counted rows are unchanged.
        for (char& c : title) c = static_cast<char>(c + ops::kCifraChiaveTitolo);
        return title;
    };
    // Counts the row before writing it, so rows also includes a row whose write fails.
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
        // Depends on m_catalogue, so writeCatalogue must have run first, or every title counts as
        // fresh.
        if (m_catalogue.count(a.casa))
            ++inCatalogue;
        else
            ++fresh;
        // An article with a fo code counts as updating an order when code|fo is already in
        // m_orderKeys, and as creating one otherwise. Articles without fo count as neither.
        if (!a.fo.empty()) (m_orderKeys.count(a.code + "|" + a.fo) ? ordersUpdated : ordersCreated)++;
    }
    // At least three new titles. For example, m_n = 2000 gives 4, and m_n = 1000 gives 3.
    const long newTitles = std::max(3L, m_n / 500);
    for (long i = 0; i < newTitles; ++i) {
        const auto& subject = names::kSubjects[static_cast<size_t>(i) % names::kSubjects.size()];
        // Indices 4, 9 and so on get the 12-character non-EAN code. The rest go through ean13 with
        // a prefix of 97888, 10 and 90000 + i. Prices run 21.5, 22.5 and so on.
        const std::string code = i % 5 == 4 ? "888" + pad(900000000 + i, 9)  // 12 characters: not an EAN
                                            : ean13("97888" + pad(10, 2) + pad(90000 + i, 5));
        JET_TRY(add(code,
                    std::string(subject.title) + " " + std::string(names::kSeries[static_cast<size_t>(i) % 20]) +
                        " - TESTO DI NUOVA ADOZIONE PER IL TRIENNIO CON ESERCIZIARIO E FASCICOLO DI VERIFICHE",
                    "AUTORI VARI A CURA DI " + std::string(names::kSurnames[static_cast<size_t>(i) % 40]), 21.5 + i));
        ++fresh;
    }
    // One row with a null code and one with an empty code. These two rows are what withoutCode's
    // fixed 2 counts.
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
        // Picks books at indices 2, 6, 10 and so on that are not reserved and have a 13-character
        // casa code. The row id is "M" followed by the index padded to seven.
        if (a.kind != Kind::Book || a.reserved || a.casa.size() != 13 || i % 4 != 2) continue;
        JET_TRY(w->add(t::multi::kTable,
                       {{t::multi::kId, "M" + pad(static_cast<long>(i), 7)}, {t::multi::kBarcode, a.casa}}));
        ++rows;
        // Same order-key test as in writePublisherList.
        if (!a.fo.empty()) (m_orderKeys.count(a.code + "|" + a.fo) ? updated : created)++;
    }
    // Only when there are articles: three barcodes built on 97899, which no article's casa code is
    // expected to use. rows and unknown go up in the loop's increment clause.
    for (long i = 0; m_n > 0 && i < 3; ++i, ++rows, ++unknown)
        JET_TRY(w->add(t::multi::kTable,
                       {{t::multi::kId, "X" + pad(i, 7)}, {t::multi::kBarcode, ean13("97899" + pad(i, 7))}}));
    if (m_n > 0) {
        // A row with only an id, so it has no barcode.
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
    // With no articles the file is closed empty.
    if (m_n == 0) return close(w, m_man.adoptions);
    // Two schools plus one more per 5000 articles. For example, m_n = 12000 gives 4.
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
        // Five classes of four books each make 20 groups per school.
        for (int classe = 1; classe <= 5; ++classe) {
            for (int b = 0; b < 4; ++b) {
                // Unique per school, class and book because classe is at most 5 and b at most 3.
                // For example, s = 1, classe = 3, b = 2 gives 132.
                const long bookNo = s * 100 + classe * 10 + b;
                const auto& subject = names::kSubjects[static_cast<size_t>(bookNo) % names::kSubjects.size()];
                const size_t pubIndex = static_cast<size_t>(bookNo) % names::kPublishers.size();
                // The last publisher appears under a name the archive does not know.
                const std::string publisher =
                    b == 3 && classe == 5 ? "EDIZIONI DEL BORGO" : std::string(names::kPublishers[pubIndex].name);
                // The publisher index plus 10 fills two digits, so names::kPublishers must hold at
                // most 90 entries for the prefix to keep its length.
                const std::string ean =
                    ean13("97888" + pad(static_cast<long>(pubIndex) + 10, 2) + pad(70000 + bookNo, 5));
                // One to three sections. Book 132 has 132 % 3 = 0, so it gets one section, A.
                const int sections = 1 + static_cast<int>(bookNo % 3);
                ++groups;
                publishers.insert(publisher);
                subjects.insert(std::string(subject.name));
                for (int sec = 0; sec < sections; ++sec) {
                    // The price is a comma-decimal string from "15,50" to "18,50". The SI/NO flags
                    // follow class 1 for kNa, b other than 2 for kAcq, and b equal to 1 for kCons.
                    JET_TRY(w->add(ad::kTable,
                                   {{ad::kCodiceScuola, code},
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
    // Every section after the first in a group is counted as merged away. A group with three
    // sections adds 2.
    count("adoptionFile.rowsMergedAway", rows - groups);
    count("adoptionFile.schools", schools);
    // Fixed at 1, for the single replacement name set at classe 5, b 3.
    count("adoptionFile.unknownPublishers", 1);
    count("adoptionFile.publishers", static_cast<long>(publishers.size()));
    count("adoptionFile.subjects", static_cast<long>(subjects.size()));
    return close(w, m_man.adoptions);
}

jet::Status Generator::writeExportLayout() {
    // full is false, so this copy leaves out no fields and records no counts.
    JET_TRY(writeSystemDatabase(m_man.exportSystemDatabase, "C:\\VORLIXEXPARC", false));
    std::unique_ptr<SampleWriter> w;
    JET_TRY(open(w, m_man.exportArchive, t::kShopPassword, shopArchiveSchema(OmittedFields{})));
    JET_TRY(writeCompany(*w, kYear));
    // Only the first m_n / 10 articles, capped at the vector's size. Unlike last year's archive,
    // there is no dedup and prices are unchanged.
    const size_t articles = std::min<size_t>(m_articles.size(), static_cast<size_t>(m_n / 10));
    for (size_t i = 0; i < articles; ++i) {
        const Article& a = m_articles[i];
        // Skipped empty codes still use up a slot, so fewer than m_n / 10 rows may be written.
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

}  // namespace sample::detail

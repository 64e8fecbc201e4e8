// The installation's model: reference data (makers, parties, schools), the articles, and the articles taken by
// the planted situations.

#include "tools/SampleGenerator.h"
#include "tools/SampleNames.h"

namespace sample::detail {

// ---- Reference data ----

void Generator::makeReference() {
    // An empty installation gets no suppliers, makers, customers, accounts or schools.
    // makeArticles then makes no articles either, so nothing reads the empty vectors.
    if (m_n == 0) return;
    for (const auto& d : names::kDistributors)
        m_suppliers.push_back({std::string(d.code), std::string(d.name),
                               std::string(m_rng.pick(names::kStreets)) + " " + std::to_string(m_rng.between(1, 120)),
                               std::string(d.cap), std::string(d.town), "", pad(m_rng.between(1, 99999999), 11)});
    for (size_t i = 0; i < names::kPublishers.size(); ++i) {
        const auto& p = names::kPublishers[i];
        // Publisher i buys first from m_suppliers[i % 5] and second from m_suppliers[(i + 5) %
        // 10]. Publisher 3, for example, gets F0004 and F0009. This needs at least ten
        // distributors.
        Producer pr{std::string(p.code), std::string(p.name),     std::string(p.cap),
                    std::string(p.town), m_suppliers[i % 5].code, m_suppliers[(i + 5) % 10].code};
        // Publishers 3, 10, 17 and 24 keep only their second supplier. makeArticles falls back to
        // it for their books.
        if (i % 7 == 3) pr.fornitore.clear();  // only the second supplier is known
        m_producers.push_back(pr);
    }
    for (size_t i = 0; i < names::kStationeryMakers.size(); ++i) {
        const auto& p = names::kStationeryMakers[i];
        // Stationery makers sit after the publishers in m_producers, an offset makeArticles relies
        // on. They buy from m_suppliers[5 + i % 4], that is F0006 to F0009.
        Producer pr{std::string(p.code), std::string(p.name),         std::string(p.cap),
                    std::string(p.town), m_suppliers[5 + i % 4].code, ""};
        if (i + 1 == names::kStationeryMakers.size()) pr.fornitore.clear();  // a maker bought from no distributor
        m_producers.push_back(pr);
    }
    // One customer per ten articles, held between 20 and 5000: 2000 articles give 200 and 100
    // articles give 20. The generic customer comes first and the rest are numbered C00001 upward.
    const long customers = std::clamp(m_n / 10, 20L, 5000L);
    m_customers.push_back({t::t01::kClienteGenerico, "CLIENTE GENERICO", "", "", "", "", ""});
    for (long i = 1; i <= customers; ++i) {
        const auto& town = m_rng.pick(names::kTowns);
        const bool company = i % 9 == 0;
        std::string name =
            company ? "SCUOLA " + std::string(m_rng.pick(names::kNamesakes))
                    : std::string(m_rng.pick(names::kSurnames)) + " " + std::string(m_rng.pick(names::kFirstNames));
        m_customers.push_back({"C" + pad(i, 5), name,
                               std::string(m_rng.pick(names::kStreets)) + " " + std::to_string(m_rng.between(1, 200)),
                               std::string(town.cap), std::string(town.name), std::string(town.prov), ""});
    }
    for (size_t i = 0; i < names::kAccounts.size(); ++i)
        m_accounts.push_back({"0" + std::to_string(1 + i / 4) + "." + pad(static_cast<long>(i % 4 + 1) * 10, 3),
                              std::string(names::kAccounts[i])});
    // One school per 200 articles, held between 4 and 200; 2000 articles give 10.
    const long schools = std::clamp(m_n / 200, 4L, 200L);
    for (long i = 0; i < schools; ++i) {
        const auto& kind = names::kSchoolKinds[static_cast<size_t>(i) % names::kSchoolKinds.size()];
        const auto& town = names::kTowns[static_cast<size_t>(i / 3) % names::kTowns.size()];
        School s;
        // The kind changes with every school and the town moves on every three schools. School 7
        // is therefore BS + PC + 10070 + X, giving BSPC10070X.
        s.code = std::string(town.school) + std::string(kind.code) + pad(10000 + i * 10, 5) + "X";
        s.name = std::string(kind.prefix) + " " +
                 std::string(names::kNamesakes[static_cast<size_t>(i) % names::kNamesakes.size()]);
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
        // Of every ten articles, slots 0 to 6 are books, 7 and 8 are stationery, and 9 is a
        // periodical.
        const long slot = i % 10;
        if (slot <= 6) {
            const size_t p = static_cast<size_t>(m_rng.below(static_cast<long>(names::kPublishers.size())));
            Producer& pr = m_producers[p];
            const long number = ++pr.lastNumber;
            const auto& subject = m_rng.pick(names::kSubjects);
            a.kind = Kind::Book;
            // Numbers run per publisher, so a publisher's first book is its code plus 00001, as in
            // ZAN00001.
            a.code = pr.code + pad(number, 5);
            a.volume = std::to_string(m_rng.between(1, 3));
            a.descr = std::string(subject.title) + " " + std::string(m_rng.pick(names::kSeries)) + " " + a.volume;
            // Publisher index 0 with number 1 gives the twelve digits 978881000001. Their weighted
            // sum, 76, makes the check digit 4, so the barcode is 9788810000014.
            a.bc = ean13("97888" + pad(static_cast<long>(p) + 10, 2) + pad(number, 5));
            a.casa = a.bc;
            a.pro = pr.code;
            a.fo = pr.fornitore.empty() ? pr.fornitore2 : pr.fornitore;
            a.iva = "4";
            // The subject's 1-based position in kSubjects, so MATEMATICA gives 002. This relies on
            // pick returning a reference into kSubjects, since the position comes from a pointer
            // difference.
            a.mat = pad(static_cast<long>(&subject - names::kSubjects.data()) + 1, 3);
            a.autore = std::string(m_rng.pick(names::kSurnames)) + " " +
                       std::string(1, m_rng.pick(names::kFirstNames)[0]) + ".";
            // Whole euros plus 0, 50, 90 or 20 cents; 12 euros and 90 cents give 1290.
            a.cents = m_rng.between(8, 38) * 100 + m_rng.pick(std::array<long, 4>{0, 50, 90, 20});
            a.ultedes = "LIB";
        } else if (slot <= 8) {
            const size_t p = static_cast<size_t>(m_rng.below(static_cast<long>(names::kStationeryMakers.size())));
            Producer& pr = m_producers[names::kPublishers.size() + p];
            const long number = ++makerSeq[pr.code];
            a.kind = Kind::Stationery;
            a.code = "CA" + pad(i + 1, 6);
            // Takes the maker's first word, or the whole name when it has no space.
            a.descr = std::string(m_rng.pick(names::kStationery)) + " " + pr.name.substr(0, pr.name.find(' '));
            a.bc = ean13("80" + pad(static_cast<long>(p) + 11000, 5) + pad(number, 5));
            a.pro = pr.code;
            a.fo = pr.fornitore;
            a.iva = "22";
            a.cents = m_rng.between(1, 25) * 100 + m_rng.pick(std::array<long, 4>{0, 50, 90, 20});
            // Slot 8 stationery gets type A, which takeArticle skips, so only slot 7 stationery
            // can be planted.
            a.tart = slot == 8 ? "A" : "";
            a.ultedes = "CAN";
        } else {
            static constexpr const char* kTypes[] = {"E", "L", "V"};
            a.kind = Kind::Periodical;
            a.code = "RV" + pad(i + 1, 6);
            a.descr = std::string(m_rng.pick(names::kMagazines));
            // Article 9 gives 977000001000 before the check digit.
            a.bc = ean13("977" + pad(i + 1, 7) + "00");
            a.pro = m_producers[static_cast<size_t>(i / 10) % names::kPublishers.size()].code;
            a.fo = m_suppliers[1].code;
            a.iva = "4";
            a.cents = m_rng.between(3, 9) * 100 + 50;
            // Both the maker and the type change every ten articles: article 9 is E, 19 is L and
            // 29 is V. Every periodical has a type, so takeArticle never returns one.
            a.tart = kTypes[(i / 10) % 3];
            a.ultedes = "RIV";
        }
        m_articles.push_back(std::move(a));
    }
    m_takeOrder.resize(m_articles.size());
    // Shuffles the indices Fisher-Yates style with the seeded generator, so the same seed plants
    // on the same articles.
    for (size_t i = 0; i < m_takeOrder.size(); ++i) m_takeOrder[i] = i;
    for (size_t i = m_takeOrder.size(); i > 1; --i)
        std::swap(m_takeOrder[i - 1], m_takeOrder[static_cast<size_t>(m_rng.below(static_cast<long>(i)))]);
}

// The next article of a kind not yet used by a planted situation; nullptr when none is left.
Article* Generator::takeArticle(Kind kind, bool needsSupplier) {
    // Looks at each index at most once, starting from the cursor and wrapping around. With no
    // articles the loop never runs, so the modulo never divides by zero.
    for (size_t seen = 0; seen < m_takeOrder.size(); ++seen) {
        Article& a = m_articles[m_takeOrder[(m_takeCursor + seen) % m_takeOrder.size()]];
        // Skips reserved articles, other kinds and any article with a type, and also skips
        // articles without a supplier when needsSupplier is set.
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
    // Counts only the copies actually made, which can fall short of plant(200) when untaken books
    // run out.
    count("duplicates.articlePairsSameDescription", static_cast<long>(extra.size()));
    const size_t sameDescription = extra.size();
    for (long i = 0; i < plant(200); ++i)
        if (Article* a = takeArticle(Kind::Book)) {
            Article copy = *a;
            copy.descr += " - NUOVA EDIZIONE";
            example("duplicates.articlePairsDifferentDescription", a->code);
            // The copy loses its barcode and publisher's code, so it shares only the code with its
            // original.
            copy.bc = copy.casa = "";
            extra.push_back(copy);
        }
    count("duplicates.articlePairsDifferentDescription", static_cast<long>(extra.size() - sameDescription));
    for (long i = 0; i < plant(300); ++i)
        if (Article* a = takeArticle(Kind::Stationery)) {
            Article copy = *a;
            copy.code.clear();
            // Even-numbered copies write a null code and odd ones an empty code.
            copy.codeNull = i % 2 == 0;
            copy.bc = copy.casa = "";
            copy.descr = "ARTICOLO SENZA CODICE " + std::to_string(i + 1);
            extra.push_back(copy);
        }
    // Only this third group clears codes, so the count equals that group's size.
    count(
        "duplicates.articlesWithoutCode",
        static_cast<long>(std::count_if(extra.begin(), extra.end(), [](const Article& a) { return a.code.empty(); })));
    for (auto& a : extra) m_articles.push_back(std::move(a));
}

}  // namespace sample::detail

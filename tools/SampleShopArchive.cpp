// The current year's shop archive: company, master data, articles, stock, documents, adoptions and the tables the
// article cascade deletion empties.

#include "tools/SampleGenerator.h"
#include "tools/SampleNames.h"

namespace sample::detail {

// Writes the single company row. The year is passed in, the warehouse and previous-year code come
// from shared constants, and the other values are fixed text.
jet::Status Generator::writeCompany(SampleWriter& w, int year) {
    return w.add(t::ditt::kTable, {{t::ditt::kRagsoc, "LIBRERIA CARTOLERIA IL SEGNALIBRO SNC"},
                                   {t::ditt::kCitta, "BERGAMO"},
                                   {t::ditt::kPartitaIva, "02468013579"},
                                   {t::ditt::kMagace, t::kDefaultWarehouse},
                                   {t::ditt::kCodAnnoPrec, kCompany},
                                   {t::ditt::kAnno, year},
                                   {t::ditt::kScode, "S"}});
}

// Writes producers, suppliers, customers and accounts, each with planted anomalies, and records
// through count() how many of each were planted.
jet::Status Generator::writeMasterData(SampleWriter& w) {
    // Producers, with planted duplicates (one described, one not) and rows without a code.
    std::vector<Producer> producers = m_producers;
    long pairs = 0, noCode = 0;
    // The number wanted comes from plant(500), capped at 6. Copies take producers 1, 5, 9, ... (i
    // * 4 + 1), and odd copies lose their description, so the pairs alternate between described
    // and undescribed.
    for (long i = 0; i < std::min<long>(plant(500), 6); ++i, ++pairs) {
        Producer copy = m_producers[static_cast<size_t>(i * 4 + 1)];
        if (i % 2) copy.name.clear();
        producers.push_back(copy);
    }
    // Up to three producers without a code. Even ones get a null code and odd ones an empty
    // string, so both forms appear.
    for (long i = 0; i < std::min<long>(plant(1000), 3); ++i, ++noCode) {
        Producer p{"", "EDITORE SENZA CODICE " + std::to_string(i + 1), "", "MILANO", "", ""};
        p.codeNull = i % 2 == 0;
        producers.push_back(p);
    }
    count("duplicates.producerPairs", pairs);
    count("duplicates.producersWithoutCode", noCode);
    // The code goes through textOrNull with the row's codeNull flag. The last number is widened to
    // int64 for the long column.
    for (const auto& p : producers)
        JET_TRY(w.add(t::pro::kTable, {{t::pro::kCodice, textOrNull(p.code, p.codeNull)},
                                       {t::pro::kDescriz, p.name},
                                       {t::pro::kCap, p.cap},
                                       {t::pro::kCitta, p.town},
                                       {t::pro::kFornitore, p.fornitore},
                                       {t::pro::kFornitore2, p.fornitore2},
                                       {t::pro::kCodiceLibr, Value(static_cast<int64_t>(p.lastNumber))}}));

    // Applies the same planting to suppliers, customers and accounts. Duplicates are capped at a
    // quarter of the list and copy indices 2, 5, 8, ... modulo the list size; copies at i = 1, 4,
    // 7 lose their name. Counter names are built from key, e.g. "supplier" gives
    // duplicates.supplierPairs and duplicates.suppliersWithoutCode.
    auto writeParties = [&](const char* table, std::vector<Party> parties, const char* codeField, const char* nameField,
                            const std::string& label, const std::string& key, bool full) -> jet::Status {
        long dupes = 0, empty = 0;
        // base is the size before any copies are appended, so copies only ever duplicate original
        // rows.
        const size_t base = parties.size();
        for (long i = 0; i < std::min<long>(plant(400), static_cast<long>(base) / 4); ++i, ++dupes) {
            Party copy = parties[static_cast<size_t>(i * 3 + 2) % base];
            if (i % 3 == 1) copy.name.clear();
            parties.push_back(copy);
        }
        // Here odd entries get the null code, the reverse of the producer rows.
        for (long i = 0; i < std::min<long>(plant(800), 4); ++i, ++empty) {
            Party p{"", label + " SENZA CODICE " + std::to_string(i + 1)};
            p.codeNull = i % 2 == 1;
            parties.push_back(p);
        }
        count("duplicates." + key + "Pairs", dupes);
        count("duplicates." + key + "sWithoutCode", empty);
        for (const auto& p : parties) {
            std::vector<Field> fields{{codeField, textOrNull(p.code, p.codeNull)}, {nameField, p.name}};
            // Accounts pass full as false and get only code and description. Suppliers and
            // customers also get address fields, and only the supplier table adds the tax code.
            if (full) {
                fields.push_back({t::cl::kIndirizzo, p.street});
                fields.push_back({t::cl::kCap, p.cap});
                fields.push_back({t::cl::kCitta, p.town});
                fields.push_back({t::cl::kProv, p.prov});
                // Compares by string content, so the test does not depend on whether the two
                // pointers happen to coincide.
                if (table == std::string(t::fo::kTable)) fields.push_back({t::fo::kPartitaIva, p.taxCode});
            }
            JET_TRY(w.add(table, fields));
        }
        return jet::Status::ok();
    };
    // When m_n is 0 the producers are still written, but suppliers, customers and accounts are
    // skipped.
    if (m_n == 0) return jet::Status::ok();
    JET_TRY(writeParties(t::fo::kTable, m_suppliers, t::fo::kCodice, t::fo::kRagsoc, "FORNITORE", "supplier", true));
    JET_TRY(writeParties(t::cl::kTable, m_customers, t::cl::kCodice, t::cl::kRagsoc, "CLIENTE", "customer", true));
    // Accounts: a duplicate loaded automatically after the described one, and the same two rows the other way round.
    std::vector<Party> accounts = m_accounts;
    // Plants two account pairs: account 1's code with the automatic-load description, and a new
    // code written first as loaded automatically, then described. The fixed counter of 2 matches
    // these two pairs, apart from what writeParties plants on top.
    accounts.push_back({accounts[1].code, t::con::kCaricatoAutomaticamente});
    accounts.push_back({"09.999", t::con::kCaricatoAutomaticamente});
    accounts.push_back({"09.999", "ARROTONDAMENTI"});
    count("duplicates.accountPairsLoadedAutomatically", 2);
    JET_TRY(writeParties(t::con::kTable, accounts, t::con::kCodice, t::con::kDescrizion, "CONTO", "account", false));
    return jet::Status::ok();
}

// Writes the articles, then alternative barcodes and supplier orders, and counts the supplier and
// code-exchange situations the written articles contain.
jet::Status Generator::writeArticles(SampleWriter& w) {
    // The previous-year price is the price less a twentieth, using integer division: 1999 cents
    // gives 1999 - 99 = 1900.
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
        // Only books with a code whose position is a multiple of 19 (0, 19, 38, ...). The extra
        // barcode is built by ean13 from a fixed prefix and the padded index.
        if (a.kind != Kind::Book || a.code.empty() || i % 19 != 0) continue;
        JET_TRY(w.add(t::bca::kTable,
                      {{t::bca::kCodice, a.code}, {t::bca::kBc, ean13("97912" + pad(static_cast<long>(i), 7))}}));
        ++alternatives;
    }
    long planted = 0;
    // Each pass takes two articles through takeArticle, and the loop stops early once either is
    // null. When i is a multiple of 3 the planted article is stationery. The row carries that
    // article's own main barcode, under its own code for odd i and under the book owner's code for
    // even i.
    for (long i = 0; i < plant(200); ++i) {
        Article* a = takeArticle(i % 3 ? Kind::Book : Kind::Stationery);
        Article* owner = takeArticle(Kind::Book);
        if (!a || !owner) break;
        JET_TRY(w.add(t::bca::kTable, {{t::bca::kCodice, i % 2 ? a->code : owner->code}, {t::bca::kBc, a->bc}}));
        example("barcodes.mainInAlternatives", a->code);
        ++planted;
    }
    count("barcodes.mainInAlternatives", planted);
    // The alternatives total includes the planted rows.
    count("barcodes.alternatives", alternatives + planted);

    // Situations read off the articles as written.
    std::map<std::string, const Producer*> producerByCode;
    // emplace keeps the first producer seen for each code.
    for (const auto& p : m_producers) producerByCode.emplace(p.code, &p);
    long fillable = 0, without = 0, casaFromBc = 0, bcFromCasa = 0;
    for (const auto& a : m_articles) {
        if (a.fo.empty()) {
            ++without;
            auto p = producerByCode.find(a.pro);
            // An article without a supplier counts as fillable when it names a producer that
            // exists and that producer has at least one of its two supplier fields set.
            if (!a.pro.empty() && p != producerByCode.end() &&
                !(p->second->fornitore.empty() && p->second->fornitore2.empty()))
                ++fillable;
        }
        if (a.casa.empty() && !a.bc.empty()) ++casaFromBc;
        // The reverse exchange needs a publisher code of exactly 13 digits and no barcode.
        if (a.bc.empty() && a.casa.size() == 13 && isDigits(a.casa)) ++bcFromCasa;
    }
    count("suppliers.articlesWithoutSupplier", without);
    count("suppliers.articlesFilledFromProducer", fillable);
    count("exchange.publisherCodeFromBarcode", casaFromBc);
    count("exchange.barcodeFromPublisherCode", bcFromCasa);

    // Orders to suppliers, one row per article and supplier.
    long otherSupplier = 0, noWarehouse = 0, orders = 0;
    // The wanted counts are read once, before the loop.
    const long otherWanted = plant(200), noWarehouseWanted = plant(200);
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        // Orders cover articles at every third index that have a code and a supplier and are not
        // flagged reserved.
        if (a.reserved || a.fo.empty() || a.code.empty() || i % 3 != 0) continue;
        std::string fornit = a.fo;
        Value maga = t::kDefaultWarehouse;
        // For even indices, up to the wanted count, the order goes to supplier 11, or to supplier
        // 10 when the article already uses 11. The order's supplier therefore differs from the
        // article's own.
        if (otherSupplier < otherWanted && i % 2 == 0) {
            fornit = a.fo == m_suppliers[11].code ? m_suppliers[10].code : m_suppliers[11].code;
            example("orders.otherSupplier", a.code);
            ++otherSupplier;
        } else if (noWarehouse < noWarehouseWanted) {
            maga = noWarehouse % 2 ? Value{""} : Value{};
            ++noWarehouse;
        }
        // The key joins code and supplier with '|'. m_orderKeys is a set, so a repeated pair is
        // stored once.
        m_orderKeys.insert(a.code + "|" + fornit);
        // The ordered quantity is 1 to 20 scaled by 100 through money(); nothing is delivered yet.
        // Dates fall in February, on day 1 + i % 28.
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

// Builds variant rows into m_variants from articles with a variant type, then writes every one of
// them to the variants table.
jet::Status Generator::writeStock(SampleWriter& w) {
    for (const auto& a : m_articles) {
        if (a.code.empty()) continue;
        static constexpr const char* kIssues[] = {"001", "002", "003"};
        // Types E and V get three issues each. E keeps "001" to "003", while V takes "V" plus the
        // last digit, giving V1, V2, V3. The last price is 20 cents below list.
        if (a.tart == "E" || a.tart == "V") {
            for (const char* n : kIssues)
                m_variants.push_back({a.code, t::kDefaultWarehouse, a.tart == "E" ? n : std::string("V") + n[2], "",
                                      a.cents, a.cents - 20, 10 + static_cast<int>(m_rng.below(200)),
                                      30 + static_cast<int>(m_rng.below(300))});
        } else if (a.tart == "A" || a.tart == "L") {
            // Types A and L get three colours starting at the code's last character % 5, so the
            // index runs from v up to v + 4. Their purchase count is 0.
            for (int v = 0; v < 3; ++v)
                m_variants.push_back({a.code, t::kDefaultWarehouse,
                                      std::string(names::kColours[static_cast<size_t>(v + a.code.back() % 5)]),
                                      a.tart == "A" ? "AB" : "LO", a.cents, a.cents - 10, 0,
                                      20 + static_cast<int>(m_rng.below(300))});
        }
    }
    // A zero purchase count leaves the last purchase date null; otherwise it is day 1 + acq % 28
    // of January. The last sale falls on the 15th of month 1 + ven % 12.
    for (const auto& v : m_variants)
        JET_TRY(w.add(t::e01::kTable,
                      {{t::e01::kCodice, v.code},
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
    // Document lines only use plain articles: those with a code, not flagged reserved and with no
    // variant type.
    std::vector<const Article*> plain;
    for (const auto& a : m_articles)
        if (!a.reserved && !a.code.empty() && a.tart.empty()) plain.push_back(&a);
    std::map<std::string, long> reservedSum;  // article -> reserved quantity the reservation lines give
    std::set<std::string> stockMissing;
    long operation = 0, invoices = 0, notDefiscalised = 0, withoutNumber = 0, invoicedLines = 0, purchaseLines = 0;
    long previousYear = 0, previousYearSchool = 0, previousYearLines = 0;
    // At least 20 operations, or m_n / 2 when larger. There are none when no plain article exists,
    // so the line picker never calls below with a bound of 0.
    const long operations = plain.empty() ? 0 : std::max(20L, m_n / 2);
    const long notDefiscalisedWanted = plant(300);
    for (long k = 0; k < operations; ++k) {
        ++operation;
        const long r = m_rng.below(100);
        // r runs from 0 to 99, splitting into 30% invoices, 35% retail sales, 15% purchases and
        // 20% customer orders.
        std::string tipo = r < 30 ? kInvoiceType : r < 65 ? kRetailType : r < 80 ? kPurchaseType : kCustomerOrderType;
        // Customer 0 is never chosen, because the index is 1 + below(size - 1). The draw happens
        // on every pass, even when it is unused, so later draws do not depend on the document
        // type.
        const Party& customer =
            m_customers[1 + static_cast<size_t>(m_rng.below(static_cast<long>(m_customers.size()) - 1))];
        // Retail goes to the generic customer, purchases to a random supplier, and the other types
        // to the drawn customer.
        std::string clifor = tipo == kRetailType     ? t::t01::kClienteGenerico
                             : tipo == kPurchaseType ? m_rng.pick(m_suppliers).code
                                                     : customer.code;
        std::string fat, scode, scuola;
        int64_t opeAp = 0;
        // Every 53rd operation from k = 7 (7, 60, 113, ...) becomes, when m_n >= 30, a
        // generic-customer invoice pointing at previous-year operation 50000 + k. Those with k
        // divisible by 3 also carry a school when schools exist: k = 60 does, k = 7 does not.
        if (k % 53 == 7 && m_n >= 30) {
            // A document of the generic customer that still refers to last year's operation; some are school sales.
            tipo = kInvoiceType;
            clifor = t::t01::kClienteGenerico;
            // Its number puts a P before the six-digit k, so it does not use up a regular invoice
            // number.
            fat = std::to_string(kYear) + "/P" + pad(k, 6);
            scode = "S";
            opeAp = 50000 + k;
            if (k % 3 == 0 && !m_schools.empty()) scuola = m_schools[static_cast<size_t>(k) % m_schools.size()].code;
            (scuola.empty() ? previousYear : previousYearSchool)++;
            example(scuola.empty() ? "previousYearOperations.genericCustomer" : "previousYearOperations.schoolSales",
                    std::to_string(operation));
        } else if (tipo == kInvoiceType) {
            scode = "S";
            // Up to the wanted count, invoices with even k are numbered but left without the S
            // mark, alternating between empty and "N" and starting with empty.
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
        // The header total is 5 to 300 whole units scaled by 100.
        const long total = m_rng.between(5, 300) * 100;
        JET_TRY(w.add(t::t01::kTable, {{t::t01::kOperazione, Value(static_cast<int64_t>(operation))},
                                       {t::t01::kTipo, tipo},
                                       {t::t01::kFat, fat},
                                       {t::t01::kScode, scode},
                                       {t::t01::kOpeAp, Value(opeAp)},
                                       {t::t01::kCliFor, clifor},
                                       {t::t01::kScuola, scuola},
                                       {t::t01::kData, day(kYear, 1 + static_cast<unsigned>(k % 12),
                                                           1 + static_cast<unsigned>(k % 28))},
                                       {t::t01::kTotale, money(total)}}));
        // Each document gets 1 to 3 lines, each for a random plain article with a quantity of 1 to
        // 3.
        const long lines = m_rng.between(1, 3);
        for (long l = 0; l < lines; ++l) {
            const Article& a = *plain[static_cast<size_t>(m_rng.below(static_cast<long>(plain.size())))];
            const long qua = m_rng.between(1, 3);
            std::string tqua = tipo == kCustomerOrderType ? kReservation
                               : tipo == kPurchaseType    ? kPurchaseLine
                                                          : kSaleLine;
            int64_t fatDif = 0, opeAcqu = 0;
            if (tqua == kReservation) {
                if (l == 1 && k % 4 == 0) {
                    fatDif = operation;
                    ++invoicedLines;
                } else if (l == 2 && k % 4 == 1) {
                    opeAcqu = 1 + k % 300;
                    ++purchaseLines;
                } else
                    reservedSum[a.code] += qua;
            }
            // Only previous-year documents without a school count their lines.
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
                                           {t::c01::kData, day(kYear, 1 + static_cast<unsigned>(k % 12),
                                                               1 + static_cast<unsigned>(k % 28))}}));
            // Every type except customer orders writes a stock movement. Purchases add the
            // quantity and the other types subtract it.
            if (tipo != kCustomerOrderType)
                JET_TRY(w.add(t::m01::kTable, {{t::m01::kOpeRmoma, Value(static_cast<int64_t>(operation))},
                                               {t::m01::kTipoMoma, tipo},
                                               {t::m01::kCodice, a.code},
                                               {t::m01::kMaga, t::kDefaultWarehouse},
                                               {t::m01::kQua, money((tipo == kPurchaseType ? qua : -qua) * 100)}}));
        }
        // Each invoice also gets a row in the i01 table with an empty code.
        if (tipo == kInvoiceType)
            JET_TRY(w.add(t::i01::kTable, {{t::i01::kOperazione, Value(static_cast<int64_t>(operation))},
                                           {t::i01::kTipo, tipo},
                                           {t::i01::kCodice, ""}}));
    }
    // The issued total adds the previous-year invoices, which did not use up regular numbers.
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
    // Among articles with reservation lines, every third one (the 3rd, 6th, ...) gets no stock
    // row, up to the missing count. Those at 1, 4, 7, ..., up to the mismatch count, get a
    // reserved quantity above the lines' sum.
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
                // The added excess cycles through 1, 2, 3, 4 as mismatches grow.
                prenotato += 1 + mismatches % 4;
                ++mismatches;
                example("reservations.mismatches", a.code);
            }
        }
        // Unreserved periodicals whose code ends in '7' also get no stock row, without being
        // counted as missing.
        if (stockMissing.count(a.code) || (!a.reserved && a.kind == Kind::Periodical && a.code.back() == '7')) continue;
        // The stock row holds the reserved sum and a random minimum stock of 0 to 5.
        m_stock.push_back({a.code, t::kDefaultWarehouse, prenotato, m_rng.below(6)});
    }
    // Duplicate article rows share a code: their stock row is written once.
    std::sort(m_stock.begin(), m_stock.end(), [](const StockRow& x, const StockRow& y) { return x.code < y.code; });
    // After the sort by code, unique keeps one row per code.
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

// Writes subject codes, one payment code and the schools. For each class 1 to 5 of every school it
// then writes three adopted books with their student rows, and finally student rows without a
// book.
jet::Status Generator::writeAdoptions(SampleWriter& w) {
    if (m_n == 0) return jet::Status::ok();
    // Subject codes are positions counted from 1 and padded to three digits, so the first subject
    // gets "001".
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
    // Subject and school rows are written even when no book qualifies, but then no adoption or
    // student rows are.
    if (books.empty()) return jet::Status::ok();
    static constexpr const char* kSectionFields[] = {"s1",  "s2",  "s3",  "s4",  "s5",  "s6",  "s7",
                                                     "s8",  "s9",  "s10", "s11", "s12", "s13", "s14",
                                                     "s15", "s16", "s17", "s18", "s19"};
    long rows = 0, students = 0, zero = 0, noCode = 0;
    size_t next = 0;
    for (const auto& s : m_schools) {
        for (int classe = 1; classe <= 5; ++classe) {
            for (int b = 0; b < 3; ++b) {
                // Books are dealt round-robin through next across all schools and classes,
                // wrapping when the list runs out.
                const Article& book = *books[next++ % books.size()];
                // Each adoption covers 1 to 4 sections, filling s1 onward with A, B, C, D.
                const int sections = 1 + static_cast<int>(m_rng.below(4));
                // Only the third book of a class is marked as owned, and only class 1 adoptions
                // are new. When rows % 11 == 4 (rows 4, 15, 26, ...) the adoption date is null.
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
                    // A student row has no students when students + sec is 5 mod 23; the others
                    // get 18 to 28.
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
    // Each pair names a side table and the column that holds the article code.
    const std::pair<const char*, const char*> kTables[] = {
        {t::f01::kTable, t::f01::kCodice},   {t::pc::kTable, t::pc::kCodArtic},
        {t::comp::kTable, t::comp::kCodice}, {t::cor::kTable, t::cor::kCodiceA},
        {t::prc::kTable, t::prc::kCodice},   {t::ric::kTable, t::ric::kCodice},
        {t::vuo::kTable, t::vuo::kCodice},   {t::scadenze::kTable, t::scadenze::kCodice}};
    long articles = 0;
    for (size_t i = 0; i < m_articles.size(); ++i) {
        const Article& a = m_articles[i];
        // Articles at positions 1, 51, 101, ... that have a code and are not flagged reserved.
        if (a.code.empty() || a.reserved || i % 50 != 1) continue;
        for (const auto& [table, field] : kTables) {
            // The correlation table also takes a second code, from the next article in the list,
            // wrapping at the end.
            if (table == std::string(t::cor::kTable))
                JET_TRY(
                    w.add(table, {{field, a.code}, {t::cor::kCodiceB, m_articles[(i + 1) % m_articles.size()].code}}));
            else
                JET_TRY(w.add(table, {{field, a.code}}));
        }
        // A correlation naming the article in its other field only.
        JET_TRY(w.add(t::cor::kTable,
                      {{t::cor::kCodiceA, m_articles[(i + 2) % m_articles.size()].code}, {t::cor::kCodiceB, a.code}}));
        // Records the article code as an example for the cascade counter.
        example("cascade.articlesInSideTables", a.code);
        ++articles;
    }
    count("cascade.articlesInSideTables", articles);
    return jet::Status::ok();
}

// Opens the shop archive with the layout built from m_omitted and fills it in a fixed order:
// company, master data, articles, stock, documents, adoptions, then side tables. writeStock fills
// m_variants and writeDocuments fills m_stock before close finishes the file.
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

}  // namespace sample::detail

/*
 * Builds the table layouts of the sample files as lists of jet::TableSpec. Small helpers make
 * text, currency, long, integer and date columns, and give each look-up column its own one-column
 * index. The shop archive and system database layouts then pass through completeWithRequired,
 * which appends the columns of the archive's required-field list that the layout does not already
 * declare, then strips every column and index named by an OmittedFields set. OmittedFields::parse
 * turns entries into upper-case TABLE.FIELD keys checked against that same list, and omits()
 * compares through those keys, so case never matters. The catalogue, publisher list, multi-code
 * and adoption-file layouts are fixed and take no omissions.
 */
#include "tools/SampleSchema.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "archive/RequiredFields.h"
#include "archive/Tables.h"

namespace sample {

namespace t = archive::tables;
using jet::ColumnSpec;
using jet::ColumnType;
using jet::TableSpec;

// Returns an upper-cased copy. Each byte is cast to unsigned char first, so toupper stays defined
// for bytes above 127, which would be negative as plain char.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// Builds the set key used by OmittedFields, e.g. ("art", "Prezzo") gives "ART.PREZZO", so both the
// table and the field name are matched without regard to case.
std::string key(std::string_view table, std::string_view field) { return upperCase(table) + "." + upperCase(field); }

// Text columns accept zero-length values, so sample rows can store "" as distinct from null.
ColumnSpec text(const char* name, uint16_t size) {
    ColumnSpec c{name, ColumnType::Text, size};
    c.allowZeroLength = true;
    return c;
}
// Non-text columns carry a size of 0; the helpers below only fix the column type.
ColumnSpec col(const char* name, ColumnType type) { return ColumnSpec{name, type, 0}; }
ColumnSpec cur(const char* name) { return col(name, ColumnType::Currency); }
ColumnSpec lng(const char* name) { return col(name, ColumnType::Long); }
ColumnSpec intg(const char* name) { return col(name, ColumnType::Integer); }
ColumnSpec date(const char* name) { return col(name, ColumnType::DateTime); }

// A table with a non-unique index on each look-up column.
TableSpec table(const char* name, std::vector<ColumnSpec> columns, std::initializer_list<const char*> lookups = {}) {
    // Starts with no indexes. Each look-up name becomes an index named after its column, holding
    // that single column with its flag set to true.
    TableSpec spec{name, std::move(columns), {}};
    for (const char* column : lookups) {
        jet::IndexSpec index;
        index.name = column;
        index.columns.push_back({column, true});
        spec.indexes.push_back(std::move(index));
    }
    return spec;
}

// Compares names without regard to case, so a required field "prezzo" counts as present when the
// layout already declares "PREZZO".
bool hasColumn(const TableSpec& spec, std::string_view name) {
    const std::string wanted = upperCase(name);
    return std::any_of(spec.columns.begin(), spec.columns.end(),
                       [&](const ColumnSpec& c) { return upperCase(c.name) == wanted; });
}

// Maps a required-field entry to a column, or to nothing when its type name is unknown or its type
// is not handled here. Integer and currency columns default to "0". Text takes its size from the
// list entry and, like memo, allows zero-length values. Boolean, date and long binary columns get
// only their type.
std::optional<ColumnSpec> requiredColumn(const archive::RequiredField& field) {
    const auto type = archive::requiredFieldType(field.typeName);
    if (!type) return std::nullopt;
    // Starts as an unsized text column, so each case only changes what differs from that.
    ColumnSpec c{std::string(field.field), ColumnType::Text, 0};
    switch (*type) {
        case archive::FieldType::Integer:
            c.type = ColumnType::Integer;
            c.defaultValue = "0";
            break;
        case archive::FieldType::Currency:
            c.type = ColumnType::Currency;
            c.defaultValue = "0";
            break;
        case archive::FieldType::Text:
            // The list's size is narrowed to the 16-bit size of ColumnSpec.
            c.size = static_cast<uint16_t>(field.size);
            c.allowZeroLength = true;
            break;
        case archive::FieldType::Boolean: c.type = ColumnType::Boolean; break;
        case archive::FieldType::Memo:
            c.type = ColumnType::Memo;
            c.allowZeroLength = true;
            break;
        case archive::FieldType::Date: c.type = ColumnType::DateTime; break;
        case archive::FieldType::LongBinary: c.type = ColumnType::LongBinary; break;
        default: return std::nullopt;
    }
    return c;
}

// Adds the required fields of the list to the tables of one database (the first entry of a field wins, as in the
// upgrade), then drops every omitted field, required or not.
void completeWithRequired(std::vector<TableSpec>& tables, bool systemDatabase, const OmittedFields& omitted) {
    // Walks the list in its own order. A later entry for a field that is already present is
    // skipped by hasColumn, so the first entry's type and size win.
    for (const auto& field : archive::requiredFields()) {
        // Entries belonging to the other kind of database are ignored, so each layout takes only
        // its own required fields.
        if (field.forSystemDatabase() != systemDatabase) continue;
        auto it = std::find_if(tables.begin(), tables.end(),
                               [&](const TableSpec& s) { return upperCase(s.name) == upperCase(field.table); });
        // A required field whose table this layout does not declare is skipped; the table is not
        // created.
        if (it == tables.end() || hasColumn(*it, field.field)) continue;
        if (auto column = requiredColumn(field)) it->columns.push_back(std::move(*column));
    }
    // Omission runs after completion, so it also removes fields that were declared explicitly
    // above, not only the ones just added.
    for (auto& spec : tables) {
        std::erase_if(spec.columns, [&](const ColumnSpec& c) { return omitted.omits(spec.name, c.name); });
        // An index is dropped when any of its columns is omitted, so no remaining index refers to
        // a removed column.
        std::erase_if(spec.indexes, [&](const jet::IndexSpec& i) {
            return std::any_of(i.columns.begin(), i.columns.end(),
                               [&](const auto& c) { return omitted.omits(spec.name, c.first); });
        });
    }
}

}  // namespace

// Upper-cases each entry and splits it at the first dot into table and field, then adds every
// required field that matches. For example, "art.*" adds each required field of ART. An entry that
// matches nothing fails the whole parse with invalidArgument, and no partial set is returned.
jet::Result<OmittedFields> OmittedFields::parse(const std::vector<std::string>& entries) {
    OmittedFields out;
    for (const std::string& entry : entries) {
        const std::string wanted = upperCase(entry);
        const auto dot = wanted.find('.');
        // A bare "*" is kept whole. "ART" with no dot becomes table "ART" with field "*", and
        // "*.PREZZO" matches that field in every table.
        const std::string table = wanted == "*" ? "*" : wanted.substr(0, dot);
        const std::string field = dot == std::string::npos ? "*" : wanted.substr(dot + 1);
        bool matched = false;
        for (const auto& required : archive::requiredFields()) {
            if ((table == "*" || upperCase(required.table) == table) &&
                (field == "*" || upperCase(required.field) == field)) {
                // Repeated or overlapping entries collapse in the set, so size() counts distinct
                // fields, not entries.
                out.m_keys.insert(key(required.table, required.field));
                matched = true;
            }
        }
        // The message quotes the entry exactly as it was given, not upper-cased.
        if (!matched) return jet::Status::invalidArgument("'" + entry + "' names no field of the required-field list");
    }
    return out;
}

// Exact key lookup: a "*" passed here is not a wildcard, because parse has already expanded all
// wildcards.
bool OmittedFields::omits(std::string_view table, std::string_view field) const {
    return m_keys.count(key(table, field)) != 0;
}

// Declares every table of the shop archive. The third argument of each table() call lists the
// indexed columns; required fields are merged and omissions applied at the end.
std::vector<TableSpec> shopArchiveSchema(const OmittedFields& omitted) {
    std::vector<TableSpec> tables;
    tables.push_back(
        table(t::art::kTable,
              {text(t::art::kCodice, 20), text(t::art::kDescriz, 60), text(t::art::kBc, 20),
               text(t::art::kCodiceCasa, 20), text(t::art::kCodicePro, 10), text(t::art::kCodiceFo, 10),
               text(t::art::kCodIva, 3), text(t::art::kCodMat, 3), text(t::art::kAutore, 40), text(t::art::kVolume, 10),
               cur(t::art::kPrezzo), text(t::art::kTart, 1), text(t::art::kUltedes, 3)},
              {t::art::kCodice, t::art::kBc, t::art::kCodiceCasa, t::art::kCodicePro, t::art::kCodiceFo}));
    tables.push_back(
        table(t::bca::kTable, {text(t::bca::kCodice, 20), text(t::bca::kBc, 20)}, {t::bca::kCodice, t::bca::kBc}));
    tables.push_back(
        table(t::pro::kTable,
              {text(t::pro::kCodice, 10), text(t::pro::kDescriz, 40), text(t::pro::kCap, 5), text(t::pro::kCitta, 30),
               text(t::pro::kFornitore, 10), text(t::pro::kFornitore2, 10), lng(t::pro::kCodiceLibr)},
              {t::pro::kCodice, t::pro::kDescriz}));
    tables.push_back(
        table(t::fo::kTable,
              {text(t::fo::kCodice, 10), text(t::fo::kRagsoc, 40), text(t::fo::kIndirizzo, 40), text(t::fo::kCap, 5),
               text(t::fo::kCitta, 30), text(t::fo::kProv, 2), text(t::fo::kPartitaIva, 11)},
              {t::fo::kCodice}));
    tables.push_back(
        table(t::cl::kTable,
              {text(t::cl::kCodice, 10), text(t::cl::kRagsoc, 40), text(t::cl::kIndirizzo, 40), text(t::cl::kCap, 5),
               text(t::cl::kCitta, 30), text(t::cl::kProv, 2), text(t::cl::kCodFisc, 16)},
              {t::cl::kCodice}));
    tables.push_back(
        table(t::con::kTable, {text(t::con::kCodice, 10), text(t::con::kDescrizion, 40)}, {t::con::kCodice}));
    tables.push_back(
        table(t::ord::kTable,
              {text(t::ord::kCodice, 20), text(t::ord::kFornit, 10), cur(t::ord::kQuantita), cur(t::ord::kQuant),
               text(t::ord::kMaga, 3), text(t::ord::kCodBase, 20), date(t::ord::kData)},
              {t::ord::kCodice, t::ord::kFornit}));
    // The company table has no look-up index.
    tables.push_back(table(
        t::ditt::kTable,
        {text(t::ditt::kRagsoc, 40), text(t::ditt::kCitta, 30), text(t::ditt::kPartitaIva, 11),
         text(t::ditt::kMagace, 3), text(t::ditt::kCodAnnoPrec, 5), intg(t::ditt::kAnno), text(t::ditt::kScode, 1)}));
    tables.push_back(table(t::e01::kTable,
                           {text(t::e01::kCodice, 20), text(t::e01::kMaga, 3), text(t::e01::kNumPer, 10),
                            text(t::e01::kTipoVariante, 2), cur(t::e01::kPrenotato), cur(t::e01::kListino),
                            cur(t::e01::kUltimoPrezzo), date(t::e01::kDtUlAcq), date(t::e01::kDtUlVen)},
                           {t::e01::kCodice}));
    tables.push_back(
        table(t::s01::kTable,
              {text(t::s01::kCodice, 20), text(t::s01::kMaga, 3), cur(t::s01::kPrenotato), cur(t::s01::kScorta)},
              {t::s01::kCodice}));
    tables.push_back(table(t::c01::kTable,
                           {text(t::c01::kCodice, 20), text(t::c01::kMaga, 3), text(t::c01::kNumPer, 10),
                            text(t::c01::kTqua, 2), cur(t::c01::kQua), cur(t::c01::kPrezzo), lng(t::c01::kOperazione),
                            text(t::c01::kTipo, 2), lng(t::c01::kOpeFatDif), date(t::c01::kData)},
                           {t::c01::kCodice, t::c01::kOperazione}));
    tables.push_back(table(t::t01::kTable,
                           {lng(t::t01::kOperazione), text(t::t01::kTipo, 2), text(t::t01::kFat, 15),
                            text(t::t01::kScode, 1), lng(t::t01::kOpeAp), text(t::t01::kCliFor, 10),
                            text(t::t01::kScuola, 10), date(t::t01::kData), cur(t::t01::kTotale)},
                           {t::t01::kOperazione, t::t01::kCliFor}));
    tables.push_back(table(t::m01::kTable,
                           {lng(t::m01::kOpeRmoma), text(t::m01::kTipoMoma, 2), text(t::m01::kCodice, 20),
                            text(t::m01::kMaga, 3), cur(t::m01::kQua), date(t::m01::kData)},
                           {t::m01::kOpeRmoma}));
    tables.push_back(table(t::i01::kTable,
                           {lng(t::i01::kOperazione), text(t::i01::kTipo, 2), text(t::i01::kCodice, 20)},
                           {t::i01::kOperazione}));
    tables.push_back(table(t::f01::kTable, {text(t::f01::kCodice, 20)}, {t::f01::kCodice}));
    tables.push_back(table(t::pc::kTable, {text(t::pc::kCodArtic, 20)}, {t::pc::kCodArtic}));
    tables.push_back(table(t::comp::kTable, {text(t::comp::kCodice, 20)}, {t::comp::kCodice}));
    tables.push_back(
        table(t::cor::kTable, {text(t::cor::kCodiceA, 20), text(t::cor::kCodiceB, 20)}, {t::cor::kCodiceA}));
    tables.push_back(table(t::prc::kTable, {text(t::prc::kCodice, 20)}, {t::prc::kCodice}));
    tables.push_back(table(t::ric::kTable, {text(t::ric::kCodice, 20)}, {t::ric::kCodice}));
    tables.push_back(table(t::vuo::kTable, {text(t::vuo::kCodice, 20)}, {t::vuo::kCodice}));
    tables.push_back(table(t::scadenze::kTable, {text(t::scadenze::kCodice, 20)}, {t::scadenze::kCodice}));
    {
        std::vector<ColumnSpec> columns{text(t::rad::kCodiceLib, 20), text(t::rad::kScuola, 10),
                                        text(t::rad::kClasse, 2)};
        // Nineteen one-character section columns follow school and class. The static_assert ties
        // this count to the archive's constant, so a change on either side fails the build.
        static const char* const kSections[] = {"s1",  "s2",  "s3",  "s4",  "s5",  "s6",  "s7",  "s8",  "s9", "s10",
                                                "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19"};
        static_assert(std::size(kSections) == t::rad::kSectionFields);
        for (const char* s : kSections) columns.push_back(text(s, 1));
        columns.push_back(text(t::rad::kInPossesso, 1));
        columns.push_back(text(t::rad::kConsigliat, 1));
        columns.push_back(text(t::rad::kNuovaAdo, 1));
        columns.push_back(date(t::rad::kAdottatoDal));
        tables.push_back(table(t::rad::kTable, std::move(columns), {t::rad::kCodiceLib, t::rad::kScuola}));
    }
    // CORSO is 30 characters here: the school import writes up to 30.
    tables.push_back(table(t::sc::kTable,
                           {text(t::sc::kCodiceIsti, 10), text(t::sc::kIstituto, 50), text(t::sc::kCorso, 30),
                            text(t::sc::kTipoScuola, 1)},
                           {t::sc::kCodiceIsti, t::sc::kIstituto}));
    tables.push_back(table(t::alt::kTable, {text(t::alt::kTip, 2), text(t::alt::kCod, 3), text(t::alt::kDes, 40)},
                           {t::alt::kTip, t::alt::kCod}));
    tables.push_back(table(
        t::alu::kTable,
        {text(t::alu::kScuola, 10), text(t::alu::kClasse, 2), text(t::alu::kSezione, 1), text(t::alu::kCodice, 20),
         text(t::alu::kAlunni, 4), date(t::alu::kAdottatoDaAl), text(t::alu::kTest, 1)},
        {t::alu::kCodice, t::alu::kScuola}));
    tables.push_back(table(t::ins::kTable, {text(t::ins::kCodice, 10)}, {t::ins::kCodice}));
    tables.push_back(table(t::pr::kTable, {lng(t::pr::kOperazione)}, {t::pr::kOperazione}));
    tables.push_back(table(t::ri::kTable, {text(t::ri::kCodice, 10)}, {t::ri::kCodice}));
    tables.push_back(table(t::rib::kTable, {text(t::rib::kCodice, 10)}, {t::rib::kCodice}));
    // false selects the entries of the required-field list that are not for the system database.
    completeWithRequired(tables, false, omitted);
    return tables;
}

// The system database gets the same treatment, but merges only the required fields marked for the
// system database.
std::vector<TableSpec> systemDatabaseSchema(const OmittedFields& omitted) {
    std::vector<TableSpec> tables;
    tables.push_back(
        table(t::sysDatiInst::kTable, {text(t::sysDatiInst::kCartellaDati, 120), text(t::sysDatiInst::kRagsoc, 40),
                                       text(t::sysDatiInst::kVersione, 12)}));
    tables.push_back(table(t::sysAzi::kTable,
                           {text(t::sysAzi::kCodice, 5), intg(t::sysAzi::kAnno), text(t::sysAzi::kRagsoc, 40)},
                           {t::sysAzi::kCodice}));
    tables.push_back(table(t::sysForm::kTable,
                           {text(t::sysForm::kTerm, 10), text(t::sysForm::kForm, 30), lng(t::sysForm::kLeft),
                            lng(t::sysForm::kTop), lng(t::sysForm::kWidth), lng(t::sysForm::kHeight)},
                           {t::sysForm::kTerm}));
    tables.push_back(
        table(t::sysUte::kTable, {text(t::sysUte::kCodice, 10), text(t::sysUte::kNome, 30)}, {t::sysUte::kCodice}));
    tables.push_back(table(t::info::kTable, {text(t::info::kVersione, 12)}));
    // true selects only the entries marked for the system database.
    completeWithRequired(tables, true, omitted);
    return tables;
}

// This and the side-file layouts below skip required-field merging and omissions, so they stay
// exactly as declared.
std::vector<TableSpec> catalogueSchema() {
    return {table(
        t::cat::kTable,
        {text(t::cat::kTitolo, 55), cur(t::cat::kPrezzo), text(t::cat::kCodiceCasa, 20), lng(t::cat::kCodiceFornitore),
         text(t::cat::kEditore, 25), text(t::cat::kAutore, 25), text(t::cat::kBc, 20), intg(t::cat::kProg)},
        {t::cat::kBc, t::cat::kCodiceCasa})};
}

std::vector<TableSpec> publisherListSchema() {
    // The price column is a double rather than currency, and this table has no index.
    return {table(t::archivio::kTable,
                  {text(t::archivio::kCodInt, 20), text(t::archivio::kTitOpe, 200), text(t::archivio::kAut001, 50),
                   col(t::archivio::kPreVen, ColumnType::Double), text(t::archivio::kDesEdi, 50)})};
}

std::vector<TableSpec> multiCodeSchema() {
    // Only the barcode is indexed; the id is not.
    return {table(t::multi::kTable, {text(t::multi::kId, 20), text(t::multi::kBarcode, 20)}, {t::multi::kBarcode})};
}

// The marks NA, ACQ and CONS and the section text LAsez are free text in real adoption files.
std::vector<TableSpec> adoptionFileSchema() {
    namespace a = t::adozioni;
    // Every column, prices and counts included, is text, in line with the free-text marks. The
    // book code and the EAN are indexed.
    return {table(
        a::kTable,
        {text(a::kCodiceScuola, 10), text(a::kNomeScuola, 60),    text(a::kTipoScuola, 60),  text(a::kCorso, 30),
         text(a::kClasse, 2),        text(a::kLaSez, 50),         text(a::kMateria, 40),     text(a::kCodiceMateria, 3),
         text(a::kEditore, 40),      text(a::kCodiceEditore, 10), text(a::kCodiceLibro, 20), text(a::kEan, 13),
         text(a::kIlTitolo, 100),    text(a::kLAutore, 60),       text(a::kVol, 10),         text(a::kIlPrezzo, 10),
         text(a::kNa, 10),           text(a::kAcq, 10),           text(a::kCons, 10),        text(a::kCodice, 20)},
        {a::kCodiceLibro, a::kEan})};
}

}  // namespace sample

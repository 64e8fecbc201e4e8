/*
 * Builds the access-control entries (object id, account identifier, rights, inheritable flag) that
 * the catalog stores for objects. sid gives the identifier of a built-in account for each file
 * version, newDatabaseEntries expands a fixed template into the entries a new database gets,
 * newTableAccess reads the catalog to work out a new table's owner and the entries it inherits
 * from the Tables container, and addEntries writes entries as rows of the entries table.
 * newTableAccess only reads; its entries are stored when they are passed to addEntries.
 */
#include "jet/schema/AccessControl.h"

#include <cstring>

#include "jet/row/Text.h"
#include "jet/schema/CatalogNames.h"

namespace jet::access {

namespace {

// The administrators' group of the workgroup that made the engine's empty databases, as each version stores it.
constexpr uint8_t kAdminsJet3[] = {
    0x01, 0xdb, 0x87, 0x93, 0x20, 0x81, 0x4f, 0xab, 0x38, 0xdf, 0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11,
    0x72, 0xcc, 0x76, 0xe4, 0x77, 0x6c, 0xb1, 0x72, 0xdf, 0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf,
    0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56,
    0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0x72, 0xcc, 0x76, 0xe4, 0x77, 0x6c, 0xb1, 0x72, 0xdf, 0x56, 0x1a,
    0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56, 0x1a, 0x17,
    0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56, 0x1a, 0x17, 0x23, 0x6a, 0x4b, 0x11, 0xdf, 0x56, 0x1a, 0x17, 0x23};
// Used by sid only for Account::Admins; the other accounts come from kPlain.
constexpr uint8_t kAdminsJet4[] = {
    0xa4, 0xf7, 0x46, 0x67, 0xe1, 0x71, 0x67, 0xee, 0xd7, 0xb1, 0x0f, 0x8f, 0xfe, 0xef, 0x76, 0xff, 0xaa,
    0xe3, 0x66, 0x51, 0x05, 0xbd, 0xd2, 0x9d, 0x4d, 0x4b, 0x39, 0x52, 0xd9, 0xfb, 0x9a, 0x07, 0x66, 0x0c,
    0x5b, 0xd2, 0xd8, 0x7d, 0xdd, 0xb3, 0x1e, 0x65, 0x90, 0x19, 0x00, 0x94, 0x89, 0xc2, 0x3c, 0x25, 0x6a,
    0xcf, 0xdb, 0x34, 0x9a, 0x57, 0xaf, 0x50, 0xc5, 0x14, 0x9a, 0x98, 0x30, 0xe6, 0x2c, 0x35, 0x55, 0x3f,
    0x0e, 0x95, 0xcf, 0xb6, 0xec, 0xb5, 0x70, 0xb2, 0xf0, 0xa9, 0x9b, 0x1c, 0xdb, 0xce, 0x60, 0x74, 0x7b,
    0x7b, 0x13, 0xcf, 0x1d, 0xaf, 0xc3, 0xd6, 0x18, 0x5f, 0x9c, 0x5b, 0xe4, 0xe8, 0x7e, 0x37, 0xed, 0xb3};

// The built-in accounts in their plain two-byte form; Jet 4 stores them masked with a key of the file.
constexpr uint8_t kPlain[4][2] = {
    {0x02, 0x03}, {0x03, 0x01}, {0x02, 0x01}, {0x02, 0x04}};  // Engine Admin Users Creator
// For Jet 4, sid XORs this key over an account's plain form.
constexpr uint8_t kJet4Key[2] = {0xa5, 0x32};

// Indexed by the enum's value, so the rows of kPlain must follow the order of Account's
// enumerators.
Bytes plain(Account a) { return {kPlain[int(a)][0], kPlain[int(a)][1]}; }

// XORs byte by byte over the shorter of the two, leaving any bytes of `s` beyond the key
// unchanged. XOR-ing twice with the same key restores the input, and newTableAccess relies on this
// to recover the key.
Bytes masked(const Bytes& s, const Bytes& key) {
    Bytes out = s;
    for (size_t k = 0; k < out.size() && k < key.size(); ++k) out[k] ^= key[k];
    return out;
}

// Rights as the engine grants them.
constexpr int32_t kFull = 1048575, kTableFull = 1048319, kCreatorOfChildren = 983294, kReadDesign = 393216,
                  kRelationshipsOwn = 393217, kDatabaseOwn = 393230, kDatabaseUser = 14, kCatalogAdmins = 393300,
                  kSystemAdmins = 393236, kSystemUsers = 20, kRelationshipsAdmin = 917504, kDocument = 65536;

// The jet3 and jet4 flags say which file versions receive the entry.
struct TemplateEntry {
    const char* object;
    Account account;
    int32_t rights;
    bool inheritable;
    bool jet3, jet4;
};

using A = Account;
// Per object, the entries the engine writes in its new databases, in the order it lists them.
const TemplateEntry kTemplateEntries[] = {
    {"Tables", A::Creator, kCreatorOfChildren, true, true, true},
    {"Tables", A::Admin, kTableFull, true, true, true},
    {"Tables", A::Admins, kTableFull, true, true, true},
    {"Tables", A::Users, kTableFull, true, true, true},
    {"Databases", A::Admin, kReadDesign, false, true, true},
    {"Relationships", A::Creator, kCreatorOfChildren, true, true, true},
    {"Relationships", A::Admin, kRelationshipsOwn, false, true, true},
    {"Relationships", A::Admins, kFull, true, true, true},
    {"Relationships", A::Users, kFull, true, true, true},
    {"MSysDb", A::Admin, kDatabaseOwn, false, true, true},
    {"MSysDb", A::Users, kDatabaseUser, false, true, true},
    {"MSysDb", A::Admins, kDatabaseOwn, false, true, true},
    {"MSysObjects", A::Admin, kReadDesign, false, true, true},
    {"MSysObjects", A::Admins, kCatalogAdmins, false, true, true},
    {"MSysObjects", A::Users, kSystemUsers, false, true, true},
    {"MSysACEs", A::Admin, kReadDesign, false, true, true},
    {"MSysACEs", A::Admins, kCatalogAdmins, false, true, true},
    {"MSysQueries", A::Admin, kReadDesign, false, true, true},
    {"MSysQueries", A::Admins, kSystemAdmins, false, true, true},
    {"MSysQueries", A::Users, kSystemUsers, false, true, true},
    {"MSysRelationships", A::Admin, kRelationshipsAdmin, false, true, true},
    {"MSysRelationships", A::Admins, kSystemAdmins, false, true, true},
    {"MSysRelationships", A::Users, kSystemUsers, false, true, true},
    {"MSysAccessObjects", A::Admin, kFull, false, false, true},
    {"MSysAccessObjects", A::Admins, kFull, false, false, true},
    {"MSysAccessObjects", A::Users, kFull, false, false, true},
    {"MSysModules2", A::Admin, kTableFull, false, true, false},
    {"MSysModules2", A::Admins, kTableFull, false, true, false},
    {"MSysModules2", A::Users, kTableFull, false, true, false},
    {"MSysModules", A::Admin, 0, true, true, false},
    {"MSysModules", A::Admins, 0, true, true, false},
    {"MSysModules", A::Users, 0, true, true, false},
    {"SummaryInfo", A::Users, kDocument, false, true, true},
    {"UserDefined", A::Users, kDocument, false, true, true},
    // The front end's containers.
    {"*", A::Users, kFull, true, true, true},
    {"*", A::Admins, kFull, true, true, true},
    {"*", A::Admin, kFull, true, true, true},
    {"*", A::Creator, kFull, true, true, true},
};

// Exact, case-sensitive match. These containers all share the "*" template entries.
bool frontEndContainer(const std::string& name) {
    for (const char* c : {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"})
        if (name == c) return true;
    return false;
}

// Callers treat a negative result as a missing column.
int columnOf(const TableDef& def, const char* name) { return def.findColumn(name); }

}  // namespace

// Admins comes from a fixed array for each version; the other accounts are two bytes, masked with
// kJet4Key for Jet 4.
Bytes sid(JetVersion v, Account a) {
    if (a == Account::Admins) {
        return v == JetVersion::Jet4 ? Bytes(std::begin(kAdminsJet4), std::end(kAdminsJet4))
                                     : Bytes(std::begin(kAdminsJet3), std::end(kAdminsJet3));
    }
    return v == JetVersion::Jet4 ? masked(plain(a), Bytes(std::begin(kJet4Key), std::end(kJet4Key))) : plain(a);
}

// Entries come out grouped by object in the order given, then in template order. An object name
// with no template rows gets none, and a repeated object gets its entries again.
std::vector<Entry> newDatabaseEntries(JetVersion v, const std::vector<std::pair<std::string, int32_t>>& objects) {
    std::vector<Entry> out;
    for (const auto& [name, id] : objects) {
        const std::string key = frontEndContainer(name) ? "*" : name;
        for (const TemplateEntry& s : kTemplateEntries) {
            if (key != s.object || !(v == JetVersion::Jet4 ? s.jet4 : s.jet3)) continue;
            out.push_back({id, sid(v, s.account), s.rights, s.inheritable});
        }
    }
    return out;
}

Result<NewObject> newTableAccess(Database& db, int32_t objectId) {
    const JetVersion v = db.info().version;
    NewObject out;
    // Admin's identifier is the owner unless the catalog row for the database object supplies a
    // non-empty one.
    out.owner = sid(v, Account::Admin);
    auto objects = db.table(catalog::kObjects);
    if (!objects) return objects.status();
    {
        const TableDef& def = (*objects)->def();
        const int idAt = columnOf(def, catalog::kId), ownerAt = columnOf(def, catalog::kOwner);
        auto cursor = (*objects)->scan();
        if (!cursor) return cursor.status();
        // If the id or owner column is missing, the scan is skipped. The scan stops at the first
        // matching row.
        while (idAt >= 0 && ownerAt >= 0) {
            auto more = (*cursor)->next();
            if (!more) return more.status();
            if (!*more) break;
            const Row& r = (*cursor)->row();
            if (r[size_t(idAt)].isInt() && r[size_t(idAt)].asInt() == catalog::kMSysDbId &&
                r[size_t(ownerAt)].isBytes() && !r[size_t(ownerAt)].asBytes().empty()) {
                out.owner = r[size_t(ownerAt)].asBytes();
                break;
            }
        }
    }
    // The built-in accounts are masked with the same key in one file: the owner's mask gives the creator's.
    Bytes creator = plain(Account::Creator);
    // The owner is assumed to be Admin's masked form. Using the Jet 4 key, owner A6 33 XOR Admin's
    // 03 01 gives back A5 32, and Creator's 02 04 XOR A5 32 gives A7 36.
    if (out.owner.size() == 2) creator = masked(creator, masked(out.owner, plain(Account::Admin)));

    auto aces = db.table(catalog::kAces);
    if (!aces) return aces.status();
    const TableDef& def = (*aces)->def();
    const int objAt = columnOf(def, catalog::kAceObjectId), sidAt = columnOf(def, catalog::kAceSid),
              rightsAt = columnOf(def, catalog::kAceRights), inhAt = columnOf(def, catalog::kAceInheritable);
    if (objAt < 0 || sidAt < 0 || rightsAt < 0 || inhAt < 0) return Status::corruption("MSysACEs lacks a field");
    auto cursor = (*aces)->scan();
    if (!cursor) return cursor.status();
    for (;;) {
        auto more = (*cursor)->next();
        if (!more) return more.status();
        if (!*more) break;
        const Row& r = (*cursor)->row();
        // Only rows of the Tables container that are marked inheritable and hold identifier bytes
        // are kept, and the creator's entry is skipped.
        if (!r[size_t(objAt)].isInt() || r[size_t(objAt)].asInt() != catalog::kTablesContainerId) continue;
        if (!r[size_t(inhAt)].isBool() || !r[size_t(inhAt)].asBool() || !r[size_t(sidAt)].isBytes()) continue;
        if (r[size_t(sidAt)].asBytes() == creator) continue;
        // The copies belong to the new table and are not inheritable; non-integer rights become 0.
        out.entries.push_back({objectId, r[size_t(sidAt)].asBytes(),
                               r[size_t(rightsAt)].isInt() ? int32_t(r[size_t(rightsAt)].asInt()) : 0, false});
    }
    // The fallback takes the inheritable non-Creator rows of the Tables template, which are Admin,
    // Admins and Users with kTableFull.
    if (out.entries.empty()) {
        // A file without entries for its Tables container: what a new file's container passes on.
        for (const Entry& e : newDatabaseEntries(v, {{"Tables", objectId}}))
            if (e.inheritable && e.sid != sid(v, Account::Creator))
                out.entries.push_back({objectId, e.sid, e.rights, false});
    }
    return out;
}

// Writes one row per entry, filling columns found by case-insensitive name and giving every other
// column a default-constructed value. It stops at the first failed insert, and rows already
// inserted are not removed here.
Status addEntries(Database& db, const std::vector<Entry>& entries) {
    auto aces = db.table(catalog::kAces);
    if (!aces) return aces.status();
    const TableDef& def = (*aces)->def();
    for (const Entry& e : entries) {
        NewRow row(def.columns.size());
        for (size_t i = 0; i < def.columns.size(); ++i) {
            const std::string& n = def.columns[i].name;
            if (sameName(n, catalog::kAceObjectId))
                row[i].emplace(int64_t(e.objectId));
            else if (sameName(n, catalog::kAceSid))
                row[i].emplace(e.sid);
            else if (sameName(n, catalog::kAceRights))
                row[i].emplace(int64_t(e.rights));
            else if (sameName(n, catalog::kAceInheritable))
                row[i].emplace(e.inheritable);
            else
                row[i].emplace();
        }
        auto id = (*aces)->insert(row);
        if (!id) return id.status();
    }
    return Status::ok();
}

}  // namespace jet::access

// `vorlix-cli mdb tables | schema | export | count`: inspection of a Jet file.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "cli/Commands.h"
#include "jet/Jet.h"

namespace cli {

namespace {

// All four subcommands below bind their options to one shared instance of these arguments.
struct ReadArgs {
    std::string file;
    std::string table;
    std::string password;
};

// tableAllowed decides whether a TABLE positional exists at all, and tableRequired whether it must
// be given.
void addCommon(CLI::App* cmd, ReadArgs& a, bool tableRequired, bool tableAllowed) {
    cmd->add_option("FILE", a.file, "Jet database file (.mdb)")->required();
    if (tableAllowed) {
        auto* t = cmd->add_option("TABLE", a.table, "table name");
        if (tableRequired) t->required();
    }
    cmd->add_option("--password", a.password, "database password");
}

// The file is opened read-only. On failure the error is reported through ctx and null is returned,
// so callers simply return.
std::unique_ptr<jet::Database> openOrFail(Context& ctx, const ReadArgs& a) {
    jet::OpenOptions o;
    o.password = a.password;
    o.readOnly = true;
    auto db = jet::Database::open(a.file, o);
    if (!db) {
        ctx.failStatus(db.status(), a.file);
        return nullptr;
    }
    return std::move(*db);
}

jet::Table* tableOrFail(Context& ctx, jet::Database& db, const std::string& name) {
    auto t = db.table(name);
    if (!t) {
        ctx.failStatus(t.status(), db.path(), name);
        return nullptr;
    }
    return *t;
}

// Text shows its character limit, which depends on the file's Jet version; Binary shows its byte
// length.
std::string typeText(const jet::ColumnDef& c, jet::JetVersion v) {
    using jet::ColumnType;
    switch (c.type) {
        case ColumnType::Text: return "Text (" + std::to_string(c.maxChars(v)) + ")";
        case ColumnType::Binary: return "Binary (" + std::to_string(c.length) + ")";
        case ColumnType::Numeric:
            return "Numeric (" + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
        default: return jet::columnTypeName(c.type);
    }
}

std::string quoteName(const std::string& n) { return "[" + n + "]"; }

void printSchema(std::ostream& out, const jet::Database& db, const jet::TableDef& def) {
    const jet::JetVersion v = db.info().version;
    out << "CREATE TABLE " << quoteName(def.name) << "\n (\n";
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const auto& c = def.columns[i];
        out << "\t" << quoteName(c.name) << "\t" << typeText(c, v);
        if (c.autoNumber || c.autoGuid) out << " AUTOINCREMENT";
        // Boolean columns are always printed NOT NULL, whatever their `required` flag says.
        if (c.required || c.type == jet::ColumnType::Boolean) out << " NOT NULL";
        if (c.defaultValue) out << " DEFAULT " << *c.defaultValue;
        out << (i + 1 < def.columns.size() ? ",\n" : "\n");
    }
    out << ");\n";
    for (const auto& ix : def.indexes) {
        // Foreign-key indexes are not printed.
        if (ix.foreignKey) continue;
        out << "CREATE " << (ix.unique ? "UNIQUE " : "") << "INDEX " << quoteName(ix.name) << " ON "
            << quoteName(def.name) << " (";
        for (size_t k = 0; k < ix.columns.size(); ++k) {
            std::string name = "?";
            for (const auto& c : def.columns)
                if (c.number == ix.columns[k].columnNumber) name = c.name;
            out << (k ? ", " : "") << quoteName(name) << (ix.columns[k].ascending ? "" : " DESC");
        }
        out << ")";
        if (ix.primary) out << " PRIMARY";
        if (ix.ignoreNulls) out << " IGNORE NULL";
        // DISALLOW NULL is left off primary indexes, since PRIMARY is printed for them instead.
        if (ix.required && !ix.primary) out << " DISALLOW NULL";
        out << ";\n";
    }
    out << "\n";
}

// std::to_chars without a precision writes the shortest text that reads back to the same value.
// NaN and the infinities get fixed words instead.
template <class T>
std::string shortest(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::string csvQuote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

// One value as an export field: text quoted, Null empty, numbers with a dot, yes/no 1/0, binary in hex.
std::string csvField(const jet::Value& v, bool single) {
    using S = jet::Value::Storage;
    // The case numbers follow the order of the alternatives in jet::Value::Storage, so reordering
    // that variant changes the output.
    const S& s = v.storage();
    switch (s.index()) {
        case 0: return "";
        case 1: return v.asBool() ? "1" : "0";
        case 2: return std::to_string(v.asInt());
        case 3: {
            int64_t c = v.asCurrency().scaled;
            // The magnitude is taken in unsigned arithmetic so the most negative value can be
            // negated. Example: -12345 → "-1.2345".
            uint64_t mag = c < 0 ? uint64_t(0) - uint64_t(c) : uint64_t(c);
            char buf[48];
            std::snprintf(buf, sizeof buf, "%s%llu.%04llu", c < 0 ? "-" : "", (unsigned long long)(mag / 10000),
                          (unsigned long long)(mag % 10000));
            return buf;
        }
        // A Single is narrowed to float first, so 0.1f prints as "0.1" rather than its double
        // expansion 0.10000000149011612.
        case 4: return single ? shortest(static_cast<float>(v.asDouble())) : shortest(v.asDouble());
        case 5: return jet::formatDateTime(v.asDate());
        // Text is always quoted, so empty text ("") stays distinct from Null (an empty field).
        case 6: return csvQuote(v.asText());
        case 7: return hex(v.asBytes().data(), v.asBytes().size());
        case 8: return jet::guidToString(v.asGuid());
        case 9: return v.asDecimal().toString();
    }
    return "";
}

void addMdbReadCommands(CLI::App& mdb, Context& ctx) {
    auto args = std::make_shared<ReadArgs>();

    auto* tables = mdb.add_subcommand("tables", "List the user tables of a Jet file");
    addCommon(tables, *args, false, false);
    // --system is bound to its own flag, apart from the shared arguments.
    auto system = std::make_shared<bool>(false);
    tables->add_flag("--system", *system, "include system tables");
    tables->callback([&ctx, args, system] {
        auto db = openOrFail(ctx, *args);
        if (!db) return;
        auto names = db->tableNames(*system);
        if (!names) return ctx.failStatus(names.status(), args->file);
        for (const auto& n : *names) ctx.out << n << "\n";
    });

    auto* schema = mdb.add_subcommand("schema", "Print table definitions (columns, types, indexes)");
    addCommon(schema, *args, false, true);
    schema->callback([&ctx, args] {
        auto db = openOrFail(ctx, *args);
        if (!db) return;
        std::vector<std::string> names;
        // Either the named table or every user table is printed; printing stops at the first table
        // that fails to open.
        if (!args->table.empty()) {
            names.push_back(args->table);
        } else {
            auto all = db->tableNames(false);
            if (!all) return ctx.failStatus(all.status(), args->file);
            names = *all;
        }
        for (const auto& n : names) {
            jet::Table* t = tableOrFail(ctx, *db, n);
            if (!t) return;
            printSchema(ctx.out, *db, t->def());
        }
    });

    auto* exp = mdb.add_subcommand("export", "Write a table's rows as CSV (UTF-8, header row)");
    addCommon(exp, *args, true, true);
    exp->callback([&ctx, args] {
        auto db = openOrFail(ctx, *args);
        if (!db) return;
        jet::Table* t = tableOrFail(ctx, *db, args->table);
        if (!t) return;
        auto cur = t->scan();
        if (!cur) return ctx.failStatus(cur.status(), args->file);
        const auto& cols = t->def().columns;
        std::string line;
        for (size_t i = 0; i < cols.size(); ++i) line += (i ? "," : "") + csvQuote(cols[i].name);
        ctx.out << line << "\n";
        for (;;) {
            auto more = (*cur)->next();
            // A read error after some rows leaves those rows already written to the output.
            if (!more) return ctx.failStatus(more.status(), args->file);
            if (!*more) break;
            line.clear();
            const jet::Row& r = (*cur)->row();
            for (size_t i = 0; i < r.size(); ++i) {
                if (i) line += ',';
                // The Single test is bounds-checked, since a row could have more values than the
                // definition has columns.
                line += csvField(r[i], i < cols.size() && cols[i].type == jet::ColumnType::Single);
            }
            ctx.out << line << "\n";
        }
    });

    auto* count = mdb.add_subcommand("count", "Print a table's row count");
    addCommon(count, *args, true, true);
    count->callback([&ctx, args] {
        auto db = openOrFail(ctx, *args);
        if (!db) return;
        jet::Table* t = tableOrFail(ctx, *db, args->table);
        if (!t) return;
        // Counts by scanning every row through the cursor.
        auto cur = t->scan();
        if (!cur) return ctx.failStatus(cur.status(), args->file);
        uint64_t n = 0;
        for (;;) {
            auto more = (*cur)->next();
            if (!more) return ctx.failStatus(more.status(), args->file);
            if (!*more) break;
            ++n;
        }
        ctx.out << n << "\n";
    });
}

}  // namespace cli

// The engine's public interface: open or create a Jet 3 / Jet 4 file, read its catalog and table definitions,
// scan and change rows, look rows up through indexes, group changes into transactions, check integrity.
// Everything above jet/ uses this header only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Status.h"
#include "jet/Value.h"

namespace jet {

namespace file {
class Env;  // jet/file/Env.h
}

enum class JetVersion { Jet3, Jet4 };

struct DatabaseInfo {
    JetVersion version = JetVersion::Jet4;
    uint32_t pageSize = 4096;
    uint32_t pageCount = 0;
    uint16_t codePage = 0;
    uint16_t sortOrder = 0;    // sort LCID of the database (1033 = General)
    uint16_t sortVersion = 0;  // Jet 4: 0 = legacy General, 1 = General
    DateTime created{};
    bool hasPassword = false;
    bool encoded = false;  // pages encoded with RC4
};

// Text order of a database: the sort key the engine's indexes order texts by. Texts whose keys are equal are
// equal for the engine (letters compare without regard to case; accents count).
enum class TextOrder {
    General97,      // Jet 3 "General"
    GeneralLegacy,  // Jet 4 "General" as the older Jet 4 engines wrote it (sort version 0)
    General,        // Jet 4 "General" (sort version 1)
    // Sort version 0 as later engines key it: a letter that sorts as two ("ß" as "ss", "æ" as "ae") takes one
    // place, not two, when accent and unprintable codes are placed. Found in files they wrote.
    GeneralLegacyLate,
};

// The order for a file of `version` whose sort order is `sortOrder` (LCID) at `sortVersion`. Orders other than
// General are keyed as General.
TextOrder textOrderFor(JetVersion version, uint16_t sortOrder, uint16_t sortVersion);
inline TextOrder textOrderOf(const DatabaseInfo& info) {
    return textOrderFor(info.version, info.sortOrder, info.sortVersion);
}

// Sort key of a UTF-8 text. Keys compare as unsigned byte strings in the engine's order.
Bytes textSortKey(std::string_view text, TextOrder order);
inline Bytes textSortKey(const DatabaseInfo& info, std::string_view text) {
    return textSortKey(text, textOrderOf(info));
}

// <0, 0, >0 as `a` sorts before, equal to, or after `b`.
int compareTexts(std::string_view a, std::string_view b, TextOrder order);

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::Text;
    uint16_t number = 0;  // column number as stored (stable across deleted columns)
    uint16_t length = 0;  // bytes (Jet 4 text: 2 per character)
    uint8_t flags = 0;    // raw flags byte
    bool fixed = false;   // stored in the fixed area
    bool autoNumber = false;
    bool autoGuid = false;
    bool required = false;                    // from column properties
    bool allowZeroLength = true;              // from column properties
    std::optional<std::string> defaultValue;  // the DefaultValue property's expression text
    uint8_t precision = 0, scale = 0;         // Numeric
    uint16_t sortOrder = 0;                   // text: sort LCID
    uint16_t codePage = 0;                    // Jet 3 text
    // Maximum number of characters for text columns.
    uint16_t maxChars(JetVersion v) const { return v == JetVersion::Jet4 ? length / 2 : length; }
};

struct IndexColumnDef {
    uint16_t columnNumber = 0;  // ColumnDef::number
    bool ascending = true;
};

struct IndexDef {
    std::string name;
    int number = 0;     // logical index number
    int realIndex = 0;  // the physical index it shares
    std::vector<IndexColumnDef> columns;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
    bool foreignKey = false;
    uint32_t rootPage = 0;
};

struct TableDef {
    std::string name;
    uint32_t definitionPage = 0;
    bool system = false;
    uint32_t rowCount = 0;
    uint32_t nextAutoNumber = 0;
    std::vector<ColumnDef> columns;  // in column-number order
    std::vector<IndexDef> indexes;

    // Position in `columns` of a column, name matched without regard to case; -1 when absent.
    int findColumn(std::string_view name) const;
};

// Address of a row: data page and slot. A row keeps its address for life (rows that grow are forwarded).
struct RowId {
    uint32_t page = 0;
    uint16_t slot = 0;
    bool operator==(const RowId&) const = default;
    auto operator<=>(const RowId&) const = default;
};

using Row = std::vector<Value>;                    // one value per TableDef::columns entry
using NewRow = std::vector<std::optional<Value>>;  // absent = let the engine fill it (default value, autonumber, Null)

// Full scan in the engine's natural order: data pages in usage-map order, rows in slot order.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Moves to the next live row; false at the end.
    virtual Result<bool> next() = 0;
    virtual RowId rowId() const = 0;
    virtual const Row& row() const = 0;
};

struct ColumnSpec {
    std::string name;
    ColumnType type = ColumnType::Text;
    uint16_t size = 0;  // text: characters; others: ignored
    bool autoNumber = false;
    bool required = false;
    bool allowZeroLength = false;
    std::optional<std::string> defaultValue;
};

struct IndexSpec {
    std::string name;
    std::vector<std::pair<std::string, bool>> columns;  // name, ascending
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
};

struct TableSpec {
    std::string name;
    std::vector<ColumnSpec> columns;
    std::vector<IndexSpec> indexes;
};

class Table {
public:
    virtual ~Table() = default;
    virtual const TableDef& def() const = 0;

    virtual Result<std::unique_ptr<Cursor>> scan() = 0;
    virtual Result<Row> read(RowId id) = 0;  // NotFound when the row is deleted

    // Every change keeps all indexes exact and is all-or-nothing.
    virtual Result<RowId> insert(const NewRow& values) = 0;
    virtual Status update(RowId id, const Row& values) = 0;
    virtual Status remove(RowId id) = 0;

    // Rows whose key in index `indexNumber` (IndexDef::number) equals `key` (one value per index column),
    // in index order.
    virtual Result<std::vector<RowId>> seekEqual(int indexNumber, const std::vector<Value>& key) = 0;
    // Rows whose key lies between `low` and `high` (either may be empty for an open end), in index order.
    virtual Result<std::vector<RowId>> seekRange(int indexNumber, const std::vector<Value>& low, bool lowInclusive,
                                                 const std::vector<Value>& high, bool highInclusive) = 0;

    // Adds a column; existing rows read it as Null. Constraint 3191 when the name exists.
    virtual Status addColumn(const ColumnSpec& column) = 0;
};

struct OpenOptions {
    std::string password;
    bool readOnly = false;
    size_t cachePages = 4096;   // bound on pages held in memory
    uint16_t textCodePage = 0;  // Jet 3 text: Windows code page of the machine that wrote it; 0 = the header's
    // A reader kept out by a program that holds the file exclusively (perhaps finishing a commit) tries again for
    // this long before it gives up with 3051.
    int lockWaitMs = 2000;
    // The files are reached through this (tests give an in-memory or a failing one); the system's files when null.
    file::Env* env = nullptr;
};

struct CreateOptions {
    JetVersion version = JetVersion::Jet4;
    std::string password;
    uint16_t sortOrder = 1033;  // General
    file::Env* env = nullptr;   // as OpenOptions::env
    uint16_t sortVersion = 0;   // Jet 4: 0 = legacy General, 1 = General
};

struct CheckReport {
    std::vector<std::string> problems;  // empty when the file is sound
    std::vector<std::string> warnings;  // what the engine mends by itself (a stale autonumber seed)
    bool ok() const { return problems.empty(); }
};

class Database {
public:
    virtual ~Database() = default;

    // A writer holds the file exclusively; readers (readOnly) share it with each other and never with a writer.
    // Errors: NotFound (3024) for a missing file, Corruption (3343) for a file that is not a Jet database,
    // InvalidArgument 3031 for a wrong password, Locked (3045/3050/3051) when another program holds it: 3045 for a
    // writer while readers hold the file, 3051 for either while a writer does. Corruption 3049 when the journal of
    // an interrupted change was not written for the file as it is now: the journal is set aside, the file untouched.
    static Result<std::unique_ptr<Database>> open(const std::string& path, const OpenOptions& options = {});
    static Result<std::unique_ptr<Database>> create(const std::string& path, const CreateOptions& options = {});

    virtual const std::string& path() const = 0;
    virtual const DatabaseInfo& info() const = 0;
    virtual bool readOnly() const = 0;

    virtual Result<std::vector<std::string>> tableNames(bool includeSystem = false) = 0;
    // A table by name, matched without regard to case; NotFound (3078) when absent. Owned by the database.
    virtual Result<Table*> table(std::string_view name) = 0;
    virtual Result<Table*> createTable(const TableSpec& spec) = 0;

    // Changes between begin() and commit() are durable together; rollback() or a crash undoes them.
    // Changes made outside an explicit transaction are committed by the engine itself (see autoCommit()).
    virtual Status begin() = 0;
    virtual Status commit() = 0;
    virtual Status rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Outside an explicit transaction: commits pending changes when the last commit is older than `interval`.
    virtual Status autoCommit() = 0;
    // Outside an explicit transaction: commits pending changes now (the end of a statement).
    virtual Status flush() { return autoCommit(); }

    virtual Result<CheckReport> check() = 0;
};

struct CompactOptions {
    std::string password;   // the password of the file to compact (the new file keeps the one the file holds)
    bool dataOnly = false;  // carry over the tables and relationships of a file that also holds queries, forms ...
};

struct CompactReport {
    std::string output;  // the file written
    uint64_t sizeBefore = 0, sizeAfter = 0;
    size_t tables = 0, rows = 0, relationships = 0;
    std::vector<std::string> notCarried;  // what could not be carried over (rows, tables, relationships) and why
    std::vector<std::string> leftBehind;  // what is not carried over by design (queries with dataOnly, the writing
                                          // program's own system tables)
    std::vector<std::string> notes;       // what the new file does differently (an RC4-encoded file is not encoded)
};

// Writes a compacted copy of the database at `in` to `out`: the same version, sort order and password, every table
// with its columns, their properties and its indexes, every row (in primary-key order where there is one), the
// relationships, autonumber seeds just past each column's highest value. `in` is opened read-only and never
// changed; `out` is written under a temporary name in its folder, checked, and only then given its name. Rows and
// tables that cannot be read or written are listed in the report, so a damaged file comes out sound.
// Errors: 3204 when `out` exists; 3251 for a file holding queries, forms, reports, macros or modules unless
// `dataOnly`; Corruption when the new file fails its integrity check (nothing is left behind); the open errors.
Result<CompactReport> compactDatabase(const std::string& in, const std::string& out,
                                      const CompactOptions& options = {});
// The same in place: `in` is replaced by its compacted copy only once that copy has passed its check, and is kept
// as `in` + ".bak" (3204 when that file exists).
Result<CompactReport> compactInPlace(const std::string& in, const CompactOptions& options = {});

}  // namespace jet

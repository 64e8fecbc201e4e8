// The record-set interface every operation uses: databases opened by connect string, record sets over
// " SELECT * FROM ..." statements with the engine's dynaset semantics, DELETE statements, field creation.
// Every failure is an archive::DbError carrying the engine's error number and description.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/Value.h"

namespace jet {
class Database;
}

namespace archive {

using jet::Value;

class DbError : public std::runtime_error {
public:
    DbError(int number, std::string description);
    int number() const { return m_number; }
    const std::string& description() const { return m_description; }

private:
    int m_number;
    std::string m_description;
};

// Field types as the record-set interface names them (DAO's dbBoolean ... dbMemo).
enum class FieldType {
    Boolean,
    Byte,
    Integer,
    Long,
    Currency,
    Single,
    Double,
    Date,
    Binary,
    Text,
    LongBinary,
    Memo,
    Guid,
    Decimal
};

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters for text, bytes otherwise
};

// A new field for Database::appendField.
struct FieldSpec {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;
    std::optional<std::string> defaultValue;
    std::optional<bool> allowZeroLength;
};

class RecordSet;

// Rows added, changed and deleted in one table.
struct TableChanges {
    long added = 0;
    long changed = 0;
    long deleted = 0;
    long total() const { return added + changed + deleted; }
};
// By file (the local path the engine opened), then by table (as the table names itself).
using ChangeCounts = std::map<std::string, std::map<std::string, TableChanges>>;
enum class ChangeKind { Added, Changed, Deleted };

class Database {
public:
    virtual ~Database() = default;
    virtual const std::string& path() const = 0;

    virtual std::unique_ptr<RecordSet> openRecordset(const std::string& sql) = 0;
    // Runs a "DELETE * FROM ..." statement; returns the number of rows deleted.
    virtual long execute(const std::string& sql) = 0;

    virtual bool hasTable(const std::string& table) = 0;
    virtual std::vector<FieldInfo> tableFields(const std::string& table) = 0;        // 3265 for a missing table
    virtual void appendField(const std::string& table, const FieldSpec& field) = 0;  // 3191 when it exists

    virtual void beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollback() = 0;
    virtual void close() = 0;
};

// The one engine object of the program.
class Engine {
public:
    static Engine& instance();
    // Opens by a connect string ";DATABASE=<path>;PWD=<password>" (a non-empty `name` takes the place of the
    // DATABASE part). The path goes through the PathResolver.
    // Errors: 3024 file not found, 3031 not a valid password, 3044 / 3055 bad path, 3343 not a database format.
    std::shared_ptr<Database> openDatabase(const std::string& name, bool exclusive, bool readOnly,
                                           const std::string& connect);
    // Wraps an engine database that is already open (a file just created, a test double).
    std::shared_ptr<Database> adopt(std::unique_ptr<jet::Database> db);
    // Commits now what every database still open has changed outside a transaction (what the engine would commit
    // within a second or on close). An explicit transaction is left to its owner.
    void flushAll();

    // Rows written through record sets and statements since the last reset, counted when the engine took them.
    const ChangeCounts& changes() const { return m_changes; }
    void resetChanges() { m_changes.clear(); }
    void countChange(const std::string& file, const std::string& table, ChangeKind kind);

    // A dry run: every database open now, and every one opened until endDryRun(), holds all it changes in one
    // transaction that nothing commits (flushAll() and the automatic commit leave it alone); a database closed in
    // between undoes its own. endDryRun() rolls back those still open, so every file is left as it was.
    void beginDryRun();
    void endDryRun();
    bool dryRun() const { return m_dryRun; }

private:
    std::vector<std::weak_ptr<Database>> m_open;
    ChangeCounts m_changes;
    bool m_dryRun = false;
};

// The parts of a connect string such as ";DATABASE=C:\X\A.MDB;PWD=ZUPE". Keys match without regard to case;
// a value runs to the next ';'.
struct ConnectString {
    std::string database;
    std::string password;
    static ConnectString parse(const std::string& text);
};

// Windows paths on other systems. A path with a drive letter or backslashes resolves against the drive root, the
// folder that stands for C:\ (every drive letter maps to it): each component is matched without regard to case,
// with the trailing blanks and dots that Windows drops removed. Other paths are used as they stand, and on
// Windows every path is.
class PathResolver {
public:
    static PathResolver& instance();

    // Explicit root (--drive-root or VORLIX_DRIVE_ROOT); an empty path clears it.
    void setDriveRoot(const std::filesystem::path& root);
    // Takes VORLIX_DRIVE_ROOT when it is set and no explicit root is; returns whether a root is now known.
    bool useEnvironment();
    // Without an explicit root: the parent of the installation folder above `archive`, the outermost folder that
    // holds Sys/VORLIX_sys.mdb or Sys/VORLIXEXP_sys.mdb. Returns whether a root is now known.
    bool discoverFrom(const std::filesystem::path& archive);
    const std::filesystem::path& driveRoot() const;
    bool hasDriveRoot() const;

    static bool isWindowsPath(const std::string& path);
    // The local file a path names.
    std::filesystem::path resolve(const std::string& path) const;
    // A local path as Windows sees it ("C:\DIZUVEVAZ\DATI\ARK.MDB"); paths outside the drive root and
    // Windows paths come back unchanged.
    std::string windowsPath(const std::string& path) const;

    // The installation folder above `archive` (see discoverFrom); empty when there is none.
    static std::filesystem::path findInstallation(const std::filesystem::path& archive);

private:
    std::filesystem::path m_explicitRoot;
    std::filesystem::path m_discoveredRoot;
};

// How the operations read a field: Null as the empty text, Null as 0.
std::string textOf(const Value& v);
double numberOf(const Value& v);

// A dynaset over the rows of a statement.
class RecordSet {
public:
    virtual ~RecordSet() = default;

    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    virtual void moveNext() = 0;
    virtual void movePrevious() = 0;
    virtual long recordCount() const = 0;
    virtual long absolutePosition() const = 0;
    // How far a walk over the set has come, for progress displays: the rows before the current one and the rows
    // the set selected when it was opened or requeried (deleted ones counted in both). Never moves, never fails:
    // {0, 0} for a closed set or one that cannot tell.
    struct Walk {
        long done = 0;
        long total = 0;
    };
    virtual Walk walk() const { return {}; }

    virtual const std::vector<FieldInfo>& fields() const = 0;
    // Value of a field of the current row (3021 without one, 3265 for an unknown name).
    virtual Value field(const std::string& name) const = 0;
    // Between edit()/addNew() and update().
    virtual void setField(const std::string& name, const Value& value) = 0;

    virtual void edit() = 0;
    virtual void addNew() = 0;
    virtual void update() = 0;
    virtual void cancelUpdate() = 0;
    virtual void deleteRow() = 0;
    virtual void requery() = 0;
    virtual void close() = 0;

    std::string fieldText(const std::string& name) const { return textOf(field(name)); }
    double fieldNumber(const std::string& name) const { return numberOf(field(name)); }
};

}  // namespace archive

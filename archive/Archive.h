// The record-set interface every operation uses: databases opened by connect string, record sets over
// " SELECT * FROM ..." statements with the engine's dynaset semantics, DELETE statements, field creation.
// Every failure is an archive::DbError carrying the engine's error number and description.
#pragma once

#include <cstdint>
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
enum class FieldType { Boolean, Byte, Integer, Long, Currency, Single, Double, Date, Binary, Text, LongBinary, Memo,
                       Guid, Decimal };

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

class Database {
public:
    virtual ~Database() = default;
    virtual const std::string& path() const = 0;

    virtual std::unique_ptr<RecordSet> openRecordset(const std::string& sql) = 0;
    // Runs a "DELETE * FROM ..." statement; returns the number of rows deleted.
    virtual long execute(const std::string& sql) = 0;

    virtual bool hasTable(const std::string& table) = 0;
    virtual std::vector<FieldInfo> tableFields(const std::string& table) = 0;  // 3265 for a missing table
    virtual void appendField(const std::string& table, const FieldSpec& field) = 0;  // 3191 when it exists

    virtual void beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollback() = 0;
    virtual void close() = 0;

    virtual jet::Database& engine() = 0;
};

// The one engine object of the program.
class Engine {
public:
    static Engine& instance();
    // Opens by a connect string ";DATABASE=<path>;PWD=<password>".
    // Errors: 3024 file not found, 3031 not a valid password, 3044 / 3055 bad path, 3343 not a database format.
    std::shared_ptr<Database> openDatabase(const std::string& name, bool exclusive, bool readOnly,
                                           const std::string& connect);
};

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
};

}  // namespace archive

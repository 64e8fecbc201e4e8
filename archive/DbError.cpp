/*
 * Builds the engine-style errors that every operation throws. Each helper hands a fixed number and
 * message to raise, which always throws a DbError, so no helper returns. fromStatus turns an
 * engine status into one of these errors: first by the engine error number the status carries,
 * then, when that number is 0, by its status code. Callers pass the file path, and optionally a
 * table name, so that the messages can quote them.
 */
#include "archive/Archive.h"
#include "archive/EngineErrors.h"

namespace archive {

// what() holds the number and the text together, e.g. "3021 No current record.", while
// description() returns the text alone.
DbError::DbError(int number, std::string description)
    : std::runtime_error(std::to_string(number) + " " + description),
      m_number(number),
      m_description(std::move(description)) {}

namespace errors {

// The single place that throws; each helper below relies on it never returning.
void raise(int number, const std::string& description) { throw DbError(number, description); }

void noCurrentRecord() { raise(3021, "No current record."); }
void updateWithoutEdit() { raise(3020, "Update or CancelUpdate without AddNew or Edit."); }
void itemNotFound() { raise(3265, "Item not found in this collection."); }
void tableNotFound(const std::string& name) {
    raise(3078, "The Microsoft Jet database engine cannot find the input table or query '" + name +
                    "'. Make sure it exists and that its name is spelled correctly.");
}
void tooFewParameters(int expected) { raise(3061, "Too few parameters. Expected " + std::to_string(expected) + "."); }
void syntaxError(const std::string& expression) {
    raise(3075, "Syntax error (missing operator) in query expression '" + expression + "'.");
}
void fromClauseError() { raise(3131, "Syntax error in FROM clause."); }
void invalidStatement() {
    raise(3129, "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
}
void cannotExecuteSelect() { raise(3065, "Cannot execute a select query."); }
void criteriaMismatch() { raise(3464, "Data type mismatch in criteria expression."); }
void conversionError() { raise(3421, "Data type conversion error."); }
void fieldTooSmall() {
    raise(3163,
          "The field is too small to accept the amount of data you attempted to add. Try inserting or pasting less "
          "data.");
}
void fieldDefinedTwice() { raise(3191, "Cannot define field more than once."); }
void requiredNull(const std::string& table, const std::string& field) {
    raise(3314, "The field '" + table + "." + field +
                    "' cannot contain a Null value because the Required property for this field is set to True. "
                    "Enter a value in this field.");
}
void zeroLengthRefused(const std::string& table, const std::string& field) {
    raise(3315, "Field '" + table + "." + field + "' cannot be a zero-length string.");
}
void recordDeleted() { raise(3167, "Record is deleted."); }
void objectClosed() { raise(3420, "Object invalid or no longer set."); }
void queryTooComplex() { raise(3360, "Query is too complex."); }

// The switch cases have no break, yet nothing falls through, since every helper they call throws.
void fromStatus(const jet::Status& status, const std::string& path, const std::string& name) {
    const std::string& msg = status.message();
    switch (status.engineError()) {
        // Only an engine error number of 0 goes on to the status-code switch; any nonzero number
        // is decided here.
        case 0: break;
        case 3021: noCurrentRecord();
        case 3024: raise(3024, "Could not find file '" + path + "'.");
        case 3031: raise(3031, "Not a valid password.");
        case 3044:
            raise(3044, "'" + path +
                            "' is not a valid path. Make sure that the path name is spelled correctly and that you "
                            "are connected to the server on which the file resides.");
        case 3045: raise(3045, "Could not use '" + path + "'; file already in use.");
        case 3050: raise(3050, "Could not lock file.");
        case 3051:
            raise(3051, "The Microsoft Jet database engine cannot open the file '" + path +
                            "'. It is already opened exclusively by another user, or you need permission to view "
                            "its data.");
        case 3055: raise(3055, "Not a valid file name.");
        // Without a caller-supplied name, the status message is quoted as the table name.
        case 3078: tableNotFound(name.empty() ? msg : name);
        case 3163: fieldTooSmall();
        case 3191: fieldDefinedTwice();
        case 3343: raise(3343, "Unrecognized database format '" + path + "'.");
        // A number not listed here keeps its own value and carries the status message as its
        // description.
        default: raise(status.engineError(), msg);
    }
    switch (status.code()) {
        case jet::StatusCode::NotFound:
            // With a table name, NotFound means the table is missing (3078); without one, it means
            // the file is (3024).
            if (!name.empty()) tableNotFound(name);
            raise(3024, "Could not find file '" + path + "'.");
        case jet::StatusCode::Corruption:
            raise(3049, "Cannot open database '" + path +
                            "'. It may not be a database that your application recognizes, or the file may be "
                            "corrupt.");
        case jet::StatusCode::Locked: raise(3050, "Could not lock file.");
        case jet::StatusCode::IoError: raise(3043, "Disk or network error.");
        case jet::StatusCode::NotSupported: raise(3251, "Operation is not supported for this type of object.");
        case jet::StatusCode::Cancelled: raise(3059, "Operation canceled by user.");
        // Every other status code becomes 3000, with the status message quoted inside the text.
        default: raise(3000, "Reserved error (" + msg + "); there is no message for this error.");
    }
}

}  // namespace errors
}  // namespace archive

// The engine's numbered errors as the record-set layer raises them.
#pragma once

#include <string>

#include "archive/Archive.h"
#include "jet/Status.h"

namespace archive::errors {

// Each helper here is declared noreturn: it always throws. A call can therefore end a branch of a
// function that returns a value, as toText and convertForColumn do after their last case.
[[noreturn]] void raise(int number, const std::string& description);

[[noreturn]] void noCurrentRecord();                                                      // 3021
[[noreturn]] void updateWithoutEdit();                                                    // 3020
[[noreturn]] void itemNotFound();                                                         // 3265
[[noreturn]] void tableNotFound(const std::string& name);                                 // 3078
[[noreturn]] void tooFewParameters(int expected);                                         // 3061
[[noreturn]] void syntaxError(const std::string& expression);                             // 3075
[[noreturn]] void fromClauseError();                                                      // 3131
[[noreturn]] void invalidStatement();                                                     // 3129
[[noreturn]] void cannotExecuteSelect();                                                  // 3065
[[noreturn]] void criteriaMismatch();                                                     // 3464
[[noreturn]] void conversionError();                                                      // 3421
[[noreturn]] void fieldTooSmall();                                                        // 3163
[[noreturn]] void fieldDefinedTwice();                                                    // 3191
// The table and field names given here fill the message text.
[[noreturn]] void requiredNull(const std::string& table, const std::string& field);       // 3314
[[noreturn]] void zeroLengthRefused(const std::string& table, const std::string& field);  // 3315
[[noreturn]] void recordDeleted();                                                        // 3167
[[noreturn]] void objectClosed();                                                         // 3420
[[noreturn]] void queryTooComplex();                                                      // 3360

// A failed engine call. `path` and `name` fill the texts that name a file or a table.
[[noreturn]] void fromStatus(const jet::Status& status, const std::string& path = {}, const std::string& name = {});
// Passes an OK status through and throws for any other, so it suits calls whose only result is a
// status. Unlike fromStatus, it cannot name a table.
inline void check(const jet::Status& status, const std::string& path = {}) {
    if (!status.isOk()) fromStatus(status, path);
}

}  // namespace archive::errors

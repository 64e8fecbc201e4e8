// The statements the record-set layer understands, parsed and bound to a table:
//   SELECT * | field {, field} FROM table [WHERE condition] [ORDER BY field [ASC|DESC] {, field [ASC|DESC]}]
//   DELETE [*] FROM table [WHERE condition]
// Conditions: = <> < > <= >=, AND, OR, NOT, parentheses, IS [NOT] NULL, text literals in double (or single) quotes
// with a doubled quote standing for one, unquoted numbers, field names in any case or in brackets, LEN(...).
// Keywords match in any case. A condition is true, false or unknown (Null) as the engine evaluates it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/Jet.h"

namespace archive {

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

struct Expr {
    enum class Kind { Literal, Field, Len, Not, And, Or, Compare, IsNull };
    Kind kind = Kind::Literal;
    CompareOp op = CompareOp::Eq;
    bool negated = false;  // IS NOT NULL
    jet::Value literal;
    std::string name;  // field as written
    int column = -1;   // position in the row once bound
    std::unique_ptr<Expr> a, b;
};

struct OrderKey {
    std::string name;
    int column = -1;
    bool descending = false;
};

struct SelectedField {
    std::string name;  // as written
    int column = -1;   // position in the row once bound
};

struct Statement {
    enum class Kind { Select, Delete };
    Kind kind = Kind::Select;
    std::vector<SelectedField> fields;  // a SELECT's field list in the order written; empty for *
    std::string table;
    std::unique_ptr<Expr> where;
    std::string whereText;
    std::vector<OrderKey> orderBy;
    std::string orderText;

    // Throws DbError: 3129 not a SELECT or DELETE, 3131 bad FROM clause, 3075 bad condition or ordering.
    static Statement parse(const std::string& sql);
    // Resolves field names against the table. Throws 3061 for names the table lacks (the engine takes them for
    // parameters) and 3464 for a comparison of text with a number.
    void bind(const jet::TableDef& def, jet::TextOrder order = jet::TextOrder::General);

    // An equality of a field with a literal that must hold for the whole condition to be true; used to answer
    // through an index. Null when there is none.
    const Expr* equalityOn(int column) const;
    // The positions of the selected fields once bound, in the order written; empty for *.
    std::vector<int> selectedColumns() const;
    bool matches(const jet::Row& row) const;

    jet::TextOrder order = jet::TextOrder::General;
};

// Values as conditions and orderings compare them; Null sorts first. Text without regard to case.
int compareValues(const jet::Value& a, const jet::Value& b, jet::TextOrder order = jet::TextOrder::General);

}  // namespace archive

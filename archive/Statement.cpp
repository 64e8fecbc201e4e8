/*
 * Parses SELECT and DELETE statements into a Statement, binds their names to a table definition
 * and evaluates the WHERE condition against rows. tokenize turns the text into tokens that always
 * end with an End token. Statement::parse walks those tokens and hands the condition to
 * ExprParser, a recursive-descent parser that nests OR, then AND, then NOT, then comparisons, then
 * operands. bind must run before matches, equalityOn or selectedColumns: it fills each column
 * position, counts unknown names and type-checks comparisons. condition and operandValue then
 * evaluate the tree recursively with three-valued logic, where only True matches a row.
 */
#include "archive/Statement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "archive/EngineErrors.h"
#include "archive/TextCompare.h"

namespace archive {

using jet::Value;

namespace {

enum class Tok { Ident, Number, String, Op, End, Bad };

// begin and end are offsets into the statement text, used to cut the WHERE and ORDER BY text as
// written. bracketed marks a [name], which is never taken for a keyword.
struct Token {
    Tok type = Tok::End;
    std::string text;  // identifier, operator or the string's content
    Value number;
    size_t begin = 0;
    size_t end = 0;
    bool bracketed = false;
};

// Character classes of the statement's syntax, in plain ASCII: every statement is read the same whatever locale the
// program runs in, and without a library call per character.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes from 0x80 up count as name characters, so accented letters in any byte encoding stay
// inside one identifier.
bool identChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// `b` is an upper-case keyword.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only `a` is folded to upper case, so a lower-case `b` would never match.
    for (size_t i = 0; i < b.size(); ++i)
        if (upper(a[i]) != b[i]) return false;
    return true;
}

// The list always ends with an End token at the text's length, so the parser may look one token
// past any non-End token. After the first Bad token, scanning stops and End is appended; the
// parser then fails on Bad as on any unexpected token.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    out.reserve(s.size() / 4 + 4);
    size_t i = 0;
    while (true) {
        while (i < s.size() && isBlank(s[i])) ++i;
        Token t;
        t.begin = i;
        if (i >= s.size()) {
            t.type = Tok::End;
            t.end = i;
            out.push_back(std::move(t));
            return out;
        }
        char c = s[i];
        // A doubled quote of the same kind stands for one, so 'it''s' gives it's, and a quote of
        // the other kind is plain content. Without a closing quote the token becomes Bad, keeping
        // the content read so far.
        if (c == '"' || c == '\'') {
            t.type = Tok::String;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                size_t quote = s.find(c, i);
                if (quote == std::string::npos) {
                    t.text.append(s, i, std::string::npos);
                    i = s.size();
                    break;
                }
                t.text.append(s, i, quote - i);
                i = quote;
                if (i + 1 < s.size() && s[i + 1] == c) {
                    t.text += c;
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            if (!closed) t.type = Tok::Bad;
        } else if (c == '[') {
            size_t close = s.find(']', i + 1);
            if (close == std::string::npos) {
                t.type = Tok::Bad;
                i = s.size();
            } else {
                t.type = Tok::Ident;
                t.bracketed = true;
                t.text = s.substr(i + 1, close - i - 1);
                i = close + 1;
            }
        } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            size_t j = i;
            bool real = false;
            while (j < s.size() && isDigit(s[j])) ++j;
            if (j < s.size() && s[j] == '.') {
                real = true;
                ++j;
                while (j < s.size() && isDigit(s[j])) ++j;
            }
            // The exponent is taken only when a digit follows the e and its optional sign. In "1e"
            // the e stays unread, and the letter right after the number then makes the token Bad.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && isDigit(s[k])) {
                    real = true;
                    j = k;
                    while (j < s.size() && isDigit(s[j])) ++j;
                }
            }
            std::string digits = s.substr(i, j - i);
            t.type = Tok::Number;
            int64_t whole = 0;
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
            // Plain digits that fit in int64 give an integer; a fraction, an exponent or an
            // overflow goes through strtod. So "12" gives integer 12, while "12.0" and
            // "99999999999999999999" give doubles.
            if (!real && ec == std::errc() && p == digits.data() + digits.size())
                t.number = Value(whole);
            else
                t.number = Value(std::strtod(digits.c_str(), nullptr));
            t.text = digits;
            i = j;
            // A number run into letters ("12abc") is no token the engine accepts.
            if (i < s.size() && identChar(s[i])) t.type = Tok::Bad;
        } else if (identChar(c)) {
            t.type = Tok::Ident;
            size_t j = i;
            while (j < s.size() && identChar(s[j])) ++j;
            t.text = s.substr(i, j - i);
            i = j;
        } else {
            // The two-character comparisons are tried first so that "<=" is not read as "<" then
            // "=". Any character outside the listed set becomes Bad.
            t.type = Tok::Op;
            static const char* kTwo[] = {"<>", "<=", ">="};
            bool two = false;
            for (const char* op : kTwo)
                if (s.compare(i, 2, op) == 0) {
                    t.text = op;
                    i += 2;
                    two = true;
                    break;
                }
            if (!two) {
                if (std::string_view("=<>()*,-+").find(c) == std::string_view::npos) t.type = Tok::Bad;
                t.text = std::string(1, c);
                ++i;
            }
        }
        t.end = i;
        bool bad = t.type == Tok::Bad;
        out.push_back(std::move(t));
        if (bad) {
            Token end;
            end.begin = end.end = s.size();
            out.push_back(end);
            return out;
        }
    }
}

// ParseFail and TooComplex are thrown only inside the condition parser; Statement::parse turns
// them into engine errors.
struct ParseFail {};
struct TooComplex {};

// Deepest condition the parser builds: nested parentheses, NOTs and LEN calls, and chains of operators (which nest
// as deeply as they are long). The parser, the binding and the evaluation all recurse over the condition, so a
// deeper one is refused as too complex before it can exhaust the stack.
constexpr int kMaxConditionDepth = 1000;

bool isKeyword(const Token& t, std::string_view word) {
    return t.type == Tok::Ident && !t.bracketed && sameWord(t.text, word);
}

// Plain names may not be reserved words. NULL and LEN are not in this list: operand checks for
// them before it tries a field name.
bool reservedWord(const Token& t) {
    static constexpr std::string_view kWords[] = {"AND",  "OR",     "NOT",    "WHERE", "ORDER", "BY",
                                                  "FROM", "SELECT", "DELETE", "IS",    "ASC",   "DESC"};
    // No reserved word is longer than six letters.
    if (t.type != Tok::Ident || t.bracketed || t.text.size() > 6) return false;
    for (std::string_view w : kWords)
        if (sameWord(t.text, w)) return true;
    return false;
}

// The parser reads the caller's token vector from a start position, and orExpr is its entry point.
// pos() then tells where the condition ended, which the caller checks against ORDER BY or End. AND
// and OR are left-associative: a OR b OR c builds Or(Or(a,b),c).
class ExprParser {
public:
    ExprParser(const std::vector<Token>& toks, size_t pos) : m_t(toks), m_pos(pos) {}
    size_t pos() const { return m_pos; }

    std::unique_ptr<Expr> orExpr() {
        auto left = andExpr();
        while (isKeyword(peek(), "OR")) {
            ++m_pos;
            left = binary(Expr::Kind::Or, std::move(left), andExpr());
        }
        return left;
    }

private:
    const Token& peek() const { return m_t[m_pos]; }

    // One level deeper in the recursion of the parser (a parenthesis, NOT or LEN), for as long as it lives.
    class Nested {
    public:
        explicit Nested(int& depth) : m_depth(depth) {
            // The destructor undoes the count on normal return and when an exception unwinds.
            if (++m_depth > kMaxConditionDepth) throw TooComplex{};
        }
        ~Nested() { --m_depth; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        int& m_depth;
    };

    // Nodes not recorded (literals, fields) count as 1 and a missing child as 0. So a comparison
    // of two fields has height 2, and an AND of two such comparisons has height 3.
    int heightOf(const Expr* e) const {
        if (!e) return 0;
        auto it = m_height.find(e);
        return it == m_height.end() ? 1 : it->second;
    }

    // Because each link of an operator chain adds one level, a long chain of ANDs or ORs throws
    // TooComplex even without any parenthesis.
    std::unique_ptr<Expr> binary(Expr::Kind k, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b) {
        const int height = 1 + std::max(heightOf(a.get()), heightOf(b.get()));
        if (height > kMaxConditionDepth) throw TooComplex{};
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->a = std::move(a);
        e->b = std::move(b);
        m_height[e.get()] = height;
        return e;
    }

    std::unique_ptr<Expr> andExpr() {
        auto left = notExpr();
        while (isKeyword(peek(), "AND")) {
            ++m_pos;
            left = binary(Expr::Kind::And, std::move(left), notExpr());
        }
        return left;
    }

    // NOT binds looser than a comparison and tighter than AND, so NOT a = 1 AND b = 2 reads as
    // (NOT (a = 1)) AND (b = 2). Each NOT also counts one nesting level. Only child `a` is used.
    std::unique_ptr<Expr> notExpr() {
        if (isKeyword(peek(), "NOT")) {
            ++m_pos;
            Nested level(m_nesting);
            return binary(Expr::Kind::Not, notExpr(), nullptr);
        }
        return comparison();
    }

    // At most one comparison operator is taken. In a = 1 = 2 the trailing "= 2" is left over, and
    // parse then reports a syntax error. An operand with no operator is returned as is and later
    // tested for truth.
    std::unique_ptr<Expr> comparison() {
        auto left = operand();
        const Token& t = peek();
        if (t.type == Tok::Op) {
            static const std::pair<const char*, CompareOp> kOps[] = {{"=", CompareOp::Eq},  {"<>", CompareOp::Ne},
                                                                     {"<", CompareOp::Lt},  {">", CompareOp::Gt},
                                                                     {"<=", CompareOp::Le}, {">=", CompareOp::Ge}};
            for (auto [text, op] : kOps)
                if (t.text == text) {
                    ++m_pos;
                    auto e = binary(Expr::Kind::Compare, std::move(left), operand());
                    e->op = op;
                    return e;
                }
        }
        // IS must be followed by NULL, optionally with NOT in between; anything else fails.
        if (isKeyword(t, "IS")) {
            ++m_pos;
            bool negated = false;
            if (isKeyword(peek(), "NOT")) {
                ++m_pos;
                negated = true;
            }
            if (!isKeyword(peek(), "NULL")) throw ParseFail{};
            ++m_pos;
            auto e = binary(Expr::Kind::IsNull, std::move(left), nullptr);
            e->negated = negated;
            return e;
        }
        return left;
    }

    // The fresh node is a Literal holding Null, so the NULL keyword needs no more work. A sign
    // folds only into a directly following number: -5 gives integer -5, while -x fails.
    std::unique_ptr<Expr> operand() {
        const Token& t = peek();
        auto e = std::make_unique<Expr>();
        if (t.type == Tok::String) {
            e->literal = Value(t.text);
            ++m_pos;
        } else if (t.type == Tok::Number) {
            e->literal = t.number;
            ++m_pos;
        } else if (t.type == Tok::Op && (t.text == "-" || t.text == "+") && m_t[m_pos + 1].type == Tok::Number) {
            Value n = m_t[m_pos + 1].number;
            if (t.text == "-") n = n.isInt() ? Value(-n.asInt()) : Value(-n.asDouble());
            e->literal = n;
            m_pos += 2;
        } else if (t.type == Tok::Op && t.text == "(") {
            ++m_pos;
            Nested level(m_nesting);
            e = orExpr();
            if (peek().type != Tok::Op || peek().text != ")") throw ParseFail{};
            ++m_pos;
        } else if (isKeyword(t, "NULL")) {
            ++m_pos;
        } else if (isKeyword(t, "LEN") && m_t[m_pos + 1].type == Tok::Op && m_t[m_pos + 1].text == "(") {
            m_pos += 2;
            Nested level(m_nesting);
            e->kind = Expr::Kind::Len;
            e->a = orExpr();
            m_height[e.get()] = 1 + heightOf(e->a.get());
            if (m_height[e.get()] > kMaxConditionDepth) throw TooComplex{};
            if (peek().type != Tok::Op || peek().text != ")") throw ParseFail{};
            ++m_pos;
        } else if (t.type == Tok::Ident && (t.bracketed || !reservedWord(t))) {
            e->kind = Expr::Kind::Field;
            e->name = t.text;
            ++m_pos;
        } else {
            throw ParseFail{};
        }
        return e;
    }

    // The token vector is the caller's and must outlive the parser.
    const std::vector<Token>& m_t;
    size_t m_pos;
    int m_nesting = 0;
    std::unordered_map<const Expr*, int> m_height;  // of the operator nodes built so far
};

// Cuts [from, to) and strips blanks at both ends, for whereText, orderText and error messages.
std::string trimmed(const std::string& s, size_t from, size_t to) {
    while (from < to && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1]))) --to;
    return s.substr(from, to - from);
}

// Where the ORDER BY of a statement begins, searching from token `from`; the End token when there is none.
size_t findOrderBy(const std::vector<Token>& t, size_t from) {
    for (size_t i = from; i + 1 < t.size(); ++i)
        if (isKeyword(t[i], "ORDER") && isKeyword(t[i + 1], "BY")) return i;
    return t.size() - 1;
}

// Condition is the class of a logical node, and it counts as Number when compared. Null, from a
// NULL literal, fits any class.
enum class Class { Null, Text, Number, Date, Other, Condition };

// Every column type not named here counts as Number.
Class classOf(jet::ColumnType t) {
    using jet::ColumnType;
    switch (t) {
        case ColumnType::Text:
        case ColumnType::Memo: return Class::Text;
        case ColumnType::DateTime: return Class::Date;
        case ColumnType::Binary:
        case ColumnType::LongBinary:
        case ColumnType::Guid: return Class::Other;
        default: return Class::Number;
    }
}

Class classOf(const Value& v) {
    if (v.isNull()) return Class::Null;
    if (v.isText()) return Class::Text;
    if (v.isDate()) return Class::Date;
    if (v.isBytes() || v.isGuid()) return Class::Other;
    return Class::Number;
}

// Names the table lacks, each counted once however it is spelled (the engine takes each for a parameter). Kept by
// their sort keys, so a statement naming thousands of them is counted in one pass.
class UnknownNames {
public:
    void add(const std::string& name) { m_keys.insert(jet::textSortKey(name, jet::TextOrder::General)); }
    int count() const { return static_cast<int>(m_keys.size()); }

private:
    std::set<jet::Bytes> m_keys;
};

// Binds each Field node to its column position as it goes. A name the table lacks keeps -1 and is
// recorded, so x = 1 AND X = 2 on a table without x counts one unknown name.
void collectUnknown(Expr& e, const jet::TableDef& def, UnknownNames& unknown) {
    if (e.kind == Expr::Kind::Field) {
        e.column = def.findColumn(e.name);
        if (e.column < 0) unknown.add(e.name);
    }
    if (e.a) collectUnknown(*e.a, def, unknown);
    if (e.b) collectUnknown(*e.b, def, unknown);
}

// bind calls this only once every name resolved, so each Field column is a valid position here.
// Text against Number fails, while Date against Number and Null against anything pass. So CODICE =
// 5 on a text field raises criteriaMismatch, but DATA > 3 does not. The classes of NOT, AND and OR
// children are checked only for the comparisons nested in them.
Class typeCheck(const Expr& e, const jet::TableDef& def) {
    switch (e.kind) {
        case Expr::Kind::Literal: return classOf(e.literal);
        case Expr::Kind::Field: return classOf(def.columns[static_cast<size_t>(e.column)].type);
        case Expr::Kind::Len: typeCheck(*e.a, def); return Class::Number;
        case Expr::Kind::Not:
        case Expr::Kind::IsNull: typeCheck(*e.a, def); return Class::Condition;
        case Expr::Kind::And:
        case Expr::Kind::Or:
            typeCheck(*e.a, def);
            typeCheck(*e.b, def);
            return Class::Condition;
        case Expr::Kind::Compare: {
            Class a = typeCheck(*e.a, def), b = typeCheck(*e.b, def);
            if (a == Class::Condition) a = Class::Number;
            if (b == Class::Condition) b = Class::Number;
            bool mismatch = a != Class::Null && b != Class::Null && a != b &&
                            !((a == Class::Date && b == Class::Number) || (a == Class::Number && b == Class::Date));
            if (mismatch) errors::criteriaMismatch();
            return Class::Condition;
        }
    }
    return Class::Condition;
}

// Orders and truth tests take any value: one that is not a number (binary, Guid) counts as 0 there.
double numberOrZero(const Value& v) {
    auto n = jet::numeric(v);
    return n ? *n : 0.0;
}

std::string textForm(const Value& v);

enum class Tri { False, True, Unknown };

// Null is Unknown, empty text False and any other text True, e.g. 'N' is True. Numbers are True
// when nonzero.
Tri truthOf(const Value& v) {
    if (v.isNull()) return Tri::Unknown;
    if (v.isText()) return v.asText().empty() ? Tri::False : Tri::True;
    return numberOrZero(v) != 0 ? Tri::True : Tri::False;
}

const Value& operandValue(const Expr& e, const jet::Row& row, Value& scratch, jet::TextOrder order);

// AND is False as soon as either side is False (b is skipped when a is False), True only when both
// are True, and Unknown otherwise; OR is the mirror image, and NOT keeps Unknown. For example,
// Null = 1 AND 0 = 1 is Unknown AND False, which gives False.
Tri condition(const Expr& e, const jet::Row& row, jet::TextOrder order) {
    switch (e.kind) {
        case Expr::Kind::And: {
            Tri a = condition(*e.a, row, order);
            if (a == Tri::False) return Tri::False;
            Tri b = condition(*e.b, row, order);
            if (b == Tri::False) return Tri::False;
            return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
        }
        case Expr::Kind::Or: {
            Tri a = condition(*e.a, row, order);
            if (a == Tri::True) return Tri::True;
            Tri b = condition(*e.b, row, order);
            if (b == Tri::True) return Tri::True;
            return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
        }
        case Expr::Kind::Not: {
            Tri a = condition(*e.a, row, order);
            return a == Tri::Unknown ? a : a == Tri::True ? Tri::False : Tri::True;
        }
        // IS NULL never yields Unknown. For IS NOT NULL on the value 5, isNull is false, which
        // differs from negated (true), so the result is True.
        case Expr::Kind::IsNull: {
            Value scratch;
            bool isNull = operandValue(*e.a, row, scratch, order).isNull();
            return isNull != e.negated ? Tri::True : Tri::False;
        }
        // Any Null operand makes a comparison Unknown, NULL = NULL included, so the row does not
        // match; only IS NULL detects Null.
        case Expr::Kind::Compare: {
            Value sa, sb;
            const Value& a = operandValue(*e.a, row, sa, order);
            const Value& b = operandValue(*e.b, row, sb, order);
            if (a.isNull() || b.isNull()) return Tri::Unknown;
            int c = compareValues(a, b, order);
            bool r = false;
            switch (e.op) {
                case CompareOp::Eq: r = c == 0; break;
                case CompareOp::Ne: r = c != 0; break;
                case CompareOp::Lt: r = c < 0; break;
                case CompareOp::Gt: r = c > 0; break;
                case CompareOp::Le: r = c <= 0; break;
                case CompareOp::Ge: r = c >= 0; break;
            }
            return r ? Tri::True : Tri::False;
        }
        // A Literal, Field or LEN used as a whole condition is evaluated as a value and tested for
        // truth, so WHERE QUA holds when QUA is nonzero.
        default: {
            Value scratch;
            return truthOf(operandValue(e, row, scratch, order));
        }
    }
}

// Returns a reference to the literal, to the row's cell or to `scratch` for computed values, so
// the caller must keep scratch alive while it uses the result. A logical node used as an operand
// becomes a boolean, or Null when Unknown.
const Value& operandValue(const Expr& e, const jet::Row& row, Value& scratch, jet::TextOrder order) {
    switch (e.kind) {
        case Expr::Kind::Literal: return e.literal;
        case Expr::Kind::Field: return row[static_cast<size_t>(e.column)];
        case Expr::Kind::Len: {
            Value inner;
            const Value& v = operandValue(*e.a, row, inner, order);
            // Null stays Null. Any other value is measured with textLength on its textForm.
            scratch = v.isNull() ? Value() : Value(int64_t{textLength(textForm(v))});
            return scratch;
        }
        default: {
            Tri t = condition(e, row, order);
            scratch = t == Tri::Unknown ? Value() : Value(t == Tri::True);
            return scratch;
        }
    }
}

// Integers are written in decimal and booleans as True or False. Every other value goes through
// numberOrZero and the shortest to_chars form, which fits in the buffer; Binary and Guid values
// become "0".
std::string textForm(const Value& v) {
    if (v.isText()) return v.asText();
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isBool()) return v.asBool() ? "True" : "False";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, numberOrZero(v));
    (void)ec;
    return std::string(buf, p);
}

}  // namespace

// Null sorts before everything, and two Nulls are equal. Text against a non-text value compares
// text forms, so 10 against '9' compares "10" with "9" as text. Binary and Guid values compare
// only with their own kind. Any other mix is compared by numberOrZero, where binary counts as 0.
int compareValues(const Value& a, const Value& b, jet::TextOrder order) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : a.isNull() ? -1 : 1;
    if (a.isText() && b.isText()) return compareText(a.asText(), b.asText(), order);
    if (a.isInt() && b.isInt()) return a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt() ? 1 : 0;
    if (a.isText() || b.isText()) return compareText(textForm(a), textForm(b), order);
    if (a.isBytes() && b.isBytes()) return a.asBytes() < b.asBytes() ? -1 : a.asBytes() > b.asBytes() ? 1 : 0;
    if (a.isGuid() && b.isGuid()) return a.asGuid() < b.asGuid() ? -1 : a.asGuid() > b.asGuid() ? 1 : 0;
    double x = numberOrZero(a), y = numberOrZero(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// One pass over the tokens; each errors:: call ends parsing with the DbError listed in the header.
// Indexing one token ahead stays in range because the list ends with End.
Statement Statement::parse(const std::string& sql) {
    std::vector<Token> t = tokenize(sql);
    Statement st;
    size_t i = 0;
    if (isKeyword(t[i], "SELECT")) {
        ++i;
        if (t[i].type == Tok::Op && t[i].text == "*") {
            ++i;
        } else {
            // A field list: names, plain or in brackets, separated by commas.
            const size_t listAt = i;
            while (true) {
                if (t[i].type != Tok::Ident || (!t[i].bracketed && reservedWord(t[i])))
                    errors::syntaxError(trimmed(sql, t[listAt].begin, sql.size()));
                st.fields.push_back({t[i].text, -1});
                ++i;
                if (t[i].type != Tok::Op || t[i].text != ",") break;
                ++i;
            }
        }
    } else if (isKeyword(t[i], "DELETE")) {
        st.kind = Kind::Delete;
        ++i;
        if (t[i].type == Tok::Op && t[i].text == "*") ++i;
    } else {
        errors::invalidStatement();
    }
    if (!isKeyword(t[i], "FROM")) errors::fromClauseError();
    ++i;
    if (t[i].type != Tok::Ident || (!t[i].bracketed && reservedWord(t[i]))) errors::fromClauseError();
    st.table = t[i].text;
    ++i;

    // whereText is cut from the raw text between WHERE and ORDER BY, or the end, before parsing,
    // so errors report the condition as written. The parser must stop exactly at that token:
    // "WHERE a = 1 b" stops at b and fails.
    if (isKeyword(t[i], "WHERE")) {
        ++i;
        size_t orderAt = findOrderBy(t, i);
        st.whereText = trimmed(sql, t[i].begin, t[orderAt].begin);
        try {
            ExprParser p(t, i);
            st.where = p.orExpr();
            i = p.pos();
        } catch (const ParseFail&) {
            errors::syntaxError(st.whereText);
        } catch (const TooComplex&) {
            errors::queryTooComplex();
        }
        if (i != orderAt) errors::syntaxError(st.whereText);
    } else if (t[i].type != Tok::End && !isKeyword(t[i], "ORDER")) {
        errors::fromClauseError();
    }

    // Keys are kept in the order written, each a name with an optional ASC or DESC. Anything left
    // after the list is reported with orderText.
    if (isKeyword(t[i], "ORDER")) {
        if (!isKeyword(t[i + 1], "BY")) errors::fromClauseError();
        i += 2;
        st.orderText = trimmed(sql, t[i].begin, sql.size());
        while (true) {
            if (t[i].type != Tok::Ident || (!t[i].bracketed && reservedWord(t[i]))) errors::syntaxError(st.orderText);
            OrderKey key;
            key.name = t[i].text;
            ++i;
            if (isKeyword(t[i], "ASC")) {
                ++i;
            } else if (isKeyword(t[i], "DESC")) {
                key.descending = true;
                ++i;
            }
            st.orderBy.push_back(std::move(key));
            if (t[i].type == Tok::Op && t[i].text == ",") {
                ++i;
                continue;
            }
            break;
        }
        if (t[i].type != Tok::End) errors::syntaxError(st.orderText);
    }
    // Catches tokens left over after a field list or table name when neither clause follows.
    if (t[i].type != Tok::End) errors::syntaxError(trimmed(sql, t[i].begin, sql.size()));
    return st;
}

// Resolves the selected fields, the condition's fields and the order keys. It then raises
// tooFewParameters with the count of distinct missing names: SELECT x FROM t ORDER BY y gives 2
// when t has neither. The type check runs only after every name is found. The text order kept here
// is what matches uses.
void Statement::bind(const jet::TableDef& def, jet::TextOrder textOrder) {
    order = textOrder;
    UnknownNames unknown;
    for (SelectedField& f : fields) {
        f.column = def.findColumn(f.name);
        if (f.column < 0) unknown.add(f.name);
    }
    if (where) collectUnknown(*where, def, unknown);
    for (OrderKey& k : orderBy) {
        k.column = def.findColumn(k.name);
        if (k.column < 0) unknown.add(k.name);
    }
    if (unknown.count() > 0) errors::tooFewParameters(unknown.count());
    if (where) typeCheck(*where, def);
}

// The walk descends only through AND nodes, so an equality under OR or NOT is never returned. With
// WHERE CODICE = 'X' AND a = 1 the result is 'X'; with WHERE a = 1 OR CODICE = 'X' it is nullptr.
// Column positions must already be bound.
const Expr* Statement::equalityOn(int column) const {
    std::vector<const Expr*> stack;
    if (where) stack.push_back(where.get());
    while (!stack.empty()) {
        const Expr* e = stack.back();
        stack.pop_back();
        if (e->kind == Expr::Kind::And) {
            stack.push_back(e->a.get());
            stack.push_back(e->b.get());
        } else if (e->kind == Expr::Kind::Compare && e->op == CompareOp::Eq) {
            const Expr* f = e->a.get();
            const Expr* l = e->b.get();
            // Puts the field on the `f` side when the literal is written first, as in 'X' =
            // CODICE.
            if (f->kind == Expr::Kind::Literal) std::swap(f, l);
            if (f->kind == Expr::Kind::Field && f->column == column && l->kind == Expr::Kind::Literal &&
                !l->literal.isNull())
                return l;
        }
    }
    return nullptr;
}

// Before bind every entry is -1.
std::vector<int> Statement::selectedColumns() const {
    std::vector<int> columns;
    for (const SelectedField& f : fields) columns.push_back(f.column);
    return columns;
}

// With no WHERE every row matches; Unknown rejects a row just as False does.
bool Statement::matches(const jet::Row& row) const { return !where || condition(*where, row, order) == Tri::True; }

}  // namespace archive

/*
 * Runs the external reference readers through the shell and turns their output into plain
 * structures the tests can compare with the engine. Every argument goes through shellQuote, and
 * run captures standard output, with stderr sent to /dev/null by each caller. mdbTables and
 * mdbSchema split line-based text, mdbExport hands its text to parseCsv, and mdbReaderDump runs
 * dump.mjs under node and picks one table out of its JSON with a small recursive-descent parser. A
 * failed command gives an empty vector or nullopt instead of an error, while malformed JSON
 * throws.
 */
#include "ReferenceReaders.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

#include "support/TestPaths.h"

namespace reference {

// Makes one shell word with nothing expanded by putting the text in single quotes and turning each
// embedded quote into '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Reads the whole of standard output in 64 KiB chunks until fread returns 0. pclose gives the wait
// status, so any non-zero status, whether an exit code or a signal, throws the collected output
// away and yields nullopt.
std::optional<std::string> run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    if (rc != 0) return std::nullopt;
    return out;
}

// Character state machine: a quote enters quoted mode, where a doubled quote adds one quote and a
// single one leaves it. Outside quotes, a comma ends a cell, a newline ends a row and \r is
// dropped. For example, a,"b""c" followed by a newline gives one row of a and b"c, with the second
// cell marked quoted.
std::vector<CsvRow> parseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    Cell cell;
    bool inQuotes = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.text += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell.text += c;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            // The cell is marked quoted even if nothing follows the quote, so "" stays apart from
            // an empty unquoted cell.
            cell.quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell = {};
            any = true;
        } else if (c == '\n') {
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell = {};
            any = false;
        } else if (c != '\r') {
            cell.text += c;
            any = true;
        }
    }
    // `any` is reset at each newline, so text ending in a newline adds no empty trailing row,
    // while a last line with no newline is still kept. A blank line in the middle yields a row
    // holding one empty unquoted cell.
    if (any) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// With -1 the tool prints one name per line. Empty lines are skipped, and a failed run gives an
// empty list.
std::vector<std::string> mdbTables(const std::string& file) {
    auto out = run("mdb-tables -1 " + shellQuote(file) + " 2>/dev/null");
    std::vector<std::string> names;
    if (!out) return names;
    size_t start = 0;
    while (start < out->size()) {
        size_t end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) names.push_back(out->substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> mdbSchema(const std::string& file, const std::string& table) {
    std::vector<std::pair<std::string, std::string>> cols;
    auto out = run("mdb-schema -T " + shellQuote(table) + " " + shellQuote(file) + " access 2>/dev/null");
    if (!out) return cols;
    size_t start = 0;
    while (start < out->size()) {
        size_t end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        std::string line = out->substr(start, end - start);
        start = end + 1;
        // Only lines that begin with a tab and then '[' describe columns. Everything else in the
        // schema output is skipped.
        if (line.size() < 3 || line[0] != '\t' || line[1] != '[') continue;
        size_t close = line.find("]\t", 2);
        if (close == std::string::npos) continue;
        std::string name = line.substr(2, close - 2);
        std::string type = line.substr(close + 1);
        type.erase(0, type.find_first_not_of('\t'));
        while (!type.empty() && (type.back() == ',' || type.back() == ' ')) type.pop_back();
        // Worked line: tab, [ATTIVO], three tabs, "Boolean NOT NULL,". The name is ATTIVO. The
        // type loses its leading tabs and then its trailing comma, and " NOT NULL" is cut off,
        // leaving "Boolean".
        if (auto nn = type.find(" NOT NULL"); nn != std::string::npos) type.erase(nn);
        cols.emplace_back(name, type);
    }
    return cols;
}

std::vector<CsvRow> mdbExport(const std::string& file, const std::string& table) {
    // Dates and times share one fixed format and binary is printed as hex, so cells compare as
    // exact text. A failed run returns no rows, which looks the same as empty output.
    auto out = run("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " + shellQuote(file) + " " +
                   shellQuote(table) + " 2>/dev/null");
    if (!out) return {};
    return parseCsv(*out);
}

namespace {

// Holds a reference to the text, which must outlive the parser, and a cursor i. Each method leaves
// i just past what it consumed.
struct JsonParser {
    const std::string& t;
    size_t i = 0;
    void ws() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
    }
    void expect(char c) {
        ws();
        if (i >= t.size() || t[i] != c) throw std::runtime_error("bad JSON");
        ++i;
    }
    // Encodes a code point as 1 to 4 UTF-8 bytes. For example, 0xE9 is below 0x800, so it gives
    // 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    static void utf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    std::string str() {
        expect('"');
        std::string s;
        while (i < t.size() && t[i] != '"') {
            if (t[i] != '\\') {
                s += t[i++];
                continue;
            }
            char e = t[++i];
            ++i;
            switch (e) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'u': {
                    uint32_t c = uint32_t(std::stoul(t.substr(i, 4), nullptr, 16));
                    i += 4;
                    if (c >= 0xD800 && c < 0xDC00 && t.compare(i, 2, "\\u") == 0) {
                        uint32_t lo = uint32_t(std::stoul(t.substr(i + 2, 4), nullptr, 16));
                        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                        i += 6;
                    }
                    utf8(s, c);
                    break;
                }
                default: s += e;
            }
        }
        ++i;
        return s;
    }
    // Chooses the kind from the first non-blank character. null leaves the default kind Null, and
    // anything unmatched is read as a number by stod over at most 64 characters, with `used`
    // advancing i.
    Json value() {
        ws();
        Json j;
        if (i >= t.size()) throw std::runtime_error("bad JSON");
        char c = t[i];
        if (c == '{') {
            j.kind = Json::Object;
            ++i;
            ws();
            if (t[i] == '}') {
                ++i;
                return j;
            }
            for (;;) {
                std::string k = str();
                expect(':');
                // A repeated key overwrites the earlier value in the map.
                j.fields[k] = value();
                ws();
                // The character after each member is consumed. Only '}' ends the loop, and any
                // other character (normally ',') moves on to the next key.
                if (t[i++] == '}') break;
            }
        } else if (c == '[') {
            j.kind = Json::Array;
            ++i;
            ws();
            if (t[i] == ']') {
                ++i;
                return j;
            }
            for (;;) {
                j.items.push_back(value());
                ws();
                if (t[i++] == ']') break;
            }
        } else if (c == '"') {
            j.kind = Json::String;
            j.s = str();
        } else if (t.compare(i, 4, "null") == 0) {
            i += 4;
        } else if (t.compare(i, 4, "true") == 0) {
            j.kind = Json::Bool;
            j.b = true;
            i += 4;
        } else if (t.compare(i, 5, "false") == 0) {
            j.kind = Json::Bool;
            i += 5;
        } else {
            j.kind = Json::Number;
            size_t used = 0;
            j.n = std::stod(t.substr(i, 64), &used);
            i += used;
        }
        return j;
    }
};

}  // namespace

Json parseJson(const std::string& text) {
    JsonParser p{text};
    return p.value();
}

// Runs dump.mjs on the file, adding --password only when one is given. The result is data[table]
// from the JSON root, or nullopt if either key is absent. Malformed output throws from parseJson
// rather than returning nullopt.
std::optional<Json> mdbReaderDump(const std::string& file, const std::string& table, const std::string& password) {
    std::string cmd = "node " + shellQuote((testpaths::nodeDir() / "dump.mjs").string()) + " " + shellQuote(file);
    if (!password.empty()) cmd += " --password " + shellQuote(password);
    cmd += " --system " + shellQuote(table);
    auto out = run(cmd + " 2>/dev/null");
    if (!out) return std::nullopt;
    Json all = parseJson(*out);
    auto data = all.fields.find("data");
    if (data == all.fields.end()) return std::nullopt;
    auto t = data->second.fields.find(table);
    if (t == data->second.fields.end()) return std::nullopt;
    return t->second;
}

}  // namespace reference

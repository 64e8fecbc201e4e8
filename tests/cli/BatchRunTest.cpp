// `vorlix-cli run` for real use: the dry run, the JSON report, several archives in one go, `mdb check` on several
// files. Each test works on its own generated installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

// Reads the file's bytes unchanged in binary mode, so snapshots and byte comparisons see every
// difference.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
    return files;
}

// ---- A small JSON reader, enough to take the report apart ----
struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
// One parsed JSON value; numbers are all kept as double. The accessors throw on the wrong kind or
// a missing key or index, which fails the test that used them.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> v;
    const Json& operator[](const std::string& key) const { return std::get<JsonObject>(v).at(key); }
    const Json& operator[](size_t i) const { return std::get<JsonArray>(v).at(i); }
    const JsonArray& array() const { return std::get<JsonArray>(v); }
    const std::string& str() const { return std::get<std::string>(v); }
    double num() const { return std::get<double>(v); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v); }
};

// Recursive-descent parser over m_s with the cursor m_i; each method skips leading whitespace and
// leaves the cursor just past what it consumed.
class JsonReader {
public:
    explicit JsonReader(std::string text) : m_s(std::move(text)) {}
    // Throws std::runtime_error on anything that is not one complete JSON value.
    Json document() {
        Json j = value();
        skip();
        if (m_i != m_s.size()) fail("text after the value");
        return j;
    }

private:
    // The cursor position is put in the message so a bad report points to where parsing stopped.
    [[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + " at " + std::to_string(m_i)); }
    void skip() {
        while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
    }
    // Consumes c only when it is the next non-blank character; otherwise the cursor stays past the
    // blanks and false is returned.
    bool take(char c) {
        skip();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    // Matches a literal word at the cursor without consuming anything on a miss; used for true,
    // false and null.
    bool word(const char* w) {
        skip();
        if (m_s.compare(m_i, std::strlen(w), w) != 0) return false;
        m_i += std::strlen(w);
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (m_i >= m_s.size()) fail("unterminated string");
            char c = m_s[m_i++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = m_i < m_s.size() ? m_s[m_i++] : '\0';
            switch (e) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (m_i + 4 > m_s.size()) fail("short \\u escape");
                    unsigned code = static_cast<unsigned>(std::stoul(m_s.substr(m_i, 4), nullptr, 16));
                    m_i += 4;
                    if (code >= 0x80) fail("only ASCII \\u escapes are expected");
                    out += static_cast<char>(code);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }
    // Dispatches on the first non-blank character. Objects and arrays loop on commas and then
    // require their closing bracket, and a repeated object key keeps its last value. Anything else
    // is read as a number.
    Json value() {
        skip();
        if (m_i >= m_s.size()) fail("missing value");
        char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            JsonObject o;
            // An empty object or array is taken before the element loop, which would otherwise
            // demand a first key or value.
            if (take('}')) return {o};
            do {
                skip();
                std::string key = string();
                expect(':');
                o[key] = value();
            } while (take(','));
            expect('}');
            return {o};
        }
        if (c == '[') {
            ++m_i;
            JsonArray a;
            if (take(']')) return {a};
            do a.push_back(value());
            while (take(','));
            expect(']');
            return {a};
        }
        if (c == '"') return {string()};
        if (word("true")) return {true};
        if (word("false")) return {false};
        if (word("null")) return {nullptr};
        size_t used = 0;
        // used counts the characters that stod converted, and the cursor moves past exactly those.
        double d = std::stod(m_s.substr(m_i), &used);
        if (used == 0) fail("bad number");
        m_i += used;
        return {d};
    }

    std::string m_s;
    size_t m_i = 0;
};

Json readReport(const fs::path& file) { return JsonReader(readFile(file)).document(); }

// file -> table -> {added, changed, deleted}
using Changes = std::map<std::string, std::map<std::string, std::array<long, 3>>>;

// The changes a dry run printed.
Changes printedChanges(const std::string& out) {
    Changes c;
    std::istringstream in(out);
    std::string line, file;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            std::string table = line.substr(4, line.find(':') - 4);
            // Counts start at zero, so a line sscanf cannot fully read keeps 0 for the missing
            // ones.
            std::array<long, 3> n{};
            std::sscanf(line.c_str() + line.find(':') + 1, " %ld added, %ld changed, %ld deleted", &n[0], &n[1], &n[2]);
            c[file][table] = n;
        } else if (line.rfind("  ", 0) == 0) {
            file = line.substr(2);
        }
    }
    return c;
}

// Builds the same file, table and counts map from the report's changes array, so it can be
// compared with printedChanges; the numbers come back from double.
Changes reportedChanges(const Json& archiveEntry) {
    Changes c;
    for (const Json& e : archiveEntry["changes"].array())
        c[e["file"].str()][e["table"].str()] = {static_cast<long>(e["added"].num()),
                                                static_cast<long>(e["changed"].num()),
                                                static_cast<long>(e["deleted"].num())};
    return c;
}

// Each test builds its own sample installation of 120 articles under a scratch folder named by its
// tag. The folder is removed only when the test passed, so a failure leaves the files in place.
class Installed : public ::testing::Test {
protected:
    void make(const std::string& tag, std::vector<std::string> omit = {}) {
        sample::SampleOptions o;
        o.articles = 120;
        o.omitFields = std::move(omit);
        auto made = sample::makeInstallation(testpaths::scratch(tag), o);
        ASSERT_TRUE(made.isOk()) << made.status().toString();
        m = *made;
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure() && !m.root.empty()) fs::remove_all(m.root, ec);
    }
    sample::SampleManifest m;
};

// The dry run leaves every file of the installation as it was (no journal or lock file left either) and prints
// exactly the changes the real run then makes: an operation on the shop archive, one on the system database that
// also selects the archive again, and a schema upgrade of both.
TEST_F(Installed, DryRunLeavesEveryFileAsItWasAndForetellsTheRealRun) {
    make("dryrun", {"*"});
    const std::string archive = m.shopArchive.string();
    const struct {
        std::vector<std::string> args;
        fs::path changed;  // a file the real run changes
    } cases[] = {
        {{"run", "CMDverbc", "--archive", archive}, m.shopArchive},
        {{"run", "AZZPOSFORM", "--archive", archive, "--file", archive, "--answer", "TUTTI"}, m.systemDatabase},
        {{"run", "convARK", "--archive", archive}, m.systemDatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // The snapshot is retaken for each case because the previous case's real run has already
        // changed files.
        const auto before = snapshot(m.root);
        std::vector<std::string> dry = c.args;
        dry.push_back("--dry-run");
        CliRun d = runCli(dry);
        ASSERT_EQ(d.code, cli::kExitOk) << d.out << d.err;
        // Whole-map equality, so a changed byte, a missing file or a new leftover file all fail.
        EXPECT_TRUE(snapshot(m.root) == before) << "a dry run changed a file";

        const fs::path report = m.root / "real.json";
        std::vector<std::string> real = c.args;
        real.insert(real.end(), {"--report", report.string()});
        CliRun r = runCli(real);
        ASSERT_EQ(r.code, cli::kExitOk) << r.out << r.err;
        // The real run must change the named file, so that an unchanged snapshot after the dry run
        // means something.
        EXPECT_NE(readFile(c.changed), before.at(fs::relative(c.changed, m.root).string()))
            << "the real run changed nothing";
        const Changes done = reportedChanges(readReport(report)["archives"][0]);
        // The dry run's printed changes must equal what the real run, started from the same state,
        // reports having done.
        EXPECT_EQ(printedChanges(d.out), done) << d.out;
        // The report is removed so the next case's snapshot does not include it.
        fs::remove(report);
    }
}

TEST_F(Installed, DryRunCountsEachDeletedBarcode) {
    make("drycount");
    CliRun d = runCli({"run", "CMDverbc", "--archive", m.shopArchive.string(), "--dry-run"});
    ASSERT_EQ(d.code, cli::kExitOk) << d.err;
    const Changes c = printedChanges(d.out);
    ASSERT_EQ(c.size(), 1u) << d.out;
    // The one file's VLX_bca entry must show only deletions, as many as the sample reports for
    // barcodes.mainInAlternatives.
    EXPECT_EQ(c.begin()->second.at("VLX_bca"), (std::array<long, 3>{0, 0, m.situation("barcodes.mainInAlternatives")}));
    // The second dry run finds the same: the first left nothing behind.
    EXPECT_EQ(printedChanges(runCli({"run", "CMDverbc", "--archive", m.shopArchive.string(), "--dry-run"}).out), c);
}

// The report holds what was shown and answered in order, also when a question without an answer ends the run and
// when an engine error does.
TEST_F(Installed, ReportListsMessagesAndAnswersInOrderWhateverTheEnd) {
    make("report");
    const std::string archive = m.shopArchive.string();
    const fs::path report = m.root / "report.json";

    CliRun ok = runCli({"run", "AZZPOSFORM", "--archive", archive, "--file", archive, "--answer", "TUTTI", "--report",
                        report.string()});
    ASSERT_EQ(ok.code, cli::kExitOk) << ok.err;
    Json j = readReport(report);
    EXPECT_EQ(j["control"].str(), "AZZPOSFORM");
    EXPECT_EQ(j["exitStatus"].num(), 0);
    EXPECT_GE(j["seconds"].num(), 0);
    const Json& a = j["archives"][0];
    EXPECT_EQ(a["outcome"].str(), "completed");
    EXPECT_TRUE(a["error"].isNull());
    std::vector<std::string> seen;
    for (const Json& e : a["events"].array()) seen.push_back(e["kind"].str() + ":" + e["answer"].str());
    // The archive selection's reminder and dialog, then the operation's own: it selects the archive again, asks for
    // the user and closes.
    EXPECT_THAT(seen, testing::ElementsAre("message:ok", "file:" + archive, "message:ok", "file:" + archive,
                                           "input:TUTTI", "message:ok"))
        << ok.out;
    EXPECT_EQ(a["events"][5]["text"].str(), "Elaborazione conclusa.");
    EXPECT_EQ(a["events"][4]["text"].str(),
              "Digitare il codice dell'utente per il quale si vuole azzerare la posizione "
              "della videata:");
    EXPECT_EQ(reportedChanges(a).at(m.systemDatabase.string()).at("sys_Form")[2],
              m.situation("windows.savedPositions"));

    // No answer for the question: the event is there without one.
    CliRun unanswered = runCli({"run", "canprod", "--archive", archive, "--pick", "ZAN", "--report", report.string()});
    EXPECT_EQ(unanswered.code, cli::kExitUsage);
    j = readReport(report);
    EXPECT_EQ(j["exitStatus"].num(), cli::kExitUsage);
    const Json& u = j["archives"][0];
    EXPECT_EQ(u["outcome"].str(), "unanswered");
    EXPECT_THAT(u["failure"].str(), HasSubstr("no --answer left"));
    // The last event is the message left unanswered, and its answer is null.
    EXPECT_TRUE(u["events"].array().back()["answer"].isNull());
    EXPECT_EQ(u["events"].array().back()["kind"].str(), "message");

    // An engine error ends the run: its number and text, the messages before it, no error box among them.
    fs::resize_file(m.shopArchive, 1000);
    CliRun failed = runCli({"run", "CMDverbc", "--archive", archive, "--report", report.string()});
    EXPECT_EQ(failed.code, cli::kExitFailed);
    j = readReport(report);
    const Json& f = j["archives"][0];
    EXPECT_EQ(f["outcome"].str(), "failed");
    EXPECT_GT(f["error"]["number"].num(), 3000);
    EXPECT_THAT(failed.err, HasSubstr("error " + std::to_string(static_cast<int>(f["error"]["number"].num())) + ": " +
                                      f["error"]["text"].str()));
    // Only the archive selection's reminder and file dialog come before the error; the operation's
    // own events never happen.
    ASSERT_EQ(f["events"].array().size(), 2u);
    EXPECT_EQ(f["events"][1]["kind"].str(), "file");
}

TEST_F(Installed, ReportThatCannotBeWrittenFailsTheRun) {
    make("noreport");
    CliRun r = runCli({"run", "CMDverbc", "--archive", m.shopArchive.string(), "--dry-run", "--report",
                       (m.root / "no" / "such" / "r.json").string()});
    EXPECT_EQ(r.code, cli::kExitFailed);
    EXPECT_THAT(r.err, HasSubstr("cannot write the report"));
}

// Every shop archive below the folder, one broken among them: the others are done all the same, each gets its line,
// and the run exits 1.
TEST_F(Installed, ScanGoesOnPastABrokenArchive) {
    make("scan");
    const fs::path broken = m.installation / "DATI" / "02_2015" / "VORLIX.MDB";
    fs::create_directories(broken.parent_path());
    // The broken archive is 8192 bytes of 'x', placed as another year's VLX archive so the scan
    // finds it.
    std::ofstream(broken, std::ios::binary) << std::string(8192, 'x');
    const fs::path report = m.root / "scan.json";
    CliRun r = runCli({"run", "CMDverbc", "--scan", m.root.string(), "--report", report.string()});
    EXPECT_EQ(r.code, cli::kExitFailed) << r.out << r.err;

    // The report must list the archives in exactly this order, with the broken one between the
    // others.
    const std::vector<fs::path> expected{m.installation / "DATI" / "01_2014" / "VORLIX.MDB", m.shopArchive, broken,
                                         m.exportArchive};
    Json j = readReport(report);
    ASSERT_EQ(j["archives"].array().size(), expected.size()) << r.out;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Json& a = j["archives"][i];
        SCOPED_TRACE(expected[i].string());
        EXPECT_EQ(fs::path(a["archive"].str()), expected[i]);
        const bool bad = expected[i] == broken;
        EXPECT_EQ(a["outcome"].str(), bad ? "failed" : "completed");
        EXPECT_EQ(a["error"].isNull(), !bad);
        EXPECT_THAT(r.out, HasSubstr(a["archive"].str() + ": " + a["outcome"].str()));
    }
    // The current year's archive lost its repeated barcodes, and its line says how many changes that was.
    const long deleted = m.situation("barcodes.mainInAlternatives");
    // The current year's line carries the count of deleted barcodes as its changes.
    EXPECT_THAT(r.out, HasSubstr(m.shopArchive.string() + ": completed, " + std::to_string(deleted) + " change(s), "));
    EXPECT_THAT(r.out, HasSubstr(broken.string() + ": failed (error "));

    // The same archives given one by one, in the order given.
    CliRun listed = runCli({"run", "CMDverbc", "--archive", broken.string(), "--archive", m.shopArchive.string()});
    EXPECT_EQ(listed.code, cli::kExitFailed);
    // Archives given with --archive run in the order given, and the broken one failing first does
    // not stop the second.
    EXPECT_LT(listed.out.find(broken.string() + ": failed"),
              listed.out.find(m.shopArchive.string() + ": completed, 0"));
}

TEST_F(Installed, CheckTakesSeveralFiles) {
    make("checkmany");
    const fs::path broken = m.root / "broken.mdb";
    std::ofstream(broken, std::ios::binary) << std::string(8192, 'x');
    // One failed file makes the whole check exit failed, while each file still gets its own line
    // in order.
    CliRun r = runCli({"mdb", "check", m.catalogue.string(), broken.string(), "--password", "BRON.TELA"});
    EXPECT_EQ(r.code, cli::kExitFailed);
    EXPECT_THAT(r.out, HasSubstr(m.catalogue.string() + ": sound\n" + broken.string() + ": failed\n"));

    // The scan of the installation root exits ok and reports the shop and export archives as
    // sound.
    CliRun scan = runCli({"mdb", "check", "--scan", m.root.string()});
    EXPECT_EQ(scan.code, cli::kExitOk) << scan.out << scan.err;
    EXPECT_THAT(scan.out, HasSubstr(m.shopArchive.string() + ": sound\n"));
    EXPECT_THAT(scan.out, HasSubstr(m.exportArchive.string() + ": sound\n"));
}

TEST(BatchRunUsage, NeedsAnArchiveOrAFolder) {
    // A run with no archive, a scan of a folder that does not exist, and mdb check with no file
    // all end with a usage exit.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"run", "CMDverbc"}, {"run", "CMDverbc", "--scan", "/nonexistent/folder"}, {"mdb", "check"}}) {
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, cli::kExitUsage) << r.err;
    }
}

}  // namespace

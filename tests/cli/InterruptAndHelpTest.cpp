// Ctrl-C during `vorlix-cli run`, the progress line, --version, and the example in every command's help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "support/TestPaths.h"
#include "tools/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct CliRun {
    int code;
    std::string out, err;
};

CliRun runCli(const std::vector<std::string>& args, std::ostream* outStream = nullptr) {
    std::ostringstream out, err;
    int code = cli::run(args, outStream ? *outStream : out, err);
    return {code, out.str(), err.str()};
}

long occurrences(const std::string& text, const std::string& what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

sample::SampleManifest install(const std::string& tag, long articles) {
    sample::SampleOptions o;
    o.articles = articles;
    auto made = sample::makeInstallation(testpaths::scratch(tag), o);
    EXPECT_TRUE(made.isOk()) << made.status().toString();
    return made.isOk() ? *made : sample::SampleManifest{};
}

long bcaRows(const fs::path& archive) {
    CliRun r = runCli({"mdb", "count", archive.string(), "VLX_bca", "--password", "ZUPE"});
    EXPECT_EQ(r.code, 0) << r.err;
    return std::stol(r.out);
}

// An output stream that presses Ctrl-C (raises SIGINT in this process) once it has been given `count` lines
// containing `trigger`.
class CtrlCAfter : public std::stringbuf {
public:
    CtrlCAfter(std::string trigger, long count) : m_trigger(std::move(trigger)), m_count(count) {}
    bool pressed() const { return m_pressed; }

protected:
    int sync() override {
        if (!m_pressed && occurrences(str(), m_trigger) >= m_count) {
            m_pressed = true;
            std::raise(SIGINT);
        }
        return 0;
    }

private:
    std::string m_trigger;
    long m_count;
    bool m_pressed = false;
};

TEST(Interrupt, CtrlCStopsTheRunKeepsWhatWasDoneAndExitsWithThree) {
    sample::SampleManifest m = install("ctrl-c", 1000);
    const long planted = m.situation("barcodes.mainInAlternatives");
    ASSERT_GE(planted, 3);
    const std::string archive = m.shopArchive.string();
    const long before = bcaRows(m.shopArchive);

    // Ctrl-C while the second repeat is reported: the first is deleted, the second not yet.
    CtrlCAfter buffer("MESSAGE: Barcode doppio :", 2);
    std::ostream out(&buffer);
    CliRun stopped = runCli({"run", "CMDverbc", "--archive", archive}, &out);
    ASSERT_TRUE(buffer.pressed());
    EXPECT_EQ(stopped.code, cli::kExitCancelled) << stopped.err;
    EXPECT_THAT(stopped.err, HasSubstr("CMDverbc stopped (Ctrl-C); what it had done is kept and saved"));
    EXPECT_EQ(occurrences(buffer.str(), "MESSAGE: Barcode doppio :"), 2);
    EXPECT_THAT(buffer.str(), testing::Not(HasSubstr("ELABORAZIONE CONCLUSA.")));
    EXPECT_EQ(bcaRows(m.shopArchive), before - 1);

    // Ctrl-C is the program's own again once the run is over.
    auto previous = std::signal(SIGINT, SIG_DFL);
    EXPECT_NE(previous, SIG_ERR);
    std::signal(SIGINT, previous);

    // The rest is untouched: the next full run finds every other repeat.
    CliRun full = runCli({"run", "CMDverbc", "--archive", archive});
    EXPECT_EQ(full.code, 0) << full.err;
    EXPECT_EQ(occurrences(full.out, "MESSAGE: Barcode doppio :"), planted - 1);
    EXPECT_EQ(bcaRows(m.shopArchive), before - planted);
}

TEST(Interrupt, ProgressLineGivesRateAndTimeLeft) {
    struct Case {
        long done, total, start;
        double seconds;
        std::string line;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0, ""},                             // no total: no bar
        {1, 4, 1, 0.0, "[#####               ] 1/4 "},  // no rate yet
        {5, 20, 0, 1.0, "[#####               ] 5/20 5/s 0:03 left "},
        {1000, 200000, 0, 10.0, "[                    ] 1000/200000 100/s 33:10 left "},
        {10000, 200000, 5000, 1.0, "[#                   ] 10000/200000 5000/s 0:38 left "},
        {100, 400000, 0, 100.0, "[                    ] 100/400000 1/s 111:05:00 left "},
        {25, 20, 0, 1.0, "[####################] 25/20 25/s 0:00 left "},  // past the end: a full bar
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::progressLine(c.done, c.total, c.start, c.seconds), c.line) << c.done << "/" << c.total;
}

TEST(Version, PrintsTheProgramAndItsVersion) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--version", "ops"}}) {
        CliRun r = runCli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(std::regex_match(r.out, std::regex("vorlix-cli [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"))) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// The subcommands a help text lists.
std::vector<std::string> subcommands(const std::string& help) {
    std::vector<std::string> names;
    const size_t at = help.find("Subcommands:\n");
    if (at == std::string::npos) return names;
    std::istringstream lines(help.substr(at + 13));
    std::string line;
    std::smatch m;
    while (std::getline(lines, line) && std::regex_search(line, m, std::regex("^  ([a-z]+)( |$)")))
        names.push_back(m[1]);
    return names;
}

// Splits an example into arguments: blanks separate, double quotes group; stops at a redirection.
std::vector<std::string> words(const std::string& example) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char c : example) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else if (c == '>' && !quoted) {
            break;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

// Every command's help ends with an example, and the example works on the installation it names.
TEST(Help, EveryCommandShowsAnExampleThatWorks) {
    sample::SampleManifest m = install("examples", 40);
    const fs::path root = m.root;
    {
        std::ofstream csv(root / "bca.csv");
        csv << "CODICE,bc\nX1,8000000000001\n";
    }
    std::vector<std::vector<std::string>> pending{{}};
    std::vector<std::string> tried;
    while (!pending.empty()) {
        const std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> args = path;
        args.push_back("--help");
        CliRun help = runCli(args);
        std::string name = "vorlix-cli";
        for (const std::string& p : path) name += " " + p;
        SCOPED_TRACE(name);
        ASSERT_EQ(help.code, 0) << help.err;
        std::smatch example;
        ASSERT_TRUE(std::regex_search(help.out, example, std::regex("\nExample:\n  (" + name + "[^\n]*)\n")))
            << help.out;
        for (const std::string& sub : subcommands(help.out)) {
            pending.push_back(path);
            pending.back().push_back(sub);
        }
        if (path.empty()) continue;  // the program's own example is the one of `run`

        std::string text = example[1];
        text = std::regex_replace(text, std::regex("/tmp/copy"), (root / "copy").string());
        text = std::regex_replace(text, std::regex("/tmp/vorlix"), root.string());
        text = std::regex_replace(text, std::regex(" bca\\.csv"), " " + (root / "bca.csv").string());
        std::vector<std::string> run = words(text);
        run.erase(run.begin());  // the program's name
        CliRun r = runCli(run);
        EXPECT_EQ(r.code, 0) << text << "\n" << r.err;
        tried.push_back(name);
    }
    // The walk reached the commands below `mdb` as well as those at the top.
    EXPECT_THAT(tried, testing::IsSupersetOf({"vorlix-cli run", "vorlix-cli ops", "vorlix-cli mdb query"}));
}

}  // namespace

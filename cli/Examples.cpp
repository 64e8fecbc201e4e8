/*
 * Adds a usage example to the help of every subcommand that has one. Examples live in one static
 * map keyed by the command path, with the names joined by spaces (for example "mdb import").
 * addExamples puts the "run" example on the top-level app and then walks the subcommand tree
 * recursively, looking up each path built on the way down. Commands with no map entry get no
 * footer, but their children are still visited.
 */
#include <map>
#include <string>

#include "cli/Commands.h"

namespace cli {
namespace {

// One example per command, on the installation `vorlix-sample --out /tmp/vorlix --seed 1` makes.
const std::map<std::string, std::string>& examples() {
    // Built once on first use and returned by reference, so both lookups in the loop below share
    // one map.
    static const std::map<std::string, std::string> all{
        {"mdb", "vorlix-cli mdb tables /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB --password ZUPE"},
        {"mdb tables", "vorlix-cli mdb tables /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB --password ZUPE"},
        {"mdb schema", "vorlix-cli mdb schema /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB VLX_bca --password ZUPE"},
        {"mdb export",
         "vorlix-cli mdb export /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB VLX_art --password ZUPE > art.csv"},
        {"mdb count", "vorlix-cli mdb count /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB VLX_art --password ZUPE"},
        {"mdb check", "vorlix-cli mdb check /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB --password ZUPE"},
        {"mdb import",
         "vorlix-cli mdb import /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB VLX_bca bca.csv --password ZUPE"},
        {"mdb query",
         "vorlix-cli mdb query /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB "
         "\"SELECT CODICE, DESCRIZ FROM VLX_art WHERE CODICE = 'L001'\" --password ZUPE"},
        {"mdb exec",
         "vorlix-cli mdb exec /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB "
         "\"DELETE * FROM VLX_bca WHERE CODICE = 'L001'\" --password ZUPE"},
        {"mdb compact",
         "vorlix-cli mdb compact /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB "
         "/tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX-compatto.MDB --password ZUPE"},
        {"ops", "vorlix-cli ops"},
        {"run", "vorlix-cli run CMDverbc --archive /tmp/vorlix/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB --backup /tmp/copy"},
    };
    return all;
}

// Depth-first: a command's path is its parent's path plus its own name, so "import" under "mdb" is
// looked up as "mdb import".
void addExamplesBelow(CLI::App& app, const std::string& path) {
    for (CLI::App* sub : app.get_subcommands({})) {
        const std::string name = path.empty() ? sub->get_name() : path + " " + sub->get_name();
        auto it = examples().find(name);
        // A footer is set only when the path has an entry, so other commands keep their default
        // help text.
        if (it != examples().end()) sub->footer("Example:\n  " + it->second);
        addExamplesBelow(*sub, name);
    }
}

}  // namespace

void addExamples(CLI::App& app) {
    // std::map::at throws std::out_of_range if "run" is missing from the map, so that key must
    // stay.
    app.footer("Example:\n  " + examples().at("run") + "\nEvery command has its own --help with an example.");
    addExamplesBelow(app, "");
}

}  // namespace cli

#include "cli/Commands.h"

namespace cli {

void addMdbQueryCommands(CLI::App& mdb, Context& ctx) {
    (void)mdb;
    (void)ctx;
}

}  // namespace cli

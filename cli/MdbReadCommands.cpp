#include "cli/Commands.h"

namespace cli {

void addMdbReadCommands(CLI::App& mdb, Context& ctx) {
    (void)mdb;
    (void)ctx;
}

}  // namespace cli

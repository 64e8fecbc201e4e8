#include "cli/Commands.h"

namespace cli {

void addMdbWriteCommands(CLI::App& mdb, Context& ctx) {
    (void)mdb;
    (void)ctx;
}

}  // namespace cli

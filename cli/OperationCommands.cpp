#include "cli/Commands.h"

namespace cli {

void addOperationCommands(CLI::App& app, Context& ctx) {
    (void)app;
    (void)ctx;
}

}  // namespace cli

// The command-line front end: `vorlix-cli mdb ...` inspection and maintenance commands, `vorlix-cli ops`,
// `vorlix-cli run CONTROL ...`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs the program with the given arguments; returns the exit status.
int run(int argc, char** argv);
// The same, in-process with captured streams (tests).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli

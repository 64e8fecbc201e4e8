// Where tests find the shared fixtures and a scratch folder of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testpaths {

inline std::filesystem::path fixtures() { return VORLIX_FIXTURES; }
inline std::filesystem::path fixture(const std::string& name) { return fixtures() / name; }
inline std::filesystem::path binaryDir() { return VORLIX_BINARY_DIR; }
inline std::filesystem::path nodeDir() { return VORLIX_NODE_DIR; }

// The names of the fixture databases (*.mdb), sorted.
std::vector<std::string> fixtureFiles();
// The database password a fixture was saved with ("" for none).
std::string fixturePassword(const std::string& name);

// A fresh empty folder under the build tree, unique per test.
std::filesystem::path scratch(const std::string& tag);
// Copies a fixture into a fresh scratch folder and returns the copy's path (writable).
std::filesystem::path copyFixture(const std::string& name);

}  // namespace testpaths

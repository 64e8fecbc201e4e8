// Where tests find the engine-made fixtures and a scratch folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testpaths {

// The folder of the engine-made fixtures: $VORLIX_FIXTURES when set, else ../shared/fixtures/access beside the
// source tree.
std::filesystem::path fixtures();
inline std::filesystem::path fixture(const std::string& name) { return fixtures() / name; }
// Whether that folder is there; tests that need it are skipped otherwise (VORLIX_NEEDS_FIXTURES).
bool haveFixtures();
// The reason such a test is skipped, naming the folder.
std::string fixturesMissing();
inline std::filesystem::path binaryDir() { return VORLIX_BINARY_DIR; }
inline std::filesystem::path nodeDir() { return VORLIX_NODE_DIR; }

// The names of the fixture databases (*.mdb), sorted.
std::vector<std::string> fixtureFiles();
// The database password a fixture was saved with ("" for none).
std::string fixturePassword(const std::string& name);

// A fresh empty folder under the build tree, unique per test. It is removed when the test ends, unless the test
// failed or VORLIX_KEEP_SCRATCH is set.
std::filesystem::path scratch(const std::string& tag);
// Copies a fixture into a fresh scratch folder and returns the copy's path (writable).
std::filesystem::path copyFixture(const std::string& name);

// Removes the scratch folders of the test that just ended, and with `all` those made outside any test (called by
// the test program's listener). `keep` keeps them all.
void removeScratch(bool keep, bool all);

}  // namespace testpaths

// Skips the current test when the engine-made fixtures are absent. Use it first in a test (or its SetUp).
#define VORLIX_NEEDS_FIXTURES()                                                           \
    do {                                                                                  \
        if (!::testpaths::haveFixtures()) GTEST_SKIP() << ::testpaths::fixturesMissing(); \
    } while (0)

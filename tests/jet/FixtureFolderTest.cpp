#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestPaths.h"

// The suites that run over every fixture take their names from testpaths::fixtureFiles(); a file added to the folder
// or gone from it shows here.
TEST(FixtureFolder, HoldsTheListedFiles) {
    VORLIX_NEEDS_FIXTURES();
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(testpaths::fixtures()))
        if (e.path().extension() == ".mdb") found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, testpaths::fixtureFiles());
}

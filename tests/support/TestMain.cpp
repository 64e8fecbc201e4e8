#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestPaths.h"

namespace {

// Removes each test's scratch folders when it ends, keeping them after a failure or when VORLIX_KEEP_SCRATCH is
// set; folders made outside any test go when the program ends, on the same terms.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        testpaths::removeScratch(keep() || info.result()->Failed(), false);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        testpaths::removeScratch(keep() || !unit.Passed(), true);
    }

private:
    static bool keep() {
        const char* v = std::getenv("VORLIX_KEEP_SCRATCH");
        return v && *v && std::string(v) != "0";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
    return RUN_ALL_TESTS();
}

#include "support/TestPaths.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace testpaths {

namespace {

std::mutex g_scratchMutex;
std::vector<std::filesystem::path> g_testScratch;  // made by the running test
std::vector<std::filesystem::path> g_freeScratch;  // made outside any test (a suite's shared set-up)

}  // namespace

std::filesystem::path fixtures() {
    if (const char* env = std::getenv("VORLIX_FIXTURES"); env && *env) return env;
    return VORLIX_DEFAULT_FIXTURES;
}

bool haveFixtures() {
    std::error_code ec;
    return std::filesystem::is_directory(fixtures(), ec);
}

std::string fixturesMissing() {
    return "engine-made fixtures not found in " + fixtures().string() +
           " (set VORLIX_FIXTURES to their folder; see README.md)";
}

std::vector<std::string> fixtureFiles() {
    // Named here rather than read from the folder, so that the tests are the same whether or not the fixtures are
    // present when the test programs are listed (FixtureFolder.HoldsTheListedFiles keeps the two in step).
    return {"jet3_all_types.mdb",
            "jet3_charset_gbk.mdb",
            "jet3_empty_template.mdb",
            "jet3_encoded_rc4.mdb",
            "jet3_index_codes.mdb",
            "jet3_index_fk.mdb",
            "jet3_sample_many_rows.mdb",
            "jet4_all_types_v2000.mdb",
            "jet4_dates.mdb",
            "jet4_deleted_cols_v2000.mdb",
            "jet4_deleted_rows_v2000.mdb",
            "jet4_empty_v2000.mdb",
            "jet4_empty_v2003.mdb",
            "jet4_encoded_rc4.mdb",
            "jet4_index_big_v2000.mdb",
            "jet4_index_cursor_v2000.mdb",
            "jet4_index_desc_v2000.mdb",
            "jet4_index_fk_v2000.mdb",
            "jet4_index_fk_v2003.mdb",
            "jet4_index_properties_v2000.mdb",
            "jet4_numeric_v2000.mdb",
            "jet4_overflow_addcol_v2000.mdb",
            "jet4_password_ucanaccess.mdb",
            "jet4_password_v2000.mdb",
            "jet4_password_v2003.mdb",
            "jet4_sample_many_rows_ole.mdb",
            "jet4_unicode_comp_v2003.mdb"};
}

std::string fixturePassword(const std::string& name) {
    if (name.find("ucanaccess") != std::string::npos) return "ucanaccess";
    if (name.find("password") != std::string::npos) return "password";
    return "";
}

std::filesystem::path scratch(const std::string& tag) {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "free";
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = binaryDir() / "test-scratch" /
               (name + "-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    // Another test program ending at this moment may remove the shared parent while it is empty: try again then.
    for (int attempt = 0;; ++attempt) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!ec) break;
        if (attempt == 10) throw std::filesystem::filesystem_error("cannot make the scratch folder", dir, ec);
    }
    std::lock_guard lock(g_scratchMutex);
    (info ? g_testScratch : g_freeScratch).push_back(dir);
    return dir;
}

std::filesystem::path copyFixture(const std::string& name) {
    auto dir = scratch("fixture");
    auto dst = dir / name;
    std::filesystem::copy_file(fixture(name), dst);
    std::filesystem::permissions(dst, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return dst;
}

void removeScratch(bool keep, bool all) {
    std::vector<std::filesystem::path> dirs;
    {
        std::lock_guard lock(g_scratchMutex);
        dirs.swap(g_testScratch);
        if (all) dirs.insert(dirs.end(), g_freeScratch.begin(), g_freeScratch.end());
        if (all) g_freeScratch.clear();
    }
    if (keep || dirs.empty()) return;
    std::error_code ec;
    for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    // The shared parent goes too once the last test running in parallel has emptied it.
    std::filesystem::remove(binaryDir() / "test-scratch", ec);
}

}  // namespace testpaths

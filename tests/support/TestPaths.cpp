#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace testpaths {

std::vector<std::string> fixtureFiles() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(fixtures()))
        if (e.path().extension() == ".mdb") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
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
    auto dir = binaryDir() / "test-scratch" / (name + "-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path copyFixture(const std::string& name) {
    auto dir = scratch("fixture");
    auto dst = dir / name;
    std::filesystem::copy_file(fixture(name), dst);
    std::filesystem::permissions(dst, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return dst;
}

}  // namespace testpaths

// Where benchmarks find the engine-made fixtures: $VORLIX_FIXTURES when set, else ../shared/fixtures/access beside
// the source tree. A benchmark that needs them reports itself skipped, naming the folder, when they are absent.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace benchfixtures {

inline std::filesystem::path folder() {
    if (const char* env = std::getenv("VORLIX_FIXTURES"); env && *env) return env;
    return VORLIX_FIXTURES;
}

// False (and the benchmark skipped with the reason) when the fixtures are absent.
inline bool present(benchmark::State& state) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder(), ec)) return true;
    const std::string why = "engine-made fixtures not found in " + folder().string() + " (set VORLIX_FIXTURES)";
    state.SkipWithError(why.c_str());
    return false;
}

}  // namespace benchfixtures

#!/usr/bin/env bash
# Cross-builds vorlix-cli.exe and vorlix-sample.exe for 64-bit Windows into build-win with Debian's mingw-w64
# toolchain. Installs the toolchain and wine (for the test that runs the program) when they are missing. Arguments
# go to cmake's configure step; VORLIX_WIN_BUILD names another build folder, VORLIX_WIN_JOBS the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
PACKAGES=(g++-mingw-w64-x86-64-posix wine libcli11-dev cmake ninja-build)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq "${missing[@]}"
fi

BUILD="${VORLIX_WIN_BUILD:-build-win}"
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    "${LAUNCHER[@]}" "$@"
cmake --build "$BUILD" -j"${VORLIX_WIN_JOBS:-2}" --target vorlix-cli vorlix-sample

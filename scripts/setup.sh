#!/usr/bin/env bash
# Installs the build and test dependencies (Debian packages, the npm test reader) and builds the project. Arguments
# go to cmake's configure step (e.g. -DVORLIX_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
PACKAGES=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
          libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev libfmt-dev
          qt6-base-dev xvfb xauth mdbtools)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The independent reader the tests compare our files with.
if [ ! -d tests/node/node_modules/mdb-reader ]; then
    (cd tests/node && npm install --no-audit --no-fund --loglevel=error)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"

#!/usr/bin/env bash
# Runs every test (builds first if needed), then a short fuzz run of the file reader, the statement parser and the
# CSV import (VORLIX_FUZZ_SECONDS each, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/format-check.sh
if [ ! -f build/build.ninja ]; then bash scripts/setup.sh; fi
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900
if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh "${VORLIX_FUZZ_SECONDS:-30}"; fi

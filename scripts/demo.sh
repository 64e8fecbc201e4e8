#!/usr/bin/env bash
# Builds the project and shows what the engine reads from a Jet file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
FIXTURE=../shared/fixtures/access/jet4_all_types_v2000.mdb
./build/cli/vorlix-cli mdb tables "$FIXTURE"

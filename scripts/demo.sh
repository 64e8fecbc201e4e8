#!/usr/bin/env bash
# Builds the project, generates a sample installation and runs the barcode check on it headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
DEMO=build/demo
rm -rf "$DEMO"
./build/tools/vorlix-sample --out "$DEMO" --seed 1 --articles 2000 --manifest build/demo-manifest.json
ARCHIVE="$DEMO/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB"
./build/cli/vorlix-cli mdb check --password ZUPE "$ARCHIVE"
./build/cli/vorlix-cli run CMDverbc --archive "$ARCHIVE" --drive-root "$DEMO"

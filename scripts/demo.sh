#!/usr/bin/env bash
# Builds the project, generates a sample installation and runs the barcode check on its shop archive headless,
# printing every message the check shows (the repeated barcodes it found and removed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
OUT=${VORLIX_DEMO_DIR:-build/demo}
rm -rf "$OUT"
./build/tools/vorlix-sample --out "$OUT" --seed 1 --articles 2000 --manifest "$OUT/manifest.json"
ARCHIVE="$OUT/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB"
echo "== barcode check on $ARCHIVE"
./build/cli/vorlix-cli run CMDverbc --archive "$ARCHIVE" --backup "$OUT/backup"

#!/usr/bin/env bash
# Takes docs/command-window.png: the command window after a barcode check on a generated installation, drawn on a
# virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then bash scripts/setup.sh; fi
cmake --build build -j2 --target qt_tests
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" build/tests/qt_tests ScreenshotTour

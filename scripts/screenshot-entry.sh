#!/usr/bin/env bash
# Picture of the data-entry screen: builds the picture tool, runs it under a
# virtual X server on a generated demo folder and saves the PNG in the build
# folder (never in the repository).
#   bash scripts/screenshot-entry.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD_DIR:-build}}
OUT=${2:-$BUILD/entry-screen.png}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target shot_entry -j4
mkdir -p "$(dirname "$OUT")"
xvfb-run -a -s "-screen 0 1400x860x24" "$BUILD/shot_entry" "$OUT" 1366 768
echo "screenshot: $OUT"

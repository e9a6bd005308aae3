#!/usr/bin/env bash
# Builds the program, runs annex 1 on a generated demo year and turns the
# PDF into PNG pages for a look at the printed annex.
#
#   scripts/render-anexo1.sh [bimestre] [divide s|n] [camara s|n]
#
# Output: <build>/anexo1/anexo1.pdf and <build>/anexo1/anexo1-<n>.png (OUT overrides)
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${OUT:-$BUILD_DIR/anexo1}
BIM=${1:-2}
DIV=${2:-n}
CAM=${3:-n}

if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja
fi
cmake --build "$BUILD_DIR" --target render_anexo1 -j4

mkdir -p "$OUT"
rm -f "$OUT"/anexo1.pdf "$OUT"/anexo1-*.png
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD_DIR/render_anexo1" "$OUT/anexo1.pdf" "$BIM" "$DIV" "$CAM"
pdftoppm -png -r 110 "$OUT/anexo1.pdf" "$OUT/anexo1"
ls -1 "$OUT"

#!/usr/bin/env bash
# Builds the program, runs one report of the chooser on a generated demo year
# and turns its PDF into PNG pages for a look at the printed report.
#
#   scripts/render-report.sh RELATORIO [opções de render_report]
#
#   RELATORIO: anexo1 anexo1b anexo2 anexo3 anexo4 anexo5 anexo6 anexo7 anexo8
#              gestao anexo10
#   opções:    --bimestre N  --mes M  --respostas snn...  --camara  --ano AAAA
#              --arquivos PASTA (files copied into the data folder first)
#   e.g.       scripts/render-report.sh anexo1 --bimestre 3 --respostas s
#
# Output: <build>/render/RELATORIO.pdf and RELATORIO-<n>.png (OUT overrides
# the folder). BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    sed -n '2,14p' "$0"
    exit 2
fi
NOME=$1
shift
BUILD_DIR=${BUILD_DIR:-build}
OUT=${OUT:-$BUILD_DIR/render}

if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja
fi
cmake --build "$BUILD_DIR" --target render_report -j4

mkdir -p "$OUT"
rm -f "$OUT/$NOME".pdf "$OUT/$NOME"-*.pdf "$OUT/$NOME"-*.png
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD_DIR/render_report" "$NOME" "$OUT/$NOME.pdf" "$@"
for pdf in "$OUT/$NOME".pdf "$OUT/$NOME"-*.pdf; do
    [ -f "$pdf" ] || continue
    pdftoppm -png -r 110 "$pdf" "${pdf%.pdf}"
done
ls -1 "$OUT" | grep -E "^$NOME[-.]"

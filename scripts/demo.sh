#!/usr/bin/env bash
# Builds the program and starts it on a demonstration folder: demo/ with its
# Brix.ini and generated databases of the current and the previous year
# (local layout, embedded database engine). Extra arguments go to the
# program (e.g. `scripts/demo.sh - design` shows the package window).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# What the demo runs: the program, its spreadsheet module and the data
# generator (scripts/test.sh builds the tests and benchmarks too).
cmake --build build -j"$(nproc)" --target norva norva_planilha brixgen

DEMO="$PWD/demo"
ANO=$(date +%Y)
if [ ! -d "$DEMO" ]; then
  echo "Gerando a pasta de demonstração $DEMO (exercícios $((ANO - 1)) e $ANO)..."
  build/brixgen --dir "$DEMO" --year "$ANO"
fi
# The program's file beside Brix.ini, as in an installation: the caption
# then shows the version.
ln -sfn "$PWD/build/NORVA" "$DEMO/NORVA"

export NORVA_HOME="$DEMO"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nenhuma tela gráfica (DISPLAY) disponível: o programa roda num servidor X virtual (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/NORVA "$@"
fi
exec build/NORVA "$@"

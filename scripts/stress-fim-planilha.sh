#!/usr/bin/env bash
# Stress run of the program's end with a workbook left for the user: many
# runs of the program's start-up and main window (build/sinal_conectado),
# each exporting annex 1 of the sixth bimester into its own copy of an
# audit court workbook from the report chooser, as the user does, and then
# ending, a third of them through the menu "Sair", a third on a SIGTERM, and
# a third on a SIGTERM sent while the office is still starting (as soon as
# its process is there), while busy loops load every core. The office runs
# for real, with its windows, on the display given (DISPLAY) or on a virtual
# X server started here. Each run must end by itself within 30 s with exit
# code 0 and nothing on its standard error, and leave its office running
# with the workbook open (the office's lock file beside it), unsaved, for
# the user; a run signalled during the office's start must end within 5 s
# and leave no office running.
#
#   bash scripts/stress-fim-planilha.sh [build dir] [runs] [parallel runs] [load processes]
#
# Defaults: build, 50 runs, 2 at a time, one busy loop per core (`nproc`).
# The summary goes to the standard output; every run's line to
# $TMPDIR/stress-fim-planilha.*/runs.txt.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TOTAL=${2:-50}
PARALELO=${3:-2}
CARGA=${4:-$(nproc)}
BUILD=$(cd "$BUILD" && pwd)
for f in sinal_conectado brixgen norva_planilha.so; do
  [ -e "$BUILD/$f" ] || { echo "falta $BUILD/$f: compile o projeto antes" >&2; exit 2; }
done

TRAB=$(mktemp -d "${TMPDIR:-/tmp}/stress-fim-planilha.XXXXXX")
mkdir -p "$TRAB/tmp" "$TRAB/runtime"
chmod 700 "$TRAB/runtime"
export TMPDIR="$TRAB/tmp" XDG_RUNTIME_DIR="$TRAB/runtime"
source scripts/stress-comum.sh

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "sem DISPLAY e sem Xvfb" >&2; exit 2; }
  for ((n = 90; n < 200; n++)); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS_FUNDO+=($!)
  export DISPLAY=":$n"
  for ((i = 0; i < 100; i++)); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi

echo "Gerando a pasta de dados e a planilha em $TRAB ..."
gera_pastas "$BUILD" "$PARALELO"
QT_QPA_PLATFORM=offscreen "$BUILD/sinal_conectado" --cria-pasta "$TRAB/modelo.xls" >"$TRAB/cria.out" 2>&1 ||
  { echo "a planilha modelo não foi criada:" >&2; cat "$TRAB/cria.out" >&2; exit 2; }
carrega "$CARGA"

# Ends an office left for the user (the user closes it).
fecha_escritorio() {
  local pid=$1
  [ -n "$pid" ] || return
  kill "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || return; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null
}

# One run: data folder, run number, way to end. Prints one result line:
# <result> <run> <way> <exit code> <ms from the end's request to the end> <cores kept, or ->
uma_execucao() {
  local pasta=$1 n=$2 modo=$3
  local dir="$TRAB/run$n"
  mkdir -p "$dir"
  cp "$TRAB/modelo.xls" "$dir/tce.xls"
  local args=(--exporta "$dir/tce.xls")
  [ "$modo" = sair ] && args+=(--sair)
  # Started in its own folder, where a crash leaves its core.
  NORVA_HOME=$pasta env -C "$dir" -u QT_QPA_PLATFORM --default-signal=INT,TERM \
    "$BUILD/sinal_conectado" "${args[@]}" >"$dir/out" 2>"$dir/err" &
  local pid=$!
  local t=0 iniciando=""
  if [ "$modo" = partida ]; then
    # The office's process, as soon as it is there.
    while [ -z "$iniciando" ] && ! grep -q '^exportado' "$dir/out" 2>/dev/null && kill -0 "$pid" 2>/dev/null &&
      ((t < 2400)); do
      iniciando=$(pgrep -P "$pid" -x soffice.bin)
      sleep 0.05
      t=$((t + 1))
    done
  else
    while ! grep -q '^exportado' "$dir/out" 2>/dev/null && kill -0 "$pid" 2>/dev/null && ((t < 1200)); do
      sleep 0.1
      t=$((t + 1))
    done
  fi
  local t0=$(date +%s%N)
  [ "$modo" != sair ] && kill -TERM "$pid" 2>/dev/null
  local vivo=1
  while (( ($(date +%s%N) - t0) < 30000000000 )); do
    kill -0 "$pid" 2>/dev/null || { vivo=0; break; }
    sleep 0.05
  done
  local ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  ((vivo)) && kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  local codigo=$?
  local escritorio
  escritorio=$(sed -n 's/^exportado //p' "$dir/out")
  local resultado=ok
  if ((vivo)); then resultado=nao-terminou
  elif ((codigo > 128)); then resultado=queda-sinal-$((codigo - 128))
  elif ((codigo != 0)); then resultado=codigo-$codigo
  elif [ -s "$dir/err" ]; then resultado=stderr
  elif [ "$modo" = partida ]; then
    if [ -z "$iniciando" ]; then resultado=escritorio-nao-visto
    elif ((ms > 5000)); then resultado=lento
    elif kill -0 "$iniciando" 2>/dev/null; then resultado=escritorio-deixado
    fi
    escritorio="$iniciando $escritorio"
  elif [ -z "$escritorio" ] || [ "$(wc -w <<<"$escritorio")" != 1 ]; then resultado=sem-exportacao
  elif ! kill -0 "$escritorio" 2>/dev/null; then resultado=escritorio-fechado
  elif [ ! -e "$dir/.~lock.tce.xls#" ]; then resultado=pasta-fechada
  fi
  for p in $escritorio; do fecha_escritorio "$p"; done
  local nucleo
  nucleo=$(recolhe_nucleos "$dir" "$TRAB/falha-$n")
  [ -n "$nucleo" ] && [ $resultado = ok ] && resultado=nucleo
  echo "$resultado $n $modo $codigo $ms ${nucleo:--}"
  if [ $resultado != ok ]; then
    cp "$dir/out" "$TRAB/falha-$n.out"
    cp "$dir/err" "$TRAB/falha-$n.err"
  else
    rm -rf "$dir"
  fi
}

fila() {
  local s=$1
  for ((n = s; n < TOTAL; n += PARALELO)); do
    local modos=(sair sigterm partida)
    local modo=${modos[n % 3]}
    uma_execucao "$TRAB/pasta$s" "$n" "$modo"
  done
}

echo "$TOTAL execuções, $PARALELO por vez, $CARGA laços de carga, nproc $(nproc), DISPLAY $DISPLAY"
informa_nucleos
INICIO=$(date +%s)
FILAS=()
for ((s = 0; s < PARALELO; s++)); do
  fila "$s" >"$TRAB/runs$s.txt" &
  FILAS+=($!)
done
espera_filas "${FILAS[@]}"
cat "$TRAB"/runs[0-9]*.txt >"$TRAB/runs.txt"
rm -rf "$TRAB/tmp" "$TRAB"/pasta[0-9]* "$TRAB/modelo"

echo "duração: $(($(date +%s) - INICIO)) s; carga média (1 min) durante a execução:$CARGA_MEDIA"
echo "resultados:"
cut -d' ' -f1,3 "$TRAB/runs.txt" | sort | uniq -c
echo "maior tempo do pedido ao fim, por modo:"
awk '{if ($5 > m[$3]) m[$3] = $5} END {for (k in m) printf "  %-8s %d ms\n", k, m[k]}' "$TRAB/runs.txt"
echo "linhas de cada execução: $TRAB/runs.txt"
! grep -qv '^ok ' "$TRAB/runs.txt"

#!/usr/bin/env bash
# Stress run of how SIGTERM and SIGINT end the program: many starts of the
# program, each sent one signal at a random moment from its start to its
# end (in the start-up, with the start-up's message box open, connected and
# idle, during a long statement under a progress window, during annex 1's
# run from the report chooser, in a start-up that goes on slowly after the
# signal so that the engine is shut down under it), while busy loops
# load every core. Each run must end within 5 s of its signal, normally,
# with exit code 0, and show no message after the signal; a signal that
# comes while the program is still being loaded, before main(), ends it the
# default way (counted apart as "morto-pelo-sinal", not a failure).
#
#   bash scripts/stress-sinais.sh [build dir] [signals] [parallel runs] [load processes]
#
# Defaults: build, 500 signals, 4 runs at a time, one busy loop per core
# (`nproc`). The runs use build/sinal_conectado (the program's start-up with
# its message boxes written out) and build/NORVA itself (its start-up's
# message box stays open until the signal closes it). The summary goes to
# the standard output; every run's line to $TMPDIR/stress-sinais.*/runs.txt.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TOTAL=${2:-500}
PARALELO=${3:-4}
CARGA=${4:-$(nproc)}
BUILD=$(cd "$BUILD" && pwd)
for f in sinal_conectado NORVA brixgen; do
  [ -x "$BUILD/$f" ] || { echo "falta $BUILD/$f: compile o projeto antes" >&2; exit 2; }
done

TRAB=$(mktemp -d "${TMPDIR:-/tmp}/stress-sinais.XXXXXX")
source scripts/stress-comum.sh

echo "Gerando a pasta de dados em $TRAB/modelo ..."
gera_pastas "$BUILD" "$PARALELO"
carrega "$CARGA"

# The messages a run shows before any signal: the help file's warning at
# the start and annex 1's question.
ESPERADAS='^mensagem (O arquivo sobre as instruções das classificações especiais|Deseja que a Previsão Anual Atualizada seja Dividida)'

# One run: program, options, signal, delay in ms. Prints one result line:
# <result> <signal> <mode> <delay ms> <phase at the signal> <ms to the end> <exit> <core kept, or ->
uma_execucao() {
  local pasta=$1 modo=$2 sinal=$3 atraso=$4 saida=$5
  local prog=("$BUILD/sinal_conectado" 120)
  case $modo in
    caixas) prog+=(--caixas) ;;
    consulta) prog+=(--consulta) ;;
    relatorio) prog+=(--relatorio) ;;
    lenta) prog+=(--sinal-na-partida) ;;
    programa) prog=("$BUILD/NORVA") ;;
  esac
  # Both signals at their default action, as a desktop starts a program
  # (a script's background job would start it with SIGINT ignored).
  # Started in a folder of its own, where a crash leaves its core.
  local nucleos="$saida.cwd"
  mkdir -p "$nucleos"
  NORVA_HOME=$pasta QT_QPA_PLATFORM=offscreen env -C "$nucleos" --default-signal=INT,TERM "${prog[@]}" >"$saida" 2>"$saida.err" &
  local pid=$!
  # The delay counts from the program's start (not from the shell's fork).
  while [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "${prog[0]}" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.001; done
  local fase=partida
  if [ "$modo" = lenta ]; then
    # The program sends itself the signal in the middle of its start-up,
    # which then goes on slowly (the engine is shut down under it).
    while ! grep -q '^sinal' "$saida" && kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    fase=lenta
  else
    sleep "$(printf '%d.%03d' $((atraso / 1000)) $((atraso % 1000)))"
  fi
  grep -q '^conectado' "$saida" && fase=conectado
  grep -q '^consultando' "$saida" && fase=consulta
  grep -q '^relatorio' "$saida" && fase=relatorio
  [ "$modo" = programa ] && fase=programa
  local t0=$(date +%s%N)
  if [ "$modo" != lenta ]; then
    kill -s "$sinal" "$pid" 2>/dev/null || fase=terminado-antes
  fi
  local vivo=1
  while (( ($(date +%s%N) - t0) < 5000000000 )); do
    kill -0 "$pid" 2>/dev/null || { vivo=0; break; }
    sleep 0.02
  done
  local ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  local resultado=ok
  if ((vivo)); then
    resultado=perdido
    kill -s KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
  local codigo=$?
  if [ $resultado = ok ]; then
    if ((codigo > 128)); then
      case $((codigo - 128)) in
        # Ended by the signal's default action: with this program only
        # before main(), while it is being loaded (it has opened nothing).
        2 | 15) resultado=morto-pelo-sinal ;;
        *) resultado=queda ;;
      esac
    elif ((codigo != 0)); then
      resultado=codigo-$codigo
    elif [ "$modo" != programa ] && ! grep -q '^encerrado' "$saida"; then
      resultado=sem-fim
    elif grep -E '^(mensagem|erro) ' "$saida" | grep -Evq "$ESPERADAS"; then
      resultado=mensagem-falsa
    fi
  fi
  local nome="$TRAB/falha-$(basename "$pasta")-$RANDOM" nucleo
  nucleo=$(recolhe_nucleos "$nucleos" "$nome")
  echo "$resultado $sinal $modo $atraso $fase $ms $codigo ${nucleo:--}"
  if [ $resultado != ok ]; then
    cp "$saida" "$nome.out"
    cp "$saida.err" "$nome.err" 2>/dev/null
  fi
}

fila() {
  local s=$1 n=$2
  local modos=(conectado conectado caixas consulta relatorio programa lenta)
  for ((i = 0; i < n; i++)); do
    local modo=${modos[RANDOM % ${#modos[@]}]}
    local sinal=TERM
    ((RANDOM % 2)) && sinal=INT
    local atraso
    # A quarter of the signals in the first 150 ms (the start-up's first
    # steps), the rest anywhere in the first 4 s.
    if ((RANDOM % 4 == 0)); then atraso=$((RANDOM % 150)); else atraso=$((RANDOM % 4000)); fi
    [ "$modo" = lenta ] && sinal=TERM && atraso=0
    uma_execucao "$TRAB/pasta$s" "$modo" "$sinal" "$atraso" "$TRAB/saida$s"
  done
}

echo "$TOTAL sinais, $PARALELO execuções por vez, $CARGA laços de carga, nproc $(nproc)"
informa_nucleos
INICIO=$(date +%s)
FILAS=()
for ((s = 0; s < PARALELO; s++)); do
  n=$((TOTAL / PARALELO + (s < TOTAL % PARALELO ? 1 : 0)))
  fila "$s" "$n" >"$TRAB/runs$s.txt" &
  FILAS+=($!)
done
espera_filas "${FILAS[@]}"
cat "$TRAB"/runs?.txt >"$TRAB/runs.txt"

echo "duração: $(($(date +%s) - INICIO)) s; carga média (1 min) durante a execução:$CARGA_MEDIA"
echo "resultados:"
cut -d' ' -f1 "$TRAB/runs.txt" | sort | uniq -c
echo "por fase no momento do sinal (ok / total):"
awk '{t[$5]++; if ($1 == "ok") o[$5]++} END {for (f in t) printf "  %-16s %d / %d\n", f, o[f], t[f]}' "$TRAB/runs.txt"
echo "maior tempo do sinal ao fim: $(sort -k6 -n "$TRAB/runs.txt" | tail -1 | cut -d' ' -f6) ms"
echo "núcleos guardados: $(awk '$8 != "-"' "$TRAB/runs.txt" | wc -l)"
echo "linhas de cada execução: $TRAB/runs.txt"
! grep -Eqv '^(ok|morto-pelo-sinal) ' "$TRAB/runs.txt"

# Shared by the stress scripts (sourced, not run): the background processes
# they start, the data folders of their parallel runs, the busy loops beside
# them and the wait for their queues.

PIDS_FUNDO=()
encerra_fundo() {
  for pid in "${PIDS_FUNDO[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap encerra_fundo EXIT

# Generates the year 2006 in $TRAB/modelo and one copy of it per parallel
# run in $TRAB/pasta<n>: the embedded engine opens a database for one
# process at a time.
gera_pastas() { # build dir, parallel runs
  local build=$1 paralelo=$2
  "$build/brixgen" --dir "$TRAB/modelo" --year 2006 >/dev/null || { echo "brixgen falhou" >&2; exit 2; }
  for ((s = 0; s < paralelo; s++)); do
    cp -a "$TRAB/modelo" "$TRAB/pasta$s"
    sed -i "s|$TRAB/modelo|$TRAB/pasta$s|g" "$TRAB/pasta$s/Brix.ini"
  done
}

# One busy loop per process asked for.
carrega() { # processes
  for ((c = 0; c < $1; c++)); do
    (while :; do :; done) &
    PIDS_FUNDO+=($!)
  done
}

# Waits for the queues (process ids) to end, noting the load average every
# 10 s in CARGA_MEDIA.
espera_filas() { # pids...
  CARGA_MEDIA=""
  for pid in "$@"; do
    while kill -0 "$pid" 2>/dev/null; do
      sleep 10
      CARGA_MEDIA+=" $(cut -d' ' -f1 /proc/loadavg)"
    done
  done
}

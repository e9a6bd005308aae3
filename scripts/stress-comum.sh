# Shared by the stress scripts (sourced, not run): the background processes
# they start, the data folders of their parallel runs, the busy loops beside
# them, the wait for their queues and the cores of crashed runs.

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

# A run that crashes leaves its core: no size limit, and each run starts in
# a folder of its own, where the kernel writes it when the machine's
# core_pattern is a bare name (as it is by default). Another pattern (a path,
# or a program the core is piped to) is printed at the start: the cores go
# where it says.
ulimit -c unlimited
informa_nucleos() {
  echo "núcleos: ulimit -c $(ulimit -c), kernel.core_pattern '$(cat /proc/sys/kernel/core_pattern)'" \
    "(core_uses_pid $(cat /proc/sys/kernel/core_uses_pid 2>/dev/null)): um nome simples fica na pasta da execução"
}

# Moves the cores left in a run's folder beside the run's failure files
# (prefix given) and prints their names.
recolhe_nucleos() { # run folder, prefix
  local c
  for c in "$1"/core*; do
    [ -f "$c" ] || continue
    mv "$c" "$2.$(basename "$c")" && echo "$2.$(basename "$c")"
  done
}

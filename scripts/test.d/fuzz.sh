#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs each for a bounded time on its seed
# corpus:
#   fuzz_datapacket  the data-packet reader (figure files)
#   fuzz_valor       the reading of an amount typed in a grid cell
# Exits non-zero when a fuzzer finds a crash or a wrong reading.
# Usage: scripts/test.d/fuzz.sh [build-dir]   (FUZZ_SECONDS overrides 20, per fuzzer)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
OUT="$BUILD/fuzz"
SECONDS_TO_RUN=${FUZZ_SECONDS:-20}
mkdir -p "$OUT"

CXX=${FUZZ_CXX:-clang++}
command -v "$CXX" >/dev/null || { echo "fuzz: $CXX não encontrado" >&2; exit 1; }
QT_CFLAGS=$(pkg-config --cflags Qt6Core)
QT_LIBS=$(pkg-config --libs Qt6Core)

compile() { # name sources...
  local name=$1
  shift
  echo "fuzz: compiling $name"
  # shellcheck disable=SC2086
  "$CXX" -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Iplatform $QT_CFLAGS "$@" $QT_LIBS -o "$OUT/$name"
}

run() { # name seed-corpus max-len [extra libFuzzer options...]
  local name=$1 seeds=$2 maxlen=$3
  shift 3
  # New inputs found during the run stay in the build folder, not in the sources.
  rm -rf "$OUT/corpus-$name"
  mkdir -p "$OUT/corpus-$name"
  cp "$seeds"/* "$OUT/corpus-$name/"
  echo "fuzz: running $name for ${SECONDS_TO_RUN}s"
  set +e
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$OUT/$name" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 -max_len="$maxlen" \
    -artifact_prefix="$OUT/$name-" -print_final_stats=1 "$@" "$OUT/corpus-$name" >"$OUT/$name.log" 2>&1
  local rc=$?
  set -e
  tail -n 15 "$OUT/$name.log"
  if [ $rc -ne 0 ]; then
    echo "fuzz: $name falhou (código $rc); veja $OUT/$name.log e os arquivos $name-crash-* em $OUT" >&2
    exit $rc
  fi
}

compile fuzz_datapacket fuzz/fuzz_datapacket.cpp fuzz/query_stub.cpp \
  platform/dataset.cpp platform/dsfilter.cpp platform/datapacket.cpp \
  platform/money.cpp platform/value.cpp platform/paths.cpp platform/textoerro.cpp
compile fuzz_valor fuzz/fuzz_valor.cpp platform/money.cpp

run fuzz_datapacket fuzz/corpus 8192 -dict=fuzz/datapacket.dict
run fuzz_valor fuzz/corpus_valor 64
echo "fuzz: ok"

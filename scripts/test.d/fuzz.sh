#!/usr/bin/env bash
# Builds the data-packet fuzzer with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs it for a bounded time on the seed
# corpus. Exits non-zero when the fuzzer finds a crash.
# Usage: scripts/test.d/fuzz.sh [build-dir]   (FUZZ_SECONDS overrides 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
OUT="$BUILD/fuzz"
SECONDS_TO_RUN=${FUZZ_SECONDS:-30}
mkdir -p "$OUT"

CXX=${FUZZ_CXX:-clang++}
command -v "$CXX" >/dev/null || { echo "fuzz: $CXX não encontrado" >&2; exit 1; }
QT_CFLAGS=$(pkg-config --cflags Qt6Core)
QT_LIBS=$(pkg-config --libs Qt6Core)

SOURCES=(fuzz/fuzz_datapacket.cpp fuzz/query_stub.cpp
         platform/dataset.cpp platform/dsfilter.cpp platform/datapacket.cpp
         platform/money.cpp platform/value.cpp platform/paths.cpp)

echo "fuzz: compiling"
# shellcheck disable=SC2086
"$CXX" -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Iplatform $QT_CFLAGS "${SOURCES[@]}" $QT_LIBS -o "$OUT/fuzz_datapacket"

# New inputs found during the run stay in the build folder, not in the sources.
rm -rf "$OUT/corpus"
mkdir -p "$OUT/corpus"
cp fuzz/corpus/* "$OUT/corpus/"

echo "fuzz: running for ${SECONDS_TO_RUN}s"
set +e
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$OUT/fuzz_datapacket" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 -max_len=8192 \
  -artifact_prefix="$OUT/" -print_final_stats=1 -dict=fuzz/datapacket.dict "$OUT/corpus" >"$OUT/fuzz.log" 2>&1
rc=$?
set -e
tail -n 15 "$OUT/fuzz.log"
if [ $rc -ne 0 ]; then
  echo "fuzz: falha (código $rc); veja $OUT/fuzz.log e os arquivos crash-* em $OUT" >&2
  exit $rc
fi
echo "fuzz: ok"

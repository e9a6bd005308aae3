#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] && bash "$extra" "$BUILD"
done
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)"

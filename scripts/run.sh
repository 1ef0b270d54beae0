#!/usr/bin/env bash
# Builds the release tree and starts the program. With --demo: the program with the sample
# parameter table and a simulated device (scripts/demo.sh); the arguments after --demo go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = "--demo" ]; then
  shift
  cmake --build build --target paramdeck paramdeck-cli paramdeck-devsim
  PARAMDECK_BIN_DIR="$PWD/build" PARAMDECK_SAMPLE_CSV="$PWD/data/sample/parameters.csv" exec scripts/demo.sh "$@"
fi
cmake --build build --target paramdeck
exec build/paramdeck "$@"

#!/usr/bin/env bash
# Builds the release tree and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target paramdeck
exec build/paramdeck "$@"

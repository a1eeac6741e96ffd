#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
./scripts/build.sh
cd build
jobs=$(nproc)
ctest --output-on-failure -j"$jobs" --timeout 600 "$@"

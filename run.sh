#!/usr/bin/env bash
# Builds Korvessa Local and starts it against the sandbox server with the sample shop.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
./scripts/build.sh
export KORVESSA_HOME="${KORVESSA_HOME:-$HOME/.local/share/korvessa-local}"
mkdir -p "$KORVESSA_HOME"
exec ./build/bin/korvessa-local "$@"

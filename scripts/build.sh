#!/usr/bin/env bash
# Configures (once) and builds the whole tree into build/.
# KV_BUILD_JOBS limits the parallel compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths under the checkout are hashed relative to it, so several checkouts share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f build/build.ninja ]; then
  extra=()
  # KV_COMPRESS_DEBUG=1 keeps the debug sections of the linked programs compressed (about a
  # third of the disk), for machines that hold several checkouts at once.
  if [ "${KV_COMPRESS_DEBUG:-0}" = 1 ]; then
    extra+=("-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib")
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
fi
cmake --build build -j"${KV_BUILD_JOBS:-$(nproc)}"

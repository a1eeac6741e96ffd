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
  # The debug sections of the linked programs are kept compressed (about a third of the disk:
  # the tree's hundred-odd test programs each carry the libraries' debug information).
  # KV_COMPRESS_DEBUG=0 leaves them plain.
  if [ "${KV_COMPRESS_DEBUG:-1}" = 1 ]; then
    extra+=("-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib")
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
fi
# A full build takes about 7 GB; say so plainly rather than fail half-way at the linker.
free_kb=$(df -Pk build | awk 'NR==2 {print $4}')
if [ -n "$free_kb" ] && [ "$free_kb" -lt 8000000 ]; then
  echo "build.sh: only $((free_kb / 1024)) MB free under $(pwd)/build; a full build needs about 7 GB." >&2
fi
cmake --build build -j"${KV_BUILD_JOBS:-$(nproc)}"

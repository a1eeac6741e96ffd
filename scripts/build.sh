#!/usr/bin/env bash
# Configures (once) and builds the whole tree into build/.
# KV_BUILD_JOBS limits the parallel compile jobs (default: one per core).
# KV_SANITIZE=address,undefined builds everything with those sanitizers into build-sanitize/ instead
# (run its tests with: cd build-sanitize && ctest); not part of ./test.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths under the checkout are hashed relative to it, so several checkouts share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
dir=build
extra=()
if [ -n "${KV_SANITIZE:-}" ]; then
  dir=build-sanitize
  extra+=("-DKV_SANITIZE=${KV_SANITIZE}")
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
fi
# A full build takes about 2 GB; say so plainly rather than fail half-way at the linker.
free_kb=$(df -Pk "$dir" | awk 'NR==2 {print $4}')
if [ -n "$free_kb" ] && [ "$free_kb" -lt 3000000 ]; then
  echo "build.sh: only $((free_kb / 1024)) MB free under $(pwd)/$dir; a full build needs about 2 GB." >&2
fi
cmake --build "$dir" -j"${KV_BUILD_JOBS:-$(nproc)}"

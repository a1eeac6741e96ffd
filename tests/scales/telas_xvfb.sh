#!/usr/bin/env bash
# The counter's scale pictures drawn on a real X server (Xvfb) instead of the offscreen platform:
# build/artifacts/screenshots/balanca-*.png. Skips (77) where Xvfb is not installed.
set -euo pipefail
teste="$1"
command -v xvfb-run >/dev/null || exit 77
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1920x1080x24" "$teste" --gtest_filter='Tamanhos/VendaBalancaShots.*'

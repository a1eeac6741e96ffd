#!/usr/bin/env bash
# Draws the main window's states under Xvfb at 1024x768, 1366x768 and 1920x1080 and checks every picture was
# written. Skips (77) where Xvfb is not installed.
set -euo pipefail
shots="$1"
out="$2"
command -v xvfb-run >/dev/null || exit 77
mkdir -p "$out"
unset QT_QPA_PLATFORM
for size in 1024x768 1366x768 1920x1080; do
  xvfb-run -a -s "-screen 0 ${size}x24" "$shots" "$out" > "$out/lista-$size.txt"
  n=$(grep -c "\-$size.png" "$out/lista-$size.txt")
  if [ "$n" -lt 11 ]; then
    echo "only $n pictures at $size" >&2
    exit 1
  fi
done
echo "screenshots in $out"

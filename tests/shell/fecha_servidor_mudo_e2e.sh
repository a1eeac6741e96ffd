#!/usr/bin/env bash
# The program itself against a server that accepts every connection and never answers: a stop signal
# while its requests hang must end it within 5 seconds (the requests in flight are aborted).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_comum.sh"
prog="$1"
sandbox="$2"
work="$(mktemp -d)"
sandbox_pid=""
prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill -KILL "$prog_pid" 2>/dev/null || true
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

iniciar_sandbox "$sandbox" "$work"
# Every request is taken and held for ten minutes.
curl -sf -X POST "$url/_control/faults" -d '{"path":"*","kind":"hang","delay_ms":600000,"times":-1}' >/dev/null

home="$work/home"
mkdir -p "$home"
iniciar_programa "$prog" "$home" "$work/prog.log"

# Wait until the program's first request hangs at the server.
hung=""
for _ in $(seq 1 300); do
  if curl -sf "$url/_control/log" | grep -q '"fault":"hang"\|"status":0'; then
    hung=1
    break
  fi
  kill -0 "$prog_pid" 2>/dev/null || { echo "program ended early" >&2; cat "$work/prog.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$hung" ] || { echo "no request reached the server" >&2; cat "$work/prog.log" >&2; exit 1; }
sleep 1

start=$(date +%s.%N)
kill -TERM "$prog_pid"
for _ in $(seq 1 100); do
  kill -0 "$prog_pid" 2>/dev/null || break
  sleep 0.05
done
end=$(date +%s.%N)
if kill -0 "$prog_pid" 2>/dev/null; then
  echo "program still running 5 s after the stop signal" >&2
  cat "$work/prog.log" >&2
  exit 1
fi
wait "$prog_pid" || true
prog_pid=""
echo "stopped in $(awk "BEGIN{print $end - $start}") s with its requests hanging"

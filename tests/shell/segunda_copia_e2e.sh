#!/usr/bin/env bash
# A second start of the program itself, offscreen: started 0.1 s after the first, it hands over and
# ends silently (no warning waiting to be closed); started while the first cannot answer (stopped), it
# shows the warning, and a stop signal then ends it at once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_comum.sh"
prog="$1"
sandbox="$2"
work="$(mktemp -d)"
sandbox_pid=""
prog_pid=""
segunda_pid=""
cleanup() {
  [ -n "$segunda_pid" ] && kill -KILL "$segunda_pid" 2>/dev/null || true
  [ -n "$prog_pid" ] && { kill -CONT "$prog_pid" 2>/dev/null; kill -KILL "$prog_pid" 2>/dev/null; } || true
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

iniciar_sandbox "$sandbox" "$work"
home="$work/home"
mkdir -p "$home"
iniciar_programa "$prog" "$home" "$work/prog.log"

# iniciar_segunda <log>: the same program, same runtime folder and data, in the background.
iniciar_segunda() {
  XDG_RUNTIME_DIR="$work/run" KORVESSA_HOME="$home" KORVESSA_API_URL="$url" QT_QPA_PLATFORM=offscreen \
    "$prog" > "$1" 2>&1 &
  segunda_pid=$!
}
# terminou_em <tenths>: whether the second start ended within that time.
terminou_em() {
  for _ in $(seq 1 "$1"); do
    kill -0 "$segunda_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# The second start comes once the first holds its lock and listens (its socket is there), not after a
# set time: on a loaded machine the first may take longer than any pause to get there, and a second
# start made before it is rightly the first copy itself.
socket_do_primeiro() { compgen -G "$work/run/KorvessaLocal_*.sock" >/dev/null; }
aguardar_programa "$work/prog.log" "the first copy's socket" socket_do_primeiro
iniciar_segunda "$work/segunda1.log"
# Generous on a loaded machine: a hang never ends, a slow start ends in a few seconds.
terminou_em 200 || { echo "a second start during the first's start did not end by itself" >&2; exit 1; }
wait "$segunda_pid" || { echo "the second start failed" >&2; cat "$work/segunda1.log" >&2; exit 1; }
segunda_pid=""
kill -0 "$prog_pid" || { echo "the first copy ended" >&2; cat "$work/prog.log" >&2; exit 1; }
echo "second start during the first's start: ended silently"

# The first copy frozen: the second finds it, gets no answer in 3 s and shows its warning.
sleep 2
kill -STOP "$prog_pid"
iniciar_segunda "$work/segunda2.log"
sleep 6
kill -0 "$segunda_pid" 2>/dev/null || { echo "the second start ended without its warning" >&2; exit 1; }
kill -TERM "$segunda_pid"
terminou_em 100 || { echo "a stop signal did not end the second start showing its warning" >&2; exit 1; }
segunda_pid=""
kill -CONT "$prog_pid"
parar_programa
echo "second start showing its warning: a stop signal ends it"

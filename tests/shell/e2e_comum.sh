# Shared steps of the scripts that run the program itself against the sandbox (sourced, not run).

# iniciar_sandbox <sandbox executable> <work folder> [further sandbox arguments...]
# Starts the sandbox on a free loopback port with its store under <work folder>/sandbox; sets
# sandbox_pid, port and url, or ends the script when it does not start.
iniciar_sandbox() {
  local exe="$1" dir="$2"
  shift 2
  "$exe" --port 0 --data "$dir/sandbox" "$@" > "$dir/port" 2>"$dir/sandbox.log" &
  sandbox_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$dir/port" | head -n1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "sandbox did not start" >&2; exit 1; }
  url="http://127.0.0.1:$port"
}

# iniciar_programa <program> <data folder> <log file>
# Starts the program offscreen on <data folder> against $url (server, update repository and internet
# probe); sets prog_pid. A runtime folder of its own (beside the log): a copy of the program already
# running for this user (its lock and socket live in the user's runtime folder) must not turn this
# start into a second instance.
iniciar_programa() {
  local run
  run="$(dirname "$3")/run"
  mkdir -p -m 700 "$run"
  XDG_RUNTIME_DIR="$run" KORVESSA_HOME="$2" KORVESSA_API_URL="$url" KORVESSA_REPO_URL="$url" \
    KORVESSA_PROBE_URL="$url/api/v1/Interno/Test" QT_QPA_PLATFORM=offscreen \
    "$1" > "$3" 2>&1 &
  prog_pid=$!
}

# aguardar_programa <log file> <what is awaited> <command...>
# Runs the command every 0.1 s, for at most 30 s, until it succeeds; ends the script (with the
# program's log) when the program ends first or the time runs out.
aguardar_programa() {
  local log="$1" espera="$2"
  shift 2
  for _ in $(seq 1 300); do
    "$@" && return 0
    kill -0 "$prog_pid" 2>/dev/null || { echo "program ended before: $espera" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "never reached: $espera" >&2
  cat "$log" >&2
  exit 1
}

# parar_programa: a stop signal to the program, which must end within 10 s; clears prog_pid.
parar_programa() {
  kill -TERM "$prog_pid"
  for _ in $(seq 1 100); do
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$prog_pid" 2>/dev/null; then echo "program did not stop" >&2; exit 1; fi
  wait "$prog_pid" || true
  prog_pid=""
}

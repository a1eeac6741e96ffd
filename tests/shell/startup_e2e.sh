#!/usr/bin/env bash
# The program itself on an empty data folder, offscreen, against the sandbox with an update repository:
# it fetches its runtime packages, creates its database, records its version and stays up on the
# welcome path; a stop signal closes it cleanly. Skips (77) without the zip tool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_comum.sh"
prog="$1"
sandbox="$2"
command -v zip >/dev/null || exit 77
work="$(mktemp -d)"
sandbox_pid=""
prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

repo="$work/repo/korvessaLocal"
mkdir -p "$repo" "$work/pkg/Schemas/NFe"
versao="$("$prog" --version | awk '{print $2}')"
printf '{"versao": "%s", "versao_minima": "0"}\n' "$versao" > "$repo/versao.json"
echo '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"/>' > "$work/pkg/Schemas/NFe/nfe_v4.00.xsd"
(cd "$work/pkg" && zip -qr "$repo/Schemas.zip" Schemas)

iniciar_sandbox "$sandbox" "$work" --repositorio "$work/repo"

home="$work/home"
mkdir -p "$home"
iniciar_programa "$prog" "$home" "$work/prog.log"

pronto() {
  [ -f "$home/Schemas/NFe/nfe_v4.00.xsd" ] && [ -f "$home/database/BASE.FDB" ] \
    && curl -sf "$url/_control/log" | grep -q 'korvessaLocal/versao.json'
}
aguardar_programa "$work/prog.log" "runtime files, database and version check" pronto
[ ! -e "$home/Schemas.zip" ] || { echo "packages left behind" >&2; exit 1; }
parar_programa
echo "start-up on an empty data folder: ok"

# The next start, over the database the first one made: the database opens on a worker once the
# window is up, and the embedded engine, starting then, puts handlers of its own on the stop signals.
# A stop signal afterwards must still close the program in its own order, its connections open until
# its last write (the window's state saved at close).
iniciar_programa "$prog" "$home" "$work/prog2.log"
segunda_verificacao() { [ "$(curl -sf "$url/_control/log" | grep -o 'korvessaLocal/versao.json' | wc -l)" -ge 2 ]; }
aguardar_programa "$work/prog2.log" "the second start's version check" segunda_verificacao
sleep 1
parar_programa
if grep -q "connection shutdown\|Falha ao gravar o log de erros" "$work/prog2.log"; then
  echo "the stop signal closed the database under the program:" >&2
  cat "$work/prog2.log" >&2
  exit 1
fi
echo "second start stopped in order: ok"

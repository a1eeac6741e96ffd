#!/usr/bin/env bash
# Builds Korvessa Local and starts it against the sandbox server with the sample shop.
# KORVESSA_API_URL set by the caller points the program at another server instead (no sandbox then).
# --demo-cobrancas: the sandbox pays every PIX and card-machine charge 8 seconds after it was made.
# The demo device takes the sample shop's first card machine ("Maquininha Caixa 01") as its default.
# KORVESSA_SEM_BUILD=1 starts what is already built, without installing or building (a script that runs
# the program several times in a row, after a first run that built it).
set -euo pipefail
demo_cobrancas=()
args=()
for a in "$@"; do
  if [ "$a" = "--demo-cobrancas" ]; then demo_cobrancas=(--demo-cobrancas); else args+=("$a"); fi
done
set -- "${args[@]+"${args[@]}"}"
cd "$(dirname "${BASH_SOURCE[0]}")"
if [ "${KORVESSA_SEM_BUILD:-}" = 1 ] && [ -x build/bin/korvessa-local ]; then
  echo "Sem build (KORVESSA_SEM_BUILD=1): usando o que já está em build/." >&2
else
  ./scripts/install-deps.sh
  ./scripts/build.sh
fi
export KORVESSA_HOME="${KORVESSA_HOME:-$HOME/.local/share/korvessa-local}"
mkdir -p "$KORVESSA_HOME"

# The demo checkout scale: a fake Toledo weighing 1,235 kg on a pseudo-terminal linked at
# $KORVESSA_HOME/balanca-demo; a device without a checkout scale set up uses it.
balanca_pid=""
if [ -z "${KORVESSA_BALANCA_DEMO:-}" ]; then
  ./build/bin/scale-dev fake --modelo 2 --peso 1,235 --link "$KORVESSA_HOME/balanca-demo" \
    </dev/null >/dev/null 2>"$KORVESSA_HOME/balanca-demo.log" &
  balanca_pid=$!
  export KORVESSA_BALANCA_DEMO="$KORVESSA_HOME/balanca-demo"
  trap 'kill "$balanca_pid" 2>/dev/null || true' EXIT
fi

if [ -z "${KORVESSA_API_URL:-}" ]; then
  sandbox_dir="$KORVESSA_HOME/sandbox"
  mkdir -p "$sandbox_dir"
  ./scripts/prepare-demo-repository.sh "$sandbox_dir/repositorio"
  port_file="$(mktemp)"
  # The sample company's digital certificate is the test authority's company certificate.
  start_sandbox() {
    : > "$port_file"
    ./build/bin/sandbox-server --port "$1" --data "$sandbox_dir" --repositorio "$sandbox_dir/repositorio" \
      --certificado build/test-certs/empresa.pfx --certificado-senha senha123 --maquininha-ativa 1 \
      "${demo_cobrancas[@]+"${demo_cobrancas[@]}"}" > "$port_file" 2>"$sandbox_dir/server.log" &
    sandbox_pid=$!
  }
  wait_sandbox() {
    port=""
    for _ in $(seq 1 50); do
      port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$port_file" | head -n1)
      [ -n "$port" ] && return 0
      kill -0 "$sandbox_pid" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  # The server keeps its port from one run to the next: the file addresses the program stored (photos,
  # banners, certificates) name it, and a new port each run would leave them pointing nowhere.
  previous_port=$(cat "$sandbox_dir/porta" 2>/dev/null || echo 0)
  case "$previous_port" in ''|*[!0-9]*) previous_port=0 ;; esac
  start_sandbox "$previous_port"
  # The tax authority's stand-in, with the sample company's CSC; the program sends there through an
  # endpoint file in its data folder and trusts the test authority's certificates.
  sefaz_file="$(mktemp)"
  # It checks what it receives against the official schemas, which it reads from the build folder.
  ./scripts/install-nfe-schemas.sh "$PWD/build/schemas/NFe"
  ./build/bin/fake-sefaz --port 0 --control-port 0 --print-ini --csc 0123456789ABCDEF0123456789ABCDEF --idcsc 1 \
    > "$sefaz_file" 2>"$sandbox_dir/fake-sefaz.log" &
  sefaz_pid=$!
  trap 'kill "$sandbox_pid" "$sefaz_pid" ${balanca_pid:+"$balanca_pid"} 2>/dev/null || true; rm -f "$port_file" "$sefaz_file"' EXIT
  for _ in $(seq 1 50); do
    grep -q '^; end-ini' "$sefaz_file" && break
    sleep 0.1
  done
  if grep -q '^; end-ini' "$sefaz_file"; then
    sed -n '/^\[/,/^; end-ini/p' "$sefaz_file" > "$KORVESSA_HOME/ZAZaZOzAvodozav.ini"
    export KORVESSA_CA_BUNDLE="${KORVESSA_CA_BUNDLE:-$PWD/build/test-certs/ca.pem}"
    echo "Receita de demonstração (fake-sefaz) na porta $(sed -n 's/^port \([0-9]*\).*/\1/p' "$sefaz_file" | head -n1)"
  else
    echo "A receita de demonstração não iniciou; veja $sandbox_dir/fake-sefaz.log" >&2
  fi
  if ! wait_sandbox && [ "$previous_port" != 0 ]; then
    # The previous port is taken now: any free one.
    kill "$sandbox_pid" 2>/dev/null || true
    start_sandbox 0
    wait_sandbox || true
  fi
  if [ -z "${port:-}" ]; then
    echo "O servidor de demonstração não iniciou; veja $sandbox_dir/server.log" >&2
    exit 1
  fi
  echo "$port" > "$sandbox_dir/porta"
  export KORVESSA_API_URL="http://127.0.0.1:$port"
  # The sandbox also serves the update repository (version file and runtime packages).
  export KORVESSA_REPO_URL="${KORVESSA_REPO_URL:-$KORVESSA_API_URL}"
  export KORVESSA_PROBE_URL="${KORVESSA_PROBE_URL:-$KORVESSA_API_URL/api/v1/Interno/Test}"
  # ... and the image store the icons are fetched from.
  export KV_SVG_BASE_URL="${KV_SVG_BASE_URL:-$KORVESSA_API_URL/svg/}"
  # The sandbox also stands in for the public postal-code and company-registry lookups.
  export KORVESSA_CEP_URL="${KORVESSA_CEP_URL:-$KORVESSA_API_URL}"
  export KORVESSA_CNPJ_URL="${KORVESSA_CNPJ_URL:-$KORVESSA_API_URL}"
  export KORVESSA_CNPJ2_URL="${KORVESSA_CNPJ2_URL:-$KORVESSA_API_URL}"
  # The card machine's identity, token and document services are the sandbox's cloud stand-in.
  export KORVESSA_URL_IDENTIDADE_POS="${KORVESSA_URL_IDENTIDADE_POS:-$KORVESSA_API_URL}"
  export KORVESSA_URL_IDENTIDADE_POS_CHAVE="${KORVESSA_URL_IDENTIDADE_POS_CHAVE:-AIzaSyKorvessaSandboxDemoKey0123456789}"
  export KORVESSA_URL_TOKEN_POS="${KORVESSA_URL_TOKEN_POS:-$KORVESSA_API_URL}"
  export KORVESSA_URL_LOJA_POS="${KORVESSA_URL_LOJA_POS:-$KORVESSA_API_URL}"
  export KORVESSA_URL_LOJA_POS_PROJETO="${KORVESSA_URL_LOJA_POS_PROJETO:-korvessa-pos}"
  echo "Servidor de demonstração em $KORVESSA_API_URL"
fi

# The card payments go through the payment-library simulator (approval after a short PIN pause;
# amounts ending in ,13 are declined) unless the caller names a library of its own.
if [ -z "${PathPGWebLib_x64:-}" ]; then
  export PathPGWebLib_x64="$PWD/build/lib/tef-sim/PGWebLib.so"
  export KRV_TEF_SIM_CENARIO="${KRV_TEF_SIM_CENARIO:-$PWD/tools/tef-sim/demo.json}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$*" != "--check-db" ] && [ "$*" != "--version" ]; then
  echo "Sem tela gráfica (DISPLAY): iniciando sob xvfb-run." >&2
  xvfb-run -a ./build/bin/korvessa-local "$@"
else
  ./build/bin/korvessa-local "$@"
fi

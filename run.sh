#!/usr/bin/env bash
# Builds Korvessa Local and starts it against the sandbox server with the sample shop.
# KORVESSA_API_URL set by the caller points the program at another server instead (no sandbox then).
# --demo-cobrancas: the sandbox pays every PIX and card-machine charge 8 seconds after it was made.
set -euo pipefail
demo_cobrancas=()
args=()
for a in "$@"; do
  if [ "$a" = "--demo-cobrancas" ]; then demo_cobrancas=(--demo-cobrancas); else args+=("$a"); fi
done
set -- "${args[@]+"${args[@]}"}"
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
./scripts/build.sh
export KORVESSA_HOME="${KORVESSA_HOME:-$HOME/.local/share/korvessa-local}"
mkdir -p "$KORVESSA_HOME"

if [ -z "${KORVESSA_API_URL:-}" ]; then
  sandbox_dir="$KORVESSA_HOME/sandbox"
  mkdir -p "$sandbox_dir"
  ./scripts/prepare-demo-repository.sh "$sandbox_dir/repositorio"
  port_file="$(mktemp)"
  # The sample company's digital certificate is the test authority's company certificate.
  ./build/bin/sandbox-server --port 0 --data "$sandbox_dir" --repositorio "$sandbox_dir/repositorio" \
    --certificado build/test-certs/empresa.pfx --certificado-senha senha123 "${demo_cobrancas[@]+"${demo_cobrancas[@]}"}" \
    > "$port_file" 2>"$sandbox_dir/server.log" &
  sandbox_pid=$!
  # The tax authority's stand-in, with the sample company's CSC; the program sends there through an
  # endpoint file in its data folder and trusts the test authority's certificates.
  sefaz_file="$(mktemp)"
  # It checks what it receives against the official schemas, which it reads from the build folder.
  ./scripts/install-nfe-schemas.sh "$PWD/build/schemas/NFe"
  ./build/bin/fake-sefaz --port 0 --control-port 0 --print-ini --csc 0123456789ABCDEF0123456789ABCDEF --idcsc 1 \
    > "$sefaz_file" 2>"$sandbox_dir/fake-sefaz.log" &
  sefaz_pid=$!
  trap 'kill "$sandbox_pid" "$sefaz_pid" 2>/dev/null || true; rm -f "$port_file" "$sefaz_file"' EXIT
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
  for _ in $(seq 1 50); do
    port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$port_file" | head -n1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "${port:-}" ]; then
    echo "O servidor de demonstração não iniciou; veja $sandbox_dir/server.log" >&2
    exit 1
  fi
  export KORVESSA_API_URL="http://127.0.0.1:$port"
  # The sandbox also serves the update repository (version file and runtime packages).
  export KORVESSA_REPO_URL="${KORVESSA_REPO_URL:-$KORVESSA_API_URL}"
  export KORVESSA_PROBE_URL="${KORVESSA_PROBE_URL:-$KORVESSA_API_URL/api/v1/Interno/Test}"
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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$*" != "--check-db" ] && [ "$*" != "--version" ]; then
  echo "Sem tela gráfica (DISPLAY): iniciando sob xvfb-run." >&2
  xvfb-run -a ./build/bin/korvessa-local "$@"
else
  ./build/bin/korvessa-local "$@"
fi

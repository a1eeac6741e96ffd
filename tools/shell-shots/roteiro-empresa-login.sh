#!/usr/bin/env bash
# The company renamed on the server and a later sign-in, through ./run.sh under Xvfb with xdotool, on an
# empty data folder: sign in and first synchronisation; the company renamed on the sandbox; a minute
# later F5 brings the new name; the program started again on the same data folder (the start signs in
# through the stored login and loads the company): the top bar still names the company as renamed. Screenshots go to build/artifacts/screenshots/empresa-login-*.png.
#
#   tools/shell-shots/roteiro-empresa-login.sh [--sem-build] [LARGURAxALTURA]
. "$(dirname "${BASH_SOURCE[0]}")/roteiro-caixa.sh"
set -euo pipefail
argumentos_um_tamanho "$@"

porta_sandbox() { cat "$work/home/sandbox/porta"; }

# renomear <name>: the sample company's name changed on the sandbox now.
renomear() {
  local url="http://127.0.0.1:$(porta_sandbox)"
  curl -s "$url/_control/rows/empresa" | python3 -c '
import json, sys
rows = [r for r in json.load(sys.stdin) if r.get("emp_idpk") == 1]
rows[0]["emp_nome_razaosocial"] = sys.argv[1]
print(json.dumps(rows))' "$1" | curl -s -X POST -H 'Content-Type: application/json' --data-binary @- \
    "$url/_control/rows/empresa" > /dev/null
}

nome_na_barra() { contem "$1"; }

roteiro() {
  entrar empresa-login
  renomear "Mercado Renomeado Ltda"
  # F5 a minute later: the mark it leaves (its start less 45 seconds) is past the change.
  sleep 60
  tecla F5
  esperar 90 "o nome novo na barra" nome_na_barra "RENOMEADO"
  foto empresa-login-apos-f5
}

principal_empresa() {
  trap encerrar EXIT
  mkdir -p "$saida"
  iniciar "$tamanho_roteiro"
  roteiro
  # The program ends and starts again on the same data folder (the stored login stays).
  local home="$work/home" w="$work"
  encerrar
  Xvfb -displayfd 3 -screen 0 "${tamanho}x24" -nolisten tcp 3> "$w/display2" 2>"$w/xvfb2.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$w/display2" ] && break; sleep 0.05; done
  disp=$(head -n1 "$w/display2")
  export DISPLAY=":$disp"
  env KORVESSA_SEM_BUILD=1 KORVESSA_HOME="$home" KORVESSA_LISTA_WIDGETS="$w/widgets" KORVESSA_TECLADO_FISICO=S \
    XDG_RUNTIME_DIR="$w/run" XDG_CONFIG_HOME="$w/config" "$raiz/run.sh" > "$w/run2.log" 2>&1 &
  run_pid=$!
  esperar_janela 300
  # The start signs in again through the stored login and loads the company: the name stays as received.
  esperar 120 "o balcão" existe text "PDV - Venda"
  sleep 8
  foto empresa-login-reinicio
  contem "RENOMEADO" || falhar "depois do reinício a barra não mostra o nome recebido"
  echo "${#fotos[@]} imagens em $saida"
}

principal_empresa

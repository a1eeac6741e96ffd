#!/usr/bin/env bash
# A PIX QR charge paid by the demo payer while the program goes down: under Xvfb, ./run.sh against a
# sandbox started here with --demo-cobrancas (it pays every charge 8 seconds after it was made); the
# cashier charges a sale by PIX on the screen, and the program is killed (SIGKILL) as soon as the
# sandbox has the charge paid, before the program records it. Started again on the same data folder
# and server, the sale is back on the counter with the notice, its PIX line received, one charge on
# the server and one PIX movement; the sale is finished. Screenshots go to
# build/artifacts/screenshots/queda-pix-*.png.
#
#   tools/shell-shots/roteiro-pix-queda.sh [LARGURAxALTURA]      (default 1024x768; needs a build)
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-caixa.sh"
set -euo pipefail

sandbox_pid=""
api=""

parar_tudo() {
  encerrar
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=""
}

# The program on this run's data folder, pointed at the sandbox, up to its first widget list.
abrir_programa() {
  env KORVESSA_SEM_BUILD=1 KORVESSA_HOME="$work/home" KORVESSA_LISTA_WIDGETS="$work/widgets" KORVESSA_TECLADO_FISICO=S \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" KORVESSA_API_URL="$api" KORVESSA_REPO_URL="$api" \
    KORVESSA_PROBE_URL="$api/api/v1/Interno/Test" KORVESSA_URL_IDENTIDADE_POS="$api" KORVESSA_URL_TOKEN_POS="$api" \
    KORVESSA_URL_LOJA_POS="$api" KORVESSA_URL_IDENTIDADE_POS_CHAVE=AIzaSyKorvessaSandboxDemoKey0123456789 \
    KORVESSA_URL_LOJA_POS_PROJETO=korvessa-pos \
    "$raiz/run.sh" >> "$work/run.log" 2>&1 &
  run_pid=$!
  esperar_janela 120
}

# The charge the sandbox holds (status of each), as "id:status" lines.
cobrancas() {
  curl -s "$api/_control/rows/pix_instantaneo" |
    python3 -c 'import json,sys; [print("%s:%s" % (r["fmp_idpk"], r["fmp_status"])) for r in json.load(sys.stdin)]'
}

principal_queda() {
  tamanho="${1:-1024x768}"
  largura=${tamanho%x*}
  altura=${tamanho#*x}
  mkdir -p "$saida"
  work="$(mktemp -d /tmp/roteiro-pix-queda.XXXXXX)"
  mkdir -p "$work/home" "$work/widgets" "$work/run" "$work/config" "$work/sandbox"
  chmod 700 "$work/run"
  trap parar_tudo EXIT
  Xvfb -displayfd 3 -screen 0 "${tamanho}x24" -nolisten tcp 3> "$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  disp=$(head -n1 "$work/display")
  export DISPLAY=":$disp"
  # As ./run.sh starts it: the update repository and the card machine.
  (cd "$raiz" && ./scripts/prepare-demo-repository.sh "$work/sandbox/repositorio") > "$work/repositorio.log" 2>&1
  (cd "$raiz" && exec ./build/bin/sandbox-server --port 0 --data "$work/sandbox" --repositorio "$work/sandbox/repositorio" \
    --maquininha-ativa 1 --demo-cobrancas) \
    > "$work/porta" 2> "$work/sandbox.log" &
  sandbox_pid=$!
  for _ in $(seq 1 200); do grep -q '^port ' "$work/porta" && break; sleep 0.1; done
  grep -q '^port ' "$work/porta" || falhar "o servidor de demonstração não iniciou (veja $work/sandbox.log)"
  api="http://127.0.0.1:$(sed -n 's/^port \([0-9]*\).*/\1/p' "$work/porta")"
  echo "== $tamanho em $work, servidor $api"

  abrir_programa
  entrar queda
  abrir_caixa queda

  vender 7891000000083
  tocar_forma "PIX QR Code"
  esperar 10 "onde gerar o PIX" existe inicio "TELA"
  tocar inicio "TELA"
  esperar 20 "o QR" existe name edtCopiaColaPix
  foto queda-pix-qr
  # The demo payer pays; the program dies before its next poll records it.
  local fim=$((SECONDS + 20))
  until cobrancas | grep -q ':Liquidado'; do
    [ $SECONDS -ge $fim ] && falhar "o pagador de demonstração não pagou"
    sleep 0.1
  done
  local prog
  prog=$(pgrep -P "$run_pid" -x korvessa-local)
  kill -9 "$prog"
  echo "programa morto (SIGKILL) com a cobrança paga: $(cobrancas | tr '\n' ' ')"
  for _ in $(seq 1 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  run_pid=""
  [ -z "$(ls "$work/home/database/"*.FDB 2>/dev/null)" ] && falhar "sem banco de dados"

  # Started again: the sale is back on the counter, the PIX received, the notice said.
  abrir_programa
  esperar 120 "o balcão" existe name edtBuscar
  esperar 30 "a venda de volta no balcão" existe text "Quantidade de produtos: 1"
  foto queda-pix-balcao
  sleep 16  # the notice goes
  tocar inicio "Cobrar"
  # Paid whole by the PIX recorded at the start: nothing left to charge.
  esperar 20 "o pagamento" existe inicio "Finalizar Venda"
  esperar 10 "o PIX recebido" contem "Tudo certo com a cobrança"
  foto queda-pix-pagamento
  [ "$(cobrancas | wc -l)" -eq 1 ] || falhar "o servidor tem mais de uma cobrança: $(cobrancas | tr '\n' ' ')"
  finalizar queda-pix-venda-finalizada
  echo "uma cobrança no servidor: $(cobrancas | tr '\n' ' '); ${#fotos[@]} imagens em $saida"
}

principal_queda "$@"

#!/usr/bin/env bash
# The payment screen by keys alone, through ./run.sh under Xvfb on an empty data folder: a sale paid in
# cash by Enter in the discount, in "Pagar" and on the tile, the keyboard then on "Finalizar Venda" and Enter
# finishing it; the counter's side-menu toggle reached by Shift+Tab and opened by Enter; several
# payment lines and a declined TEF card on the strip; a PIX QR charge whose answer lacks its
# copy-and-paste code (a fault set on the sandbox), its message and its cancel. Screenshots go to
# $SAIDA (default build/artifacts/screenshots) as pagamento-teclas-*-<size>.png.
#
#   tools/shell-shots/roteiro-pagamento-teclas.sh [LARGURAxALTURA]     (default 1024x768; needs a build)
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-caixa.sh"
set -euo pipefail
saida="${SAIDA:-$saida}"

# The widget holding the keyboard, as "name class".
foco() { listar_widgets; awk -F'\t' '$1 == "FOCO" { print $2 " " $3 }' "$lista"; }
foco_em() { [ "$(foco | cut -d' ' -f1)" = "$1" ]; }
# Shift+Tab until <name> holds the keyboard.
recuar_ate() {
  for _ in $(seq 1 30); do
    foco_em "$1" && return 0
    xdotool key shift+Tab
    sleep 0.3
  done
  falhar "Shift+Tab não chega a $1 (foco: $(foco))"
}
# XVFB_DISPLAY=N: the X server on display :N rather than the first free one.
if [ -n "${XVFB_DISPLAY:-}" ]; then
  iniciar() {
    tamanho="$1"
    largura=${tamanho%x*}
    altura=${tamanho#*x}
    work="$(mktemp -d /tmp/roteiro-teclas.XXXXXX)"
    mkdir -p "$work/home" "$work/widgets" "$work/run" "$work/config"
    chmod 700 "$work/run"
    Xvfb ":$XVFB_DISPLAY" -screen 0 "${tamanho}x24" -nolisten tcp 2>"$work/xvfb.log" &
    xvfb_pid=$!
    disp=$XVFB_DISPLAY
    export DISPLAY=":$disp"
    sleep 1
    echo "== $tamanho: ./run.sh em $work"
    env KORVESSA_SEM_BUILD=1 KORVESSA_HOME="$work/home" KORVESSA_LISTA_WIDGETS="$work/widgets" KORVESSA_TECLADO_FISICO=S \
      XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" "$raiz/run.sh" > "$work/run.log" 2>&1 &
    run_pid=$!
    esperar_janela 300
  }
fi
# The tile grid scrolled back to its top by the wheel.
grade_no_topo() {
  local gx gy gw gh
  listar_widgets
  read -r gx gy gw gh <<< "$(achar name lbFormasPgto)"
  for _ in $(seq 1 15); do xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2)) click 4; sleep 0.05; done
  sleep 0.3
}
problemas() { awk -F'\t' '$1 == "PROBLEMA" { print "  " $2 }' "$lista"; }

principal_teclas() {
  tamanho="${1:-1024x768}"
  sem_build=1
  mkdir -p "$saida"
  trap encerrar EXIT
  iniciar "$tamanho"
  entrar pagamento-teclas
  abrir_caixa pagamento-teclas

  # Paid by keys: Enter in "Pagar" goes to the grid, Enter on the tile adds the line; the keyboard
  # then waits on "Finalizar Venda" and Enter finishes.
  vender 7891000000083
  # The screen opens on the discount; Enter there goes on to "Pagar".
  esperar 10 "o desconto" foco_em edtValorPagamento
  tecla Return
  esperar 10 "o campo Pagar" foco_em edtValorGrande
  tecla Return
  tecla Return
  esperar 10 "a venda paga" existe inicio "Finalizar Venda"
  esperar 5 "o teclado em Finalizar Venda" foco_em btnPrincipal
  foto pagamento-teclas-paga
  problemas
  tecla Return
  esperar 30 "a venda finalizada" existe inicio "Próxima Venda"
  foto pagamento-teclas-finalizada
  tecla Return
  esperar 10 "o balcão" existe name edtBuscar

  # The side menu by keys: from the search field, Shift+Tab reaches the toggle and Enter opens the menu.
  if existe name btnAbrirFecharMenu; then
    tocar name rcAbrirFecharMenu  # hidden first, as a sale opened from the menu leaves it
  fi
  tocar name edtBuscar
  recuar_ate rcAbrirFecharMenu
  foto pagamento-teclas-menu-alternador
  tecla Return
  esperar 5 "o menu lateral" existe name btnAbrirFecharMenu
  foto pagamento-teclas-menu-aberto

  # Several lines on the strip and a declined TEF card (an amount ending in ,13).
  vender 7891000000083
  # Cash lines by keys: Enter in "Pagar" goes to the grid on its first tile (cash), Enter adds the line.
  esperar 10 "o desconto" foco_em edtValorPagamento
  tecla Return
  for v in "1,00" "1,00" "1,00"; do
    esperar 10 "o campo Pagar" foco_em edtValorGrande
    xdotool key ctrl+a
    xdotool type --delay 40 "$v"
    tecla Return
    tecla Return
  done
  digitar name edtValorGrande "1,13"
  grade_no_topo
  cobrar_cartao TEF pagamento-teclas-tef
  esperar 20 "a recusa" contem "NEGADA"
  foto pagamento-teclas-tef-negado
  problemas
  tocar inicio "OK ("
  esperar 10 "a linha recusada" existe name btnCobrar
  foto pagamento-teclas-linhas
  problemas
  tocar name svgRemover
  esperar 10 "a linha recusada removida" sem name btnCobrar

  # A PIX charge the server makes without its copy-and-paste code.
  local api
  api="http://127.0.0.1:$(cat "$work/home/sandbox/porta")"
  local corpo='{"status":"sucesso","registros":[{"status":"sucesso","fmp_idpk":987654}]}'
  curl -s -X POST "$api/_control/faults" -H 'Content-Type: application/json' \
    -d "$(python3 -c 'import json,sys; print(json.dumps({"path":"/api/v1/Pix/Instantaneo","method":"POST","kind":"status","status":200,"body":sys.argv[1],"times":1}))' "$corpo")" >/dev/null
  grade_no_topo
  tocar_forma "PIX QR Code"
  esperar 10 "onde gerar o PIX" existe inicio "TELA"
  tocar inicio "TELA"
  esperar 20 "a falha do PIX" contem "Não foi possível gerar a cobrança PIX"
  foto pagamento-teclas-pix-sem-codigo
  problemas
  tecla Escape
  esperar 20 "a cobrança cancelada" contem "Quase lá!"
  foto pagamento-teclas-pix-cancelada
  encerrar
  echo "${#fotos[@]} imagens em $saida"
}

principal_teclas "$@"

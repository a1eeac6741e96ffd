#!/usr/bin/env bash
# A return saved by one Enter, through ./run.sh --demo-cobrancas under Xvfb: sign in, open the register,
# sell an item by PIX, then "Devolução" → "Nova devolução"; the sale is picked with Enter on the list,
# the refund set to a credit voucher, Tab walks to "Salvar" and one Enter saves. The finished return
# must stay with its voucher and the print offer ("Imprimir") a few seconds after the key went up.
# Screenshots into $SAIDA (default build/artifacts/screenshots) as devolucao-teclado-*-<size>.png.
#
#   tools/shell-shots/roteiro-devolucao-teclado.sh [--sem-build] [LARGURAxALTURA]    (default 1024x768)
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-teclado.sh"
[ -n "${SAIDA:-}" ] && saida="$SAIDA"
prefixo="${PREFIXO:-devolucao-teclado}"

# menu <entry text>: a side-menu entry, the menu opened first when it is folded.
menu() {
  listar_widgets
  if ! existe text "$1" && existe name btnAbrirFecharMenu; then tocar name btnAbrirFecharMenu; fi
  tocar text "$1"
}

# With DISPLAY_XVFB set (e.g. 102) the X server takes that display number instead of a free one.
if [ -n "${DISPLAY_XVFB:-}" ]; then
  Xvfb() {
    local args=()
    for a in "$@"; do [ "$a" = "-displayfd" ] || [ "$a" = 3 ] || args+=("$a"); done
    echo "$DISPLAY_XVFB" >&3
    exec Xvfb ":$DISPLAY_XVFB" "${args[@]}"
  }
fi

# focar_longe <objectName>: Tab until the named widget holds the keyboard, across a long form.
focar_longe() {
  for _ in $(seq 1 60); do
    listar_widgets
    foco_em "$1" && return 0
    xdotool key Tab
    sleep 0.15
  done
  falhar "o Tab não chega a $1"
}

roteiro_devolucao() {
  entrar "$prefixo"
  abrir_caixa "$prefixo"
  # The sale to return, by PIX recorded as received, finished with F12.
  vender 7891000000083 "$prefixo"
  forma PIX
  f12 "$prefixo"

  menu "Devolução"
  esperar 20 "as devoluções" existe name btnNovaDevolucao
  tocar name btnNovaDevolucao
  esperar 20 "a escolha da venda" existe text "Selecione a venda ou NFCe para devolução"
  sleep 2
  # By keys from here: Tab to the sale list, the arrows on the first sale, Enter picks it.
  focar lbVendasDevolucao
  tecla Down
  tecla Up
  foto "$prefixo-vendas"
  tecla Return
  esperar 20 "o formulário da devolução" existe text "Devolução de venda"
  sleep 1
  focar_longe cbFormaPagamento
  xdotool type --delay 60 "Vale"
  sleep 0.6
  focar_longe btnSalvarDevolucao
  foto "$prefixo-salvar"
  # One Enter, held as a finger holds it.
  xdotool keydown Return
  sleep 0.3
  xdotool keyup Return
  esperar 20 "a devolução finalizada" existe inicio "Valor devolvido: R$ "
  sleep 3
  listar_widgets
  existe inicio "Valor devolvido: R$ " || falhar "a devolução finalizada fechou"
  existe name btnImprimir || falhar "sem a oferta de impressão"
  foto "$prefixo-finalizada"
  # The voucher's paper, from the tabs above the preview.
  if existe name btnValeCredito; then
    tocar name btnValeCredito
    foto "$prefixo-finalizada-vale"
  fi
}

principal_devolucao() {
  argumentos_um_tamanho "$@"
  mkdir -p "$saida"
  trap encerrar EXIT
  iniciar "$tamanho_roteiro"
  roteiro_devolucao
  encerrar
  echo "${#fotos[@]} imagens em $saida"
  [ "$falhas" -eq 0 ] || { echo "$falhas imagens com widgets fora da janela" >&2; exit 1; }
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  principal_devolucao "$@"
fi

#!/usr/bin/env bash
# A late receivable received in part with the fine and interest typed by hand, through ./run.sh under
# Xvfb on an empty data folder: the sandbox is given a receivable of R$ 27,90 ten days late (2 % fine,
# 3 % a month) before the first synchronisation; signed in as the supervisor, the register opened, the
# receivable is marked in "Contas a Receber", its fine and interest typed as 1,50 and R$ 5,00 received
# in cash. The balance the list shows after the receipt must be the one it shows after the next
# synchronisation has brought the row back from the server. Screenshots go to $SAIDA (default
# build/artifacts/screenshots) as receber-juros-*.png, or with the prefix $PREFIXO.
#
#   tools/shell-shots/roteiro-receber-juros.sh [--sem-build] [LARGURAxALTURA]    (default 1024x768)
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-crediario.sh"
saida="${SAIDA:-$saida}"
prefixo="${PREFIXO:-receber-juros}"

# The receivable on the sandbox, due ten days ago.
conta_no_servidor() {
  local venc
  venc=$(date -d '10 days ago' +%d/%m/%Y)
  curl -s -X POST -H 'Content-Type: application/json' "$api/_control/rows/financeiro_movimento" -d '[{
    "fmo_idpk": 9301, "fmo_empresa_idpk": 1, "fmo_status": "Aberta", "fmo_valor": 27.9, "fmo_excluido": "N",
    "fmo_data_vencimento": "'"$venc"'", "fmo_cliente_idpk": 5001, "fmo_sacado_nome": "Cliente da Loja",
    "fmo_descricao": "Parcela em atraso do crediário", "fmo_parcela": "1/1", "fmo_multa": 2, "fmo_juros_mes": 3,
    "fmo_carencia_dias": 0, "fmo_quitada_valor_bruto": 0, "fmo_quitada_valor_liquido": 0,
    "fmo_ultima_alteracao": "01/12/2026 08:00:00"}]' > /dev/null || falhar "a conta no servidor"
}

# The list's row of the receivable: its balance ("R$ ...") as the list shows it.
saldo_da_lista() {
  local y h
  read -r _ y _ h <<< "$(achar text "Cliente da Loja")"
  [ -n "$y" ] || return 1
  awk -F'\t' -v y="$y" -v h="$h" '$1 == "W" && $3 == "txtValorAtualizado" && $6 + $8 / 2 > y - 20 &&
    $6 + $8 / 2 < y + h + 20 { print $10 }' "$lista" | tail -n1
}

contas_receber() {
  menu "Contas a Receber"
  esperar 20 "as contas a receber" existe name rcContaSelecionada
  esperar 20 "a conta em atraso" existe text "Cliente da Loja"
  sleep 1
  listar_widgets
}

roteiro_receber_juros() {
  esperar 180 "as boas-vindas" existe text Iniciar
  conta_no_servidor
  sleep 2
  foto "$prefixo-boas-vindas"
  tocar text Iniciar
  esperar 20 "o login" existe name edtEmail
  digitar name edtEmail supervisor@mercadoexemplo.com.br
  tecla Tab
  xdotool type --delay 40 supervisor123
  tecla Return
  esperar 60 "a primeira sincronização" existe name btnReceber
  tocar name btnReceber
  esperar 180 "o balcão" existe text "PDV - Venda"
  sleep 6
  abrir_caixa "$prefixo"

  contas_receber
  foto "$prefixo-lista-inicio"
  local x y w h sx sy sw sh
  read -r x y w h <<< "$(achar text "Cliente da Loja")"
  read -r sx sy sw sh <<< "$(awk -F'\t' -v y="$y" -v h="$h" '$1 == "W" && $3 == "rcContaSelecionada" &&
    $6 + $8 / 2 > y - 20 && $6 + $8 / 2 < y + h + 20 { print $5, $6, $7, $8 }' "$lista" | tail -n1)"
  [ -n "$sx" ] || falhar "a caixa de seleção da conta"
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
  sleep 0.8
  foto "$prefixo-lista-marcada"
  tocar inicio "Receber conta"
  senha_supervisor
  esperar 20 "o recebimento" existe text "Recebendo conta(s)"
  foto "$prefixo-recebimento"
  # The fine and interest by the card's edit icon.
  local ex ey ew eh
  read -r ex ey ew eh <<< "$(awk -F'\t' '$1 == "W" && $3 == "btnIconeCaixa" && $7 == 36 && $9 == 1 { print $5, $6, $7, $8; exit }' "$lista")"
  [ -n "$ex" ] || falhar "o ícone de juros e multa"
  xdotool mousemove $((ex + ew / 2)) $((ey + eh / 2)) click 1
  esperar 10 "a pergunta dos juros" existe text "Informe o valor de juros e multa em reais"
  xdotool key ctrl+a
  xdotool type --delay 40 "1,50"
  foto "$prefixo-juros"
  tecla Return
  sleep 0.6
  escolher cbFormaPagamento "Dinheiro"
  digitar name edtValor "5,00"
  tecla Tab
  foto "$prefixo-recebimento-preenchido"
  tocar text "Receber"
  esperar 20 "o recebimento finalizado" existe text "Recebimento realizado!"
  sleep 2
  foto "$prefixo-finalizado"
  # Enter, named on the back button, goes back to the list.
  tecla Return
  esperar 20 "a lista depois do Enter" existe name rcContaSelecionada
  sleep 1
  listar_widgets
  local antes depois
  antes=$(saldo_da_lista)
  foto "$prefixo-lista-depois-do-recebimento"
  echo "saldo depois do recebimento: $antes"

  # The next synchronisation brings the row back from the server.
  sleep 3
  tecla F5
  esperar 180 "o fim da sincronização" sem_espera
  sleep 2
  contas_receber
  depois=$(saldo_da_lista)
  foto "$prefixo-lista-depois-da-sincronizacao"
  # A description its column cuts shows whole as the hint.
  local dx dy dw dh
  read -r dx dy dw dh <<< "$(awk -F'\t' '$1 == "W" && $3 == "txtDescricao" && $9 == 1 { print $5, $6, $7, $8 }' "$lista" | tail -n1)"
  if [ -n "$dx" ]; then
    xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2))
    sleep 2
    foto "$prefixo-lista-dica"
  fi
  echo "saldo depois da sincronização: $depois"
  linhas financeiro_movimento | py '
import json, sys
for r in json.load(sys.stdin):
    if r.get("fmo_idpk") == 9301:
        print("no servidor: quitado", r.get("fmo_quitada_valor_bruto"), "/", r.get("fmo_quitada_valor_liquido"), r.get("fmo_status"))'
  [ -n "$antes" ] && [ "$antes" = "$depois" ] || falhar "o saldo mudou com a sincronização: $antes -> $depois"
}

principal_receber_juros() {
  argumentos_um_tamanho "$@"
  mkdir -p "$saida"
  trap encerrar EXIT
  iniciar "$tamanho_roteiro"
  api="http://127.0.0.1:$(cat "$work/home/sandbox/porta")"
  roteiro_receber_juros
  encerrar
  echo "${#fotos[@]} imagens em $saida"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  principal_receber_juros "$@"
fi

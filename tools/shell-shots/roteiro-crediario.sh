#!/usr/bin/env bash
# The store-credit road through ./run.sh --demo-cobrancas, driven by xdotool under Xvfb on an empty data
# folder: sign in, open the register, sell an item to a registered customer on the store-credit form in
# two instalments, synchronise (F5), receive part of the first instalment by a PIX QR charge that the
# demo payer pays, return the sale's item for a credit voucher, pay a new sale with that voucher,
# synchronise again; then the sandbox is asked whether each document reached it exactly once (the two
# sales, the receipt entry with its PIX movement, the return, the voucher and its use) and, the program
# closed, the local database whether anything is still waiting to go up. Screenshots of each step go to
# build/artifacts/screenshots/crediario-*.png.
#
#   tools/shell-shots/roteiro-crediario.sh [--sem-build] [LARGURAxALTURA]    (default 1024x768)
# Exits non-zero at the first step that fails, naming it; the logs stay in the work folder it prints.
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-caixa.sh"

api=""

# ------------------------------------------------------------------------------------- the sandbox's side

# linhas <table>: the sandbox's rows of a table, as JSON.
linhas() { curl -s "$api/_control/rows/$1"; }

# py <program> [args]: a small Python check over the sandbox's rows (JSON on standard input).
py() { python3 -c "$@"; }

# pedidos <method> <path>: how many requests of that method and path the sandbox answered with success.
pedidos() {
  curl -s "$api/_control/log" | py '
import json, sys
m, p = sys.argv[1], sys.argv[2]
n = 0
for r in json.load(sys.stdin):
    if r.get("method") == m and r.get("path", "").split("?")[0] == p and 200 <= int(r.get("status", 0)) < 300:
        n += 1
print(n)' "$1" "$2"
}

# quantos <table> <python condition over r>: rows of the sandbox's table for which the condition holds.
quantos() {
  linhas "$1" | py '
import json, sys
print(sum(1 for r in json.load(sys.stdin) if eval(sys.argv[1])))' "$2"
}

# uma_vez <description> <table> <condition>: exactly one such row on the sandbox.
uma_vez() {
  local n
  n=$(quantos "$2" "$3")
  [ "$n" = 1 ] || falhar "$1: $n no servidor (esperado 1)"
  echo "no servidor uma vez: $1"
}

# ----------------------------------------------------------------------------------- the local database

# local_sql <statement>: runs a statement on the program's database (the program closed) and prints the
# result as isql shows it.
local_sql() {
  local lock="$work/fb-lock"
  mkdir -p "$lock"
  printf 'set heading off;\n%s;\n' "$1" |
    FIREBIRD_LOCK="$lock" FIREBIRD_TMP="$lock" isql-fb -q -user SYSDBA "$work/home/database/BASE.FDB" 2>&1
}

# ------------------------------------------------------------------------------------------------ steps

# The synchronisation's wait card is gone.
sem_espera() { ! awk -F'\t' '$1 == "W" && $3 == "frmAguardando" { f = 1 } END { exit !f }' "$lista"; }

# sincronizar <picture>: F5 on the counter, up to the end of the synchronisation, which must not end
# with failures.
sincronizar() {
  esperar 20 "o balcão" existe name edtBuscar
  tecla F5
  sleep 0.5
  foto "$1"
  esperar 180 "o fim da sincronização" sem_espera
  sleep 1
  foto "$1-fim"
  if contem "com falhas" || contem "Houve falhas"; then falhar "a sincronização terminou com falhas"; fi
}

# rolar_ate <scroll area name> <name|text|inicio> <value>: the scroll area turned by the wheel until the
# widget lies whole inside it.
rolar_ate() {
  local area="$1" x y w h ax ay aw ah
  shift
  esperar 20 "'$2'" existe "$@"
  for _ in $(seq 1 20); do
    read -r ax ay aw ah <<< "$(achar name "$area")"
    read -r x y w h <<< "$(achar "$@")"
    [ "$y" -ge "$ay" ] && [ $((y + h)) -le $((ay + ah)) ] && return 0
    local roda=5
    [ "$y" -lt "$ay" ] && roda=4
    xdotool mousemove $((ax + aw - 30)) $((ay + ah / 2)) click $roda
    sleep 0.3
    listar_widgets
  done
  falhar "'$2' não aparece em $area"
}

# esperar_sem_falhar <seconds> <condition...>: as esperar, but only says whether the condition came.
esperar_sem_falhar() {
  local fim=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $fim ]; do
    listar_widgets
    "$@" && return 0
    sleep 0.3
  done
  return 1
}

# escolher <combo box name> <item text>: the item picked from the box's pop-up list.
escolher() {
  tocar name "$1"
  # The pop-up's items are no widgets: typed, the list finds the item.
  xdotool type --delay 60 "$2"
  tecla Return
  sleep 0.6
  listar_widgets
  existe name "$1" && [ "$(awk -F'\t' -v n="$1" '$1 == "W" && $3 == n { t = $10 } END { print t }' "$lista")" = "$2" ] ||
    falhar "'$2' não foi escolhido em $1"
}

# menu <entry text>: a side-menu entry, the menu opened first when it is folded.
menu() {
  listar_widgets
  if ! existe text "$1" && existe name btnAbrirFecharMenu; then tocar name btnAbrirFecharMenu; fi
  tocar text "$1"
}

# senha_supervisor: the supervisor's password, where the program asks for it.
senha_supervisor() {
  esperar 10 "a senha do supervisor" existe name edtSenha
  xdotool type --delay 40 4321
  tecla Return
}

roteiro_crediario() {
  entrar crediario
  abrir_caixa crediario

  # A sale on the store-credit form: the customer asked for, two instalments generated.
  vender 7891000000083
  tocar_forma "Crediário"
  esperar 10 "a geração do crediário" existe text "Geração do Crediário"
  foto crediario-sem-cliente
  tocar inicio "Cliente"
  # One customer found is taken at once; the store-credit notice stays on the screen.
  esperar 20 "a busca de clientes" existe name edtBuscarCadastro
  digitar name edtBuscarCadastro "Ana Pereira"
  tecla Return
  esperar 20 "a cliente encontrada" existe text "Ana Pereira Lima"
  foto crediario-cliente
  tocar inicio "Confirmar"
  esperar 20 "de volta ao crediário" existe text "Geração do Crediário"
  esperar 10 "a cliente no crediário" existe text "Ana Pereira Lima"
  digitar name edtValorGrande 2
  tocar text Gerar
  esperar 10 "as parcelas" existe text "2/2"
  foto crediario-parcelas
  tocar inicio "Confirmar (F1)"
  esperar 20 "o crediário na venda" existe inicio "Finalizar Venda"
  foto crediario-pagamento
  finalizar crediario-venda

  # Up to the server: the sale goes, its two instalments come back as receivables.
  sincronizar crediario-sincronizar-1

  # The first instalment received in part by a PIX QR charge, paid by the demo payer.
  menu "Contas a Receber"
  esperar 20 "as contas a receber" existe name rcContaSelecionada
  esperar 20 "a primeira parcela" existe text "1/2"
  foto crediario-contas-receber
  local x y w h sx sy sw sh
  read -r x y w h <<< "$(achar text "1/2")"
  # The selection box of the instalment's row.
  read -r sx sy sw sh <<< "$(awk -F'\t' -v y="$y" -v h="$h" '$1 == "W" && $3 == "rcContaSelecionada" &&
    $6 + $8 / 2 > y && $6 + $8 / 2 < y + h { print $5, $6, $7, $8 }' "$lista" | tail -n1)"
  [ -n "$sx" ] || falhar "a caixa de seleção da parcela 1/2"
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
  sleep 0.6
  tocar inicio "Receber conta"
  senha_supervisor
  esperar 20 "o recebimento" existe text "Recebendo conta(s)"
  escolher cbFormaPagamento "PIX QR Code"
  digitar name edtValor "5,00"
  foto crediario-recebimento
  tocar text COBRAR
  esperar 10 "onde gerar o PIX" existe inicio "TELA"
  tocar inicio "TELA"
  esperar 20 "o QR" existe name edtCopiaColaPix
  sleep 1
  foto crediario-recebimento-pix-qr
  esperar 40 "o PIX pago" existe text RECEBIDO
  foto crediario-recebimento-pix-pago
  tocar text Finalizar
  esperar 20 "o recebimento finalizado" existe text "Recebimento realizado!"
  sleep 2
  foto crediario-recebimento-finalizado
  tocar inicio "Voltar para lista de contas a receber"
  esperar 20 "as contas a receber" existe name rcContaSelecionada
  sleep 2
  foto crediario-contas-receber-depois

  # The credit sale's item returned for a credit voucher.
  menu "Devolução"
  esperar 20 "as devoluções" existe name btnNovaDevolucao
  foto crediario-devolucoes-antes
  tocar name btnNovaDevolucao
  esperar 20 "a escolha da venda" existe text "Selecione a venda ou NFCe para devolução"
  sleep 2
  foto crediario-devolucao-vendas
  # The sales are rows of a table (no widgets of their own): the first row, the credit sale.
  local tx ty tw th
  read -r tx ty tw th <<< "$(achar name lbVendasDevolucao)"
  xdotool mousemove $((tx + 200)) $((ty + 48)) click 1
  if ! esperar_sem_falhar 10 existe text "Devolução de venda"; then
    echo "(a venda não abriu ao primeiro toque: outro toque)"
    xdotool mousemove $((tx + 200)) $((ty + 48)) click 1
  fi
  esperar 20 "o formulário da devolução" existe text "Devolução de venda"
  sleep 1
  foto crediario-devolucao-itens
  rolar_ate tiCadastroDevolucao name cbFormaPagamento
  escolher cbFormaPagamento "Vale-Crédito"
  rolar_ate tiCadastroDevolucao text Salvar
  foto crediario-devolucao-formulario
  tocar text Salvar
  esperar 20 "a devolução finalizada" existe inicio "Valor devolvido: R$ "
  sleep 1
  foto crediario-devolucao-finalizada
  tocar inicio "Voltar para lista de devoluções"
  esperar 20 "as devoluções" existe name btnNovaDevolucao
  sleep 3
  foto crediario-devolucoes

  # A new sale paid with the voucher.
  menu "PDV - Venda"
  vender 7891000000083
  tocar_forma "Vale-Crédito"
  esperar 20 "os vales-crédito" existe name cardValeCredito
  foto crediario-vale-lista
  tocar name cardValeCredito
  esperar 10 "o vale escolhido" existe text "Vale-crédito selecionado"
  foto crediario-vale-selecionado
  tocar inicio "Confirmar (Enter)"
  esperar 20 "o vale na venda" existe inicio "Finalizar Venda"
  foto crediario-vale-pagamento
  finalizar crediario-vale-venda

  sincronizar crediario-sincronizar-2
}

# What reached the sandbox: each document once.
conferir_servidor() {
  echo "== no servidor ($api)"
  local n
  for caminho in /api/v1/PDV/Venda:2 /api/v1/FinanceiroMovimentoLancamento/Lancamento:1 /api/v1/Devolucao/Inserir:1 \
    /api/v1/ValeCredito/Inserir:1; do
    n=$(pedidos POST "${caminho%:*}")
    [ "$n" = "${caminho##*:}" ] || falhar "POST ${caminho%:*}: $n vezes (esperado ${caminho##*:})"
  done
  [ "$(quantos venda 'True')" = 2 ] || falhar "o servidor tem $(quantos venda 'True') vendas (esperado 2)"
  uma_vez "a venda a prazo" venda 'r.get("ven_cliente_idpk") == 5001 and abs(r.get("ven_valor_total", 0) - 27.9) < 0.005'
  [ "$(quantos financeiro_movimento 'r.get("fmo_cliente_idpk") == 5001')" = 2 ] || falhar "as duas parcelas no servidor"
  uma_vez "a parcela recebida em parte" financeiro_movimento \
    'r.get("fmo_parcela") == "1/2" and abs(r.get("fmo_quitada_valor_liquido", 0) - 5) < 0.005 and r.get("fmo_status") == "Aberta"'
  uma_vez "o recebimento da parcela" financeiro_movimento_lancamento \
    'r.get("fml_tipo") == "Quitação" and abs(r.get("fml_valor", 0) + 5) < 0.005'
  uma_vez "o PIX do recebimento" pix_instantaneo \
    'r.get("fmp_origem") == 5 and r.get("fmp_status") == "Liquidado" and abs(r.get("fmp_valor", 0) - 5) < 0.005'
  [ "$(quantos pix_instantaneo 'True')" = 1 ] || falhar "o servidor tem mais de uma cobrança PIX"
  uma_vez "a devolução" devolucao 'r.get("dev_cliente_idpk") == 5001 and abs(r.get("dev_valor_total", 0) - 27.9) < 0.005'
  uma_vez "o vale-crédito, usado por inteiro" vale_credito \
    'abs(r.get("vac_valor", 0) - 27.9) < 0.005 and abs(r.get("vac_valor_utilizado", 0) - 27.9) < 0.005'
  uma_vez "o uso do vale na venda" venda_forma_pagamento 'r.get("vfp_classificacao") == 88 and r.get("vfp_vale_credito_idpk")'
}

# Nothing left to go up in the program's database (the program closed).
conferir_local() {
  echo "== no banco local"
  local n
  for consulta in \
    "venda where sincronizacao = 1" \
    "financeiro_movimento_lancamento where sincronizacao = 1" \
    "financeiro_conta_lancamento where sincronizacao = 1" \
    "financeiro_movimento_pix where fmp_idpk < 0" \
    "financeiro_movimento_cartao where fmc_idpk < 0" \
    "devolucao where sincronizacao = 1" \
    "vale_credito where sincronizacao = 1" \
    "caixa where sincronizacao = 1"; do
    n=$(local_sql "select count(*) from $consulta" | tr -d ' \n')
    [ "$n" = 0 ] || falhar "pendente no banco local: $n em $consulta"
  done
  # The voucher came back down used: not offered again.
  n=$(local_sql "select count(*) from vale_credito where vac_status = 1" | tr -d ' \n')
  [ "$n" = 0 ] || falhar "o vale-crédito usado continua disponível no banco local"
  echo "nada pendente no banco local"
}

principal_crediario() {
  argumentos_um_tamanho "$@"
  mkdir -p "$saida"
  trap encerrar EXIT
  iniciar "$tamanho_roteiro"
  api="http://127.0.0.1:$(cat "$work/home/sandbox/porta")"
  roteiro_crediario
  conferir_servidor
  encerrar
  conferir_local
  echo "${#fotos[@]} imagens em $saida"
  [ "$falhas" -eq 0 ] || { echo "$falhas imagens com widgets fora da janela" >&2; exit 1; }
}

# Sourced (to try a step by hand), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  principal_crediario "$@"
fi

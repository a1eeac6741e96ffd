#!/usr/bin/env bash
# The cashier's day by keyboard alone, as at a counter without a mouse: ./run.sh --demo-cobrancas under
# Xvfb driven only by xdotool key and type (the pointer never moves): the welcome and the first
# synchronisation by Enter, sign in, open the register, a sale by TEF, one by PIX QR code and one by the
# card machine (both paid by the demo payer), each finished with F12, a withdrawal and a top-up with
# Ctrl+E (the top-up chosen by Shift+Tab and Enter), a sale by PIX with its NFC-e, the NFC-e list from the
# side menu (Tab and Enter), the NFC-e consulted and cancelled from its card's options (arrows, Tab,
# Enter), back to the counter by the menu, and the blind closing, whose report is saved as PDF (and
# checked with pdfinfo); then, in a second run signed in as the supervisor, the management report's
# "Relatório de vendas" and "COMPLETO" by Tab and Enter. The program's widget list is only read, to wait for each step and to know which tile
# the arrows stand on. One screenshot per step goes to build/artifacts/screenshots/teclado-*.png. Exits
# non-zero at the first step that keys alone cannot pass, naming it.
#
#   tools/shell-shots/roteiro-teclado.sh [--sem-build] [1024x768] ...     (default: 1024x768)
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$raiz/tools/shell-shots/roteiro-caixa.sh"

# The name of the widget holding the keyboard (from the last list), and its text.
foco() { awk -F'\t' '$1 == "FOCO" { print $2; exit }' "$lista"; }
foco_em() { [ "$(foco)" = "$1" ]; }
foco_texto() { awk -F'\t' '$1 == "FOCO" { print $4; exit }' "$lista"; }
foco_texto_e() { [ "$(foco_texto)" = "$1" ]; }
sem_opcoes_na_lista() { ! existe inicio "Consultar NFC-e" && { foco_em cardNfce || foco_em edtBuscarNfce; }; }
# focar <objectName>: Tab until the named widget holds the keyboard.
focar() {
  for _ in $(seq 1 15); do
    listar_widgets
    foco_em "$1" && return 0
    tecla Tab
  done
  falhar "o Tab não chega a $1"
}
# focar_botao <text>: Tab until the button with that text holds the keyboard.
focar_botao() {
  for _ in $(seq 1 20); do
    listar_widgets
    [ "$(foco_texto)" = "$1" ] && return 0
    tecla Tab
  done
  falhar "o Tab não chega ao botão '$1'"
}

# focar_tras <text start>: Shift+Tab until the widget holding the keyboard has a text starting so.
focar_tras() {
  for _ in $(seq 1 80); do
    listar_widgets
    case "$(foco_texto)" in "$1"*) return 0 ;; esac
    xdotool key shift+Tab
    sleep 0.15
  done
  falhar "o Shift+Tab não chega a '$1'"
}

# forma <tile text>: from "Pagar", Enter goes to the grid on its first tile; the arrows walk the enabled
# tiles in the grid's order up to the named one, and Enter picks it.
forma() {
  # The screen comes in on the discount; Enter goes on to "Pagar", and from there to the grid.
  local n
  for n in 1 2 3; do
    listar_widgets
    foco_em lbFormasPgto && break
    tecla Return
  done
  foco_em lbFormasPgto || falhar "o Enter não chega à grade das formas"
  # The grid's enabled tiles, top to bottom and left to right, and the one whose name is $1.
  local indice
  indice=$(awk -F'\t' -v alvo="$1" '
    $1 == "W" && $4 == "kv::sale::TFrmCardFormaPagamento" && $9 == 1 { n++; x[n] = $5; y[n] = $6; w[n] = $7; h[n] = $8 }
    $1 == "W" && $10 == alvo { lx = $5; ly = $6 }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (y[j] < y[i] || (y[j] == y[i] && x[j] < x[i])) { t = x[i]; x[i] = x[j]; x[j] = t; t = y[i]; y[i] = y[j]; y[j] = t; t = w[i]; w[i] = w[j]; w[j] = t; t = h[i]; h[i] = h[j]; h[j] = t }
      for (i = 1; i <= n; i++) if (lx >= x[i] && lx < x[i] + w[i] && ly >= y[i] && ly < y[i] + h[i]) { print i - 1; exit }
    }' "$lista")
  [ -n "$indice" ] || falhar "a forma '$1' não está entre as habilitadas"
  for _ in $(seq 1 "$indice"); do xdotool key Right; sleep 0.15; done
  tecla Return
}

# vender <barcode> <picture>: typed into the counter's search field (which holds the keyboard), F3 to pay.
vender() {
  esperar 20 "o balcão" foco_em edtBuscar
  xdotool type --delay 30 "$1"
  tecla Return
  esperar 10 "o item" existe text "Quantidade de produtos: 1"
  foto "teclado-$2-item"
  tecla F3
  esperar 10 "o pagamento" existe name lbFormasPgto
  foto "teclado-$2-pagamento"
}

# f12 <picture>: the paid sale finished with F12 (no tap after the charge), the next sale with Enter.
f12() {
  esperar 40 "a venda paga" existe inicio "Finalizar Venda"
  sleep 0.5
  foto "teclado-$1-pago"
  tecla F12
  esperar 30 "a venda finalizada" existe inicio "Próxima Venda"
  sleep 1
  foto "teclado-$1-finalizada"
  tecla Return
  esperar 10 "o balcão" foco_em edtBuscar
}

roteiro() {
  esperar 180 "as boas-vindas" existe text Iniciar
  foto teclado-boas-vindas
  focar btnBranco  # the welcome screen's "Iniciar"
  tecla Return
  esperar 20 "o login" foco_em edtEmail
  xdotool type --delay 40 operador@mercadoexemplo.com.br
  tecla Return
  xdotool type --delay 40 operador123
  foto teclado-login
  tecla Return
  esperar 60 "a primeira sincronização" existe name btnReceber
  foto teclado-sincronizacao
  focar btnReceber
  tecla Return
  esperar 180 "o balcão" existe text "PDV - Venda"
  esperar 20 "o campo de busca" foco_em edtBuscar
  sleep 6
  foto teclado-balcao

  # The register opened with R$ 150,00: Ctrl+Q, the amount typed over the one proposed, Enter moves
  # on to "Confirmar", Enter there opens it.
  tecla ctrl+q
  esperar 20 "a abertura do caixa" existe text "Abertura de caixa"
  sleep 0.5
  xdotool type --delay 40 "150,00"
  foto teclado-caixa-abertura
  tecla Return
  sleep 0.3
  existe text "Caixa: 000001" && falhar "o Enter no saldo inicial abriu o caixa"
  tecla Return
  esperar 20 "o caixa aberto" existe text "Caixa: 000001"
  foto teclado-caixa-aberto

  # Credit card through the TEF simulator: "TEF" (F1), the plan from the TEF menu, approved.
  vender 7891000000083 tef
  forma "Cartão de Crédito"
  esperar 10 "a escolha da maquininha" existe inicio "TEF ("
  foto teclado-tef-escolha
  tecla F1
  esperar 20 "o tipo do pagamento" existe inicio "A VISTA"
  foto teclado-tef-menu
  tecla F1
  f12 tef

  # PIX QR code on the screen ("TELA", F1), paid by the demo payer.
  vender 7891000000083 pix
  forma "PIX QR Code"
  esperar 10 "onde gerar o PIX" existe inicio "TELA"
  foto teclado-pix-escolha
  tecla F1
  esperar 20 "o QR" existe name edtCopiaColaPix
  foto teclado-pix-qr
  f12 pix

  # The card machine ("POS", F2), paid by the demo payer.
  vender 7891000000083 pos
  forma "Cartão de Crédito"
  esperar 10 "a escolha da maquininha" existe inicio "POS ("
  foto teclado-pos-escolha
  tecla F2
  esperar 20 "o tipo do pagamento" existe inicio "A VISTA"
  foto teclado-pos-menu
  tecla F1
  esperar 20 "a cobrança na maquininha" contem "MAQUININHA POS"
  foto teclado-pos
  f12 pos

  # A withdrawal of R$ 20,00 with Ctrl+E from the search field: amount, Enter, note, Enter.
  esperar 10 "o campo de busca" foco_em edtBuscar
  tecla ctrl+e
  esperar 10 "o lançamento" existe text "Tipo de lançamento"
  sleep 0.5
  xdotool type --delay 40 "20,00"
  tecla Return
  xdotool type --delay 40 "Troco para o cofre"
  foto teclado-sangria
  tecla Return
  # The withdrawal's receipt is offered; Esc closes it.
  esperar 20 "o comprovante da sangria" existe text "Impressão"
  foto teclado-sangria-comprovante
  tecla Escape
  esperar 20 "o balcão de volta" foco_em edtBuscar
  foto teclado-balcao-depois-sangria

  # A top-up of R$ 30,00: Ctrl+E comes on "Sangria" with the amount; Shift+Tab to "Suprimento", Enter
  # chooses it, Tab back to the amount.
  tecla ctrl+e
  esperar 10 "o lançamento" existe text "Tipo de lançamento"
  esperar 10 "o valor do lançamento" foco_em edtMoedaCaixa
  focar_tras Suprimento
  tecla Return
  esperar 10 "o suprimento escolhido" existe text "Lançamento de suprimento"
  tecla Tab
  esperar 10 "o valor do suprimento" foco_em edtMoedaCaixa
  xdotool type --delay 40 "30,00"
  tecla Return
  xdotool type --delay 40 "Troco do banco"
  foto teclado-suprimento
  tecla Return
  esperar 20 "o comprovante do suprimento" existe text "Impressão"
  tecla Escape
  esperar 20 "o balcão depois do suprimento" foco_em edtBuscar
  # Closed after a posted entry, the register's overlay has the counter synchronise: keys typed under
  # its wait card are not the counter's.
  sleep 6
  esperar 30 "o balcão depois da sincronização" foco_em edtBuscar

  # A sale by PIX recorded as received, finished with its NFC-e (F3).
  vender 7891000000083 nfce
  forma PIX
  esperar 40 "a venda paga" existe inicio "Finalizar e Emitir NFC-e"
  tecla F3
  esperar 60 "a NFC-e emitida" existe inicio "Próxima Venda"
  sleep 1
  foto teclado-nfce-finalizada
  tecla Return
  esperar 10 "o balcão" foco_em edtBuscar

  # The NFC-e list from the side menu: Shift+Tab to its entry, Enter; the list comes in with the
  # keyboard in its search field, the down arrow goes to the newest card, Enter opens its options.
  focar_tras "Cupons Fiscais"
  tecla Return
  esperar 20 "a busca da lista" foco_em edtBuscarNfce
  esperar 20 "o cartão da NFC-e" existe text EMITIDA
  foto teclado-nfce-lista
  tecla Down
  esperar 10 "o cartão com o teclado" foco_em cardNfce
  tecla Return
  esperar 10 "as opções da NFC-e" existe inicio "Consultar NFC-e"
  foto teclado-nfce-opcoes
  # "Consultar NFC-e" by Tab and Enter: the authority answers and the options close.
  focar_botao "Consultar NFC-e"
  tecla Return
  # The options close and the list reloads: the keyboard is back in the search field (or on the card
  # when nothing was reloaded yet).
  esperar 30 "a consulta" sem_opcoes_na_lista
  sleep 1
  esperar 20 "a lista depois da consulta" existe text EMITIDA
  foto teclado-nfce-consultada
  foco_em cardNfce || { tecla Down; esperar 10 "o cartão de novo" foco_em cardNfce; }
  # "Cancelar Venda e NFC-e": the supervisor's password when the shop asks for it, the justification,
  # Enter sends; Enter on "Voltar" closes.
  tecla Return
  esperar 10 "as opções da NFC-e de novo" existe inicio "Cancelar Venda e NFC-e"
  focar_botao "Cancelar Venda e NFC-e"
  tecla Return
  sleep 1
  listar_widgets
  if existe name edtSenha; then
    xdotool type --delay 40 4321
    tecla Return
  fi
  esperar 20 "a justificativa" existe text "Cancelar NFC-e"
  xdotool type --delay 30 "Cliente desistiu da compra"
  foto teclado-nfce-justificativa
  tecla Return
  esperar 60 "o cancelamento" existe text "NFC-e cancelada com sucesso!"
  esperar 10 "o Voltar com o teclado" foco_texto_e Voltar
  foto teclado-nfce-cancelada
  tecla Return
  esperar 20 "a lista com a NFC-e cancelada" existe text CANCELADA
  foto teclado-nfce-lista-cancelada

  # Back to the counter by its menu entry.
  focar_tras "PDV - Venda"
  tecla Return
  esperar 20 "o balcão pelo menu" foco_em edtBuscar

  # The blind closing: Ctrl+W; the amounts typed in order, Tab and Enter walking them; Enter on the last
  # does nothing (a slip must not close the register): Tab goes on to "Confirmar", whose Enter compares;
  # Enter again goes on to the printouts; Esc closes.
  tecla ctrl+w
  esperar 20 "o fechamento cego" existe text "Saldo Final"
  esperar 10 "o saldo inicial" foco_em edtMoedaCaixa
  foto teclado-fechamento-cego
  xdotool type --delay 40 "150"
  tecla Tab
  local n
  # One amount per payment form of the shop, then the supply, withdrawal and final balance.
  # Each amount comes in as "0,00"; the last one keeps what was typed, as Enter leaves it where it is.
  for n in $(seq 1 40); do
    listar_widgets
    [ "$(foco_texto)" = "0,00" ] || break
    xdotool type --delay 40 "10"
    tecla Return
  done
  listar_widgets
  existe text "Finalizar e imprimir" && falhar "o Enter no saldo final fechou o caixa"
  foto teclado-fechamento-valores
  focar_botao "Confirmar"
  tecla Return
  esperar 10 "a conferência" existe text "Finalizar e imprimir"
  foto teclado-fechamento-conferencia
  tecla Return
  esperar 20 "o relatório" existe text "Salvar em PDF"
  foto teclado-fechamento-relatorio

  # The report saved as PDF: Tab to "Salvar em PDF", Enter; the chooser opens in the documents folder
  # with the name proposed, Enter saves.
  focar_botao "Salvar em PDF"
  tecla Return
  esperar 20 "a escolha do arquivo" existe name fileNameEdit
  foto teclado-fechamento-salvar-pdf
  tecla Return
  local pdf
  pdf=$(pdf_gravado)
  pdfinfo "$pdf" > "$work/pdfinfo.txt" 2>&1 || falhar "o arquivo gravado não é um PDF: $pdf"
  grep -q '^Pages: *[1-9]' "$work/pdfinfo.txt" || falhar "o PDF gravado não tem páginas: $pdf"
  esperar 10 "o relatório de volta" existe text "Salvar em PDF"
  foto teclado-fechamento-pdf-salvo
  tecla Escape
  esperar 20 "o balcão depois do fechamento" existe name edtBuscar
  foto teclado-fim
}

# The management report by keys, as the supervisor (the operator's menu has no "Gerencial"): the menu
# entry by Shift+Tab and Enter, the "Relatório de vendas" tab and the "COMPLETO" report by Tab and Enter.
roteiro_gerencial() {
  esperar 180 "as boas-vindas" existe text Iniciar
  focar btnBranco  # the welcome screen's "Iniciar"
  tecla Return
  esperar 20 "o login" foco_em edtEmail
  xdotool type --delay 40 supervisor@mercadoexemplo.com.br
  tecla Return
  xdotool type --delay 40 supervisor123
  tecla Return
  esperar 60 "a primeira sincronização" existe name btnReceber
  focar btnReceber
  tecla Return
  esperar 180 "o balcão do supervisor" existe text "PDV - Venda"
  esperar 20 "o campo de busca" foco_em edtBuscar
  sleep 6
  focar_tras "Gerencial"
  tecla Return
  esperar 30 "o gerencial" existe text "Relatório de vendas"
  foto teclado-gerencial-entrada
  focar_botao_tab "Relatório de vendas"
  tecla Return
  esperar 30 "a aba de relatórios" existe text "COMPLETO"
  foto teclado-gerencial-relatorios
  focar_botao_tab "COMPLETO"
  # With the two reports alone the switcher and its title stay hidden: the page shown changes instead.
  local antes
  antes="$(achar class kv::printing::TPaginaWidget)"
  tecla Return
  esperar 30 "o relatório completo" pagina_mudou "$antes"
  foto teclado-gerencial-completo
}
# pagina_mudou <geometry>: the printed page shown is no longer the one of that geometry.
pagina_mudou() {
  local agora
  agora="$(achar class kv::printing::TPaginaWidget)"
  [ -n "$agora" ] && [ "$agora" != "$1" ]
}
# focar_botao_tab <text>: as focar_botao, for screens with more controls before the button.
focar_botao_tab() {
  for _ in $(seq 1 60); do
    listar_widgets
    [ "$(foco_texto)" = "$1" ] && return 0
    tecla Tab
  done
  falhar "o Tab não chega ao botão '$1'"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  [ $# -gt 0 ] || set -- 1024x768
  command -v pdfinfo >/dev/null || { echo "falta pdfinfo (poppler-utils)" >&2; exit 1; }
  principal "$@"
  roteiro() { roteiro_gerencial; }
  principal --sem-build "$@"
fi

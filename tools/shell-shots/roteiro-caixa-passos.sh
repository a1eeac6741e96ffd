# Steps of tools/shell-shots/roteiro-caixa.sh (sourced by it).

# tocar_forma <tile text>: the payment form's tile, the tile grid scrolled by the wheel until it shows whole.
tocar_forma() {
  local x y w h gx gy gw gh
  esperar 20 "a forma '$1'" existe text "$1"
  for _ in $(seq 1 8); do
    read -r gx gy gw gh <<< "$(achar name lbFormasPgto)"
    read -r x y w h <<< "$(achar text "$1")"
    if [ $((y + h + 12)) -le $((gy + gh)) ] && [ "$y" -ge "$gy" ]; then
      xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
      sleep 0.6
      return 0
    fi
    local roda=5
    [ "$y" -lt "$gy" ] && roda=4
    xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2)) click $roda
    sleep 0.3
    listar_widgets
  done
  falhar "a forma '$1' não aparece na grade"
}

# vender <barcode>: one item typed on the counter's search field, then the payment screen (F3).
vender() {
  esperar 20 "o balcão" existe name edtBuscar
  tocar name edtBuscar
  xdotool type --delay 30 "$1"
  tecla Return
  esperar 10 "o item" existe text "Quantidade de produtos: 1"
  tecla F3
  esperar 10 "o pagamento" existe name lbFormasPgto
}

# finalizar <picture name>: "Finalizar Venda", the finished sale drawn, and the next sale.
finalizar() {
  esperar 20 "Finalizar Venda" existe inicio "Finalizar Venda"
  tocar inicio "Finalizar Venda"
  esperar 30 "a venda finalizada" existe inicio "Próxima Venda"
  sleep 1
  foto "$1"
  tocar inicio "Próxima Venda"
  esperar 10 "o balcão" existe name edtBuscar
}

# cobrar_cartao <TEF|POS> <picture prefix>: the credit tile, the card machine asked, "A VISTA".
cobrar_cartao() {
  tocar_forma "Cartão de Crédito"
  esperar 10 "a escolha da maquininha" existe inicio "$1 ("
  foto "$2-escolha-maquininha"
  tocar inicio "$1 ("
  esperar 10 "o tipo do pagamento" existe inicio "A VISTA"
  foto "$2-tipo-pagamento"
  tocar inicio "A VISTA"
}

# entrar <picture prefix>: from the welcome screen, the operator signed in, the first synchronisation
# received and the counter shown.
entrar() {
  esperar 180 "as boas-vindas" existe text Iniciar
  foto "$1-boas-vindas"
  tocar text Iniciar
  esperar 20 "o login" existe name edtEmail
  digitar name edtEmail operador@mercadoexemplo.com.br
  tecla Tab
  xdotool type --delay 40 operador123
  foto "$1-login"
  tecla Return
  esperar 60 "a primeira sincronização" existe name btnReceber
  foto "$1-primeira-sincronizacao"
  tocar name btnReceber
  esperar 180 "o balcão" existe text "PDV - Venda"
  sleep 8
  foto_menu "$1-balcao"
}

# abrir_caixa <picture prefix>: the day's register, opened with R$ 150,00 (Ctrl+Q on the counter).
abrir_caixa() {
  tecla ctrl+q
  esperar 20 "a abertura do caixa" existe text "Abertura de caixa"
  xdotool key ctrl+a
  xdotool type --delay 40 "150,00"
  foto_menu "$1-caixa-abertura"
  tocar text Confirmar
  esperar 20 "o caixa aberto" existe text "Caixa: 000001"
}

roteiro() {
  entrar roteiro
  abrir_caixa roteiro

  # A sale by debit card (not integrated): no transaction data typed.
  vender 7891000000083
  foto_menu roteiro-pagamento
  tocar_forma "Cartão de Débito"
  esperar 10 "a pergunta dos dados da transação" existe inicio "NÃO"
  tocar inicio "NÃO"
  foto roteiro-pagamento-debito
  finalizar roteiro-venda-debito

  # A sale by PIX recorded as received.
  vender 7891000000083
  tocar_forma PIX
  foto roteiro-pagamento-pix
  finalizar roteiro-venda-pix

  # Credit card through the TEF simulator: approved.
  vender 7891000000083
  cobrar_cartao TEF tef
  sleep 0.8
  foto tef-aguardando
  # The approval shows for a moment only: on a quick machine the line may already read "RECEBIDO".
  esperar 20 "a aprovação" aprovado_ou_recebido
  if contem "APROVADO"; then foto tef-aprovado; fi
  esperar 20 "o cartão recebido" existe inicio "Finalizar Venda"
  finalizar tef-venda-aprovada

  # An amount ending in ,13: declined by the issuer. The line stays with its "COBRAR" button, to be
  # charged again or removed: the cashier removes it.
  vender 7891000000083
  digitar name edtValorGrande "10,13"
  cobrar_cartao TEF tef-negado
  esperar 20 "a recusa" contem "NEGADA"
  foto tef-negado
  tocar inicio "OK ("
  esperar 10 "a linha recusada com COBRAR" existe name btnCobrar
  foto tef-negado-linha
  tocar name svgRemover
  esperar 10 "a linha recusada removida" sem name btnCobrar

  # A PIX QR charge on the screen, paid by the demo payer 8 seconds later.
  tocar_forma "PIX QR Code"
  esperar 10 "onde gerar o PIX" existe inicio "TELA"
  foto cobranca-pix-onde
  tocar inicio "TELA"
  esperar 20 "o QR" existe name edtCopiaColaPix
  sleep 1
  foto cobranca-pix-qr
  esperar 30 "o PIX pago" existe inicio "Finalizar Venda"
  foto cobranca-pix-pago
  finalizar cobranca-pix-venda

  # A card-machine charge, paid on the machine by the demo payer.
  vender 7891000000083
  cobrar_cartao POS cobranca-pos
  esperar 20 "a cobrança na maquininha" contem "MAQUININHA POS"
  foto cobranca-pos-aguardando
  esperar 30 "a maquininha paga" existe inicio "Finalizar Venda"
  finalizar cobranca-pos-venda

  # The charge view from the sale view: the newest sale (the card machine's) in "Vendas".
  tocar text Vendas
  esperar 20 "a lista de vendas" existe text "Número"
  foto_menu roteiro-vendas
  local x y w h
  read -r x y w h <<< "$(achar text "Número")"
  # A tap selects the row, a double tap opens its options.
  xdotool mousemove $((x + 150)) $((y + 58)) click 1
  sleep 0.6
  xdotool click --repeat 2 --delay 80 1
  esperar 10 "as opções da venda" existe text Visualizar
  tocar text Visualizar
  esperar 20 "a venda" existe text "VER COBRANÇA"
  foto_menu cobranca-venda-visualizar
  tocar text "VER COBRANÇA"
  sleep 2
  foto cobranca-visualizar
  tecla Escape
  sleep 1
  tecla Escape

  # The blind closing, its report saved as PDF in the documents folder.
  tocar text "PDV - Venda"
  esperar 20 "o balcão" existe name edtBuscar
  tecla ctrl+w
  esperar 20 "o fechamento cego" existe text "Saldo Final"
  foto_menu roteiro-fechamento-cego
  tocar text Confirmar
  esperar 20 "os valores calculados" existe text "Finalizar e imprimir"
  foto_menu roteiro-fechamento-conferencia
  tocar text "Finalizar e imprimir"
  esperar 20 "o relatório" existe text "Salvar em PDF"
  foto_menu roteiro-fechamento-relatorio
  tocar text "Salvar em PDF"
  esperar 20 "a escolha do arquivo" existe name fileNameEdit
  foto roteiro-fechamento-salvar-pdf
  tecla Return
  pdf_gravado > /dev/null
}

# The closing's PDF once the chooser has saved it into the documents folder (its path on stdout).
pdf_gravado() {
  local pdf=""
  for _ in $(seq 1 50); do
    pdf=$(ls "$work/Documentos"/*.pdf 2>/dev/null | head -n1 || true)
    [ -n "$pdf" ] && break
    sleep 0.2
  done
  [ -n "$pdf" ] || falhar "o PDF do fechamento não foi gravado em $work/Documentos"
  echo "PDF: $pdf" >&2
  echo "$pdf"
}

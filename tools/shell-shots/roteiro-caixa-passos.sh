# Steps of tools/shell-shots/roteiro-caixa.sh (sourced by it).

# vender <barcode>: one item on the counter's search field, and the payment screen.
vender() {
  esperar 20 "o balcão" existe text "Próxima Venda" || true
}

roteiro() {
  esperar 180 "as boas-vindas" existe text Iniciar
  foto roteiro-boas-vindas
  tocar text Iniciar
  esperar 20 "o login" existe name edtEmail
  digitar name edtEmail operador@mercadoexemplo.com.br
  tecla Tab
  xdotool type --delay 40 operador123
  foto roteiro-login
  tecla Return
  esperar 60 "a primeira sincronização" existe text "Sincronizar agora"
  foto roteiro-primeira-sincronizacao
  tocar text "Sincronizar agora"
  esperar 180 "o balcão" existe name lyBtnVenda
  sleep 5
  inspecionar; cp "$lista" "$work/lista-balcao.txt"
  foto_menu roteiro-balcao
}

#!/usr/bin/env bash
# Refreshes the pictures of the README and docs/ (docs/images/) from the cashier's road at 1366x768
# and the counter's screenshot test.
#   tools/shell-shots/imagens-docs.sh [--sem-build]
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$raiz/tools/shell-shots/roteiro-caixa.sh" "$@" 1366x768
fotos="$raiz/build/artifacts/screenshots"
destino="$raiz/docs/images"
mkdir -p "$destino"
cp "$fotos/roteiro-balcao-1366x768.png" "$destino/counter.png"
cp "$fotos/roteiro-pagamento-1366x768.png" "$destino/payment.png"
cp "$fotos/cobranca-pix-qr-1366x768.png" "$destino/pix-qr.png"
cp "$fotos/tef-venda-aprovada-1366x768.png" "$destino/finished-sale.png"
cp "$fotos/tef-aguardando-1366x768.png" "$destino/tef-waiting.png"
# The counter with twelve items comes from the counter's own screenshot test.
"$raiz/scripts/casos.py" VendaPdvShots >/dev/null
cp "$fotos/venda-venda-doze-itens-1366x768.png" "$destino/counter-twelve-items.png"
echo "docs/images/ atualizado."

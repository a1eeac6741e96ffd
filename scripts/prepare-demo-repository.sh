#!/usr/bin/env bash
# Fills the demo update repository that the sandbox server serves (run.sh):
#   korvessaLocal/versao.json      this build's version, so no update is announced
#   korvessaLocal/Schemas.zip      the official NF-e/NFC-e schemas (folder "Schemas")
#   svg/                           the image store of the icons (the program's own set)
# Packages already there are kept. usage: prepare-demo-repository.sh DIR
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo="$1/korvessaLocal"
mkdir -p "$repo"
versao="$(./build/bin/korvessa-local --version | awk '{print $2}')"
printf '{"versao": "%s", "versao_minima": "0"}\n' "$versao" > "$repo/versao.json"

staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
if [ ! -f "$repo/Schemas.zip" ]; then
  if ! ./scripts/install-nfe-schemas.sh "$staging/Schemas/NFe" >/dev/null 2>&1; then
    echo "Aviso: os schemas fiscais não puderam ser copiados; o pacote Schemas vai vazio." >&2
    mkdir -p "$staging/Schemas/NFe"
    echo "Schemas fiscais indisponíveis nesta instalação de demonstração." > "$staging/Schemas/LEIAME.txt"
  fi
  rm -f "$staging/Schemas/NFe/.complete"
  (cd "$staging" && zip -qr "$repo/Schemas.zip" Schemas)
fi
rm -f "$repo/SVG.zip"
if [ ! -d "$1/svg" ]; then
  ./build/bin/korvessa-local --exportar-icones "$1/svg" >/dev/null
fi

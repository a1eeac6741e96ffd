#!/bin/sh
# Installs the official NF-e/NFC-e schemas (layout 4.00 with the tax-reform groups, package
# PL_010b v1.30, as the tax authority publishes them) into a schema folder. The schemas are kept
# in the repository (resources/fiscal/schemas), so nothing is downloaded.
# Idempotent: an already complete folder is left as it is.
#   usage: install-nfe-schemas.sh [DEST]   (default: $KORVESSA_HOME/Schemas/NFe)
set -eu
SRC="$(cd "$(dirname "$0")/.." && pwd)/resources/fiscal/schemas/PL_010b_V1.30"
DEST="${1:-${KORVESSA_HOME:-$HOME/.local/share/korvessa-local}/Schemas/NFe}"
if [ -f "$DEST/.complete" ]; then
  exit 0
fi
mkdir -p "$(dirname "$DEST")"
# Built beside the destination and moved in with one rename, so that concurrent installers never
# see a half-filled folder.
TMP=$(mktemp -d "$(dirname "$DEST")/.nfe-schemas.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
mkdir "$TMP/out"
cp "$SRC"/*.xsd "$TMP/out/"
touch "$TMP/out/.complete"
if [ -d "$DEST" ] && [ ! -f "$DEST/.complete" ]; then rm -rf "$DEST"; fi
mv -T "$TMP/out" "$DEST" 2>/dev/null || [ -f "$DEST/.complete" ]

#!/usr/bin/env bash
# Makes the certificates the fiscal tests and tools/fake-sefaz use, with openssl, into a folder
# (default build/test-certs). Nothing here is committed; keys are written with mode 0600.
#   usage: make-test-certs.sh [DEST]
#
# What it makes (password of every PFX: "senha123"):
#   ca.pem / ca.key                 "AC TESTE", the test certification authority
#   outra-ca.pem / outra-ca.key     "AC OUTRA", a CA nobody trusts
#   server.pem / server.key         127.0.0.1 and localhost, issued by AC TESTE
#   server-outra-ca.pem / .key      127.0.0.1 and localhost, issued by AC OUTRA
#   server-outro-host.pem / .key    outro-host.invalid only, issued by AC TESTE
#   empresa.pem / empresa.key       "EMPRESA TESTE LTDA:11222333000181", otherName 2.16.76.1.3.3
#   empresa.pfx                     its key, its certificate and AC TESTE (AES, OpenSSL 3 default)
#   empresa-legacy.pfx              the same in the old RC2-40/3DES form
#   empresa-sem-cnpj-cn.pfx         CN without ":" (CNPJ only in the 2.16.76.1.3.3 extension)
#   pessoa-cpf.pfx                  CN without ":", only 2.16.76.1.3.1 (birth date and CPF)
#   filial.pfx                      "EMPRESA TESTE LTDA:11222333000262", same root, other branch
#   outra-empresa.pfx               "OUTRA EMPRESA SA:11444777000161"
#   vencido.pfx                     the company's CNPJ, valid from 2020-01-01 to 2021-01-01
#   futuro.pem / futuro.key         the company's CNPJ, valid only from 2099-01-01 to 2100-01-01
#   corrompido.pfx                  empresa.pfx with bytes changed in its middle
set -euo pipefail
DEST="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/test-certs}"
PASS="senha123"
mkdir -p "$DEST"
cd "$DEST"
umask 077
if [ -f .complete ] && [ "$(cat .complete)" = "7" ]; then exit 0; fi
rm -f ./*.pem ./*.key ./*.pfx ./*.csr ./*.cnf ./*.srl index.txt* serial* .complete
rm -rf newcerts

key() { openssl genrsa -out "$1" 2048 2>/dev/null; chmod 600 "$1"; }

ca() { # name file
  key "$2.key"
  openssl req -x509 -new -key "$2.key" -sha256 -days 3650 -subj "/C=BR/O=ICP-Brasil Teste/CN=$1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$2.pem"
}

# issue <ca> <file> <subject> <extensions text>
issue() {
  key "$2.key"
  openssl req -new -key "$2.key" -subj "$3" -out "$2.csr"
  printf '%s\n' "$4" > "$2.cnf"
  openssl x509 -req -in "$2.csr" -CA "$1.pem" -CAkey "$1.key" -CAcreateserial -days 825 -sha256 \
    -extfile "$2.cnf" -out "$2.pem" 2>/dev/null
  rm -f "$2.csr" "$2.cnf"
}

pfx() { # file [output] [extra openssl options]
  local f="$1" out="${2:-$1}"; shift; shift || true
  openssl pkcs12 -export -inkey "$f.key" -in "$f.pem" -certfile ca.pem -passout "pass:$PASS" "$@" -out "$out.pfx"
  chmod 600 "$out.pfx"
}

ca "AC TESTE" ca
ca "AC OUTRA" outra-ca

SRV="basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth"
issue ca server "/C=BR/O=SEFAZ Teste/CN=127.0.0.1" "$SRV
subjectAltName=IP:127.0.0.1,DNS:localhost"
issue outra-ca server-outra-ca "/C=BR/O=SEFAZ Teste/CN=127.0.0.1" "$SRV
subjectAltName=IP:127.0.0.1,DNS:localhost"
issue ca server-outro-host "/C=BR/O=SEFAZ Teste/CN=outro-host.invalid" "$SRV
subjectAltName=DNS:outro-host.invalid"

TIT="basicConstraints=CA:FALSE
keyUsage=digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage=clientAuth,emailProtection"
OTHER_CNPJ="otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181"
OTHER_PF="otherName:2.16.76.1.3.1;OCTETSTRING:01011980123456789090000000000000000000"
issue ca empresa "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:11222333000181" "$TIT
subjectAltName=$OTHER_CNPJ"
pfx empresa
pfx empresa empresa-legacy -legacy
issue ca empresa-sem-cnpj-cn "/C=BR/O=ICP-Brasil/CN=EMPRESA SEM DOCUMENTO NO NOME" "$TIT
subjectAltName=$OTHER_CNPJ"
pfx empresa-sem-cnpj-cn
issue ca pessoa-cpf "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL" "$TIT
subjectAltName=$OTHER_PF"
pfx pessoa-cpf
issue ca filial "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:11222333000262" "$TIT
subjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:11222333000262"
pfx filial
issue ca outra-empresa "/C=BR/O=ICP-Brasil/CN=OUTRA EMPRESA SA:11444777000161" "$TIT
subjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:11444777000161"
pfx outra-empresa

# The expired one goes through "openssl ca", which takes explicit start and end dates.
key vencido.key
openssl req -new -key vencido.key -subj "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:11222333000181" -out vencido.csr
mkdir -p newcerts && : > index.txt && echo 1000 > serial
cat > ca.cnf <<EOF
[ca]
default_ca = teste
[teste]
dir = .
database = ./index.txt
new_certs_dir = ./newcerts
serial = ./serial
default_md = sha256
policy = livre
copy_extensions = none
x509_extensions = titular
unique_subject = no
[livre]
C = optional
O = optional
CN = supplied
[titular]
basicConstraints = CA:FALSE
keyUsage = digitalSignature,nonRepudiation,keyEncipherment
subjectAltName = $OTHER_CNPJ
EOF
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in vencido.csr -out vencido.pem \
  -startdate 20200101000000Z -enddate 20210101000000Z -notext 2>/dev/null
pfx vencido
# And one not valid yet, from the same authority.
key futuro.key
openssl req -new -key futuro.key -subj "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:11222333000181" -out futuro.csr
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in futuro.csr -out futuro.pem \
  -startdate 20990101000000Z -enddate 21000101000000Z -notext 2>/dev/null
rm -f futuro.csr
rm -rf vencido.csr ca.cnf index.txt* serial* newcerts ./*.srl

# A PFX with bytes changed in the middle of its encrypted part.
cp empresa.pfx corrompido.pfx
meio=$(( $(stat -c %s empresa.pfx) / 2 ))
printf 'KORVESSA-CORROMPIDO' | dd of=corrompido.pfx bs=1 seek="$meio" conv=notrunc status=none
chmod 600 corrompido.pfx ./*.key ./*.pfx
echo 7 > .complete

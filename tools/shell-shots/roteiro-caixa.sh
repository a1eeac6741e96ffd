#!/usr/bin/env bash
# The cashier's road through ./run.sh, driven by xdotool under Xvfb, on an empty data folder each time:
# sign in, open the register, a sale by debit card and one by PIX recorded as received, a credit card
# through the TEF simulator (approved, then an amount ending in ,13 declined), a PIX QR charge and a
# card-machine charge paid by the demo payer (--demo-cobrancas), the charge view from the sales list,
# the blind closing and its report saved as PDF. Screenshots of each step go to
# build/artifacts/screenshots/roteiro-*.png, tef-*.png and cobranca-*.png, with the screen size in the
# name; at 1024x768 the main steps are drawn with the side menu open and folded.
# The program lists its widgets on request (KORVESSA_LISTA_WIDGETS, see src/shell/screens/lista_widgets.h): the
# script finds what to tap by name or text, and fails when a widget lies outside the window.
#
#   tools/shell-shots/roteiro-caixa.sh [--sem-build] [1024x768] [1366x768] ...
# Without sizes: 1024x768 and 1366x768. The first run builds through ./run.sh; --sem-build (and every
# size after the first) starts what is already built. Exits non-zero at the first step that fails,
# naming it; the program's and the sandbox's logs stay in the work folder it prints.
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
saida="$raiz/build/artifacts/screenshots"
fotos=()
falhas=0
xvfb_pid=""
run_pid=""
work=""

falhar() {
  echo "FALHOU ($tamanho): $*" >&2
  [ -n "$work" ] && echo "registros em $work (programa: run.log, home/log)" >&2
  exit 1
}

encerrar() {
  # The program first (an orderly close on SIGTERM); run.sh then ends and stops its servers.
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    local prog
    prog=$(pgrep -P "$run_pid" -x korvessa-local || true)
    [ -n "$prog" ] && kill "$prog" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$run_pid" 2>/dev/null || true
  fi
  run_pid=""
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}

# ------------------------------------------------------------------------------------------ widget list

lista=""
# Asks the program for its widget list (into $lista).
listar_widgets() {
  local w="$work/widgets/widgets.txt"
  rm -f "$w"
  : > "$work/widgets/pedido"
  for _ in $(seq 1 100); do
    [ -f "$w" ] && break
    sleep 0.05
  done
  [ -f "$w" ] || falhar "o programa não respondeu com a lista de widgets"
  lista="$w"
}

# achar <name|text|inicio|class> <value> [window] -> "x y w h" of the last visible, enabled widget
# whose name, text or class is exactly <value>, or whose text begins with it (inicio); the last one
# listed is the one drawn on top.
achar() {
  local col=3 inicio=0
  case "$1" in name) col=3 ;; class) col=4 ;; text) col=10 ;; inicio) col=10 inicio=1 ;; esac
  awk -F'\t' -v c="$col" -v v="$2" -v j="${3:-}" -v p="$inicio" \
    '$1 == "W" && ($c == v || (p && index($c, v) == 1)) && $9 == 1 && (j == "" || $2 == j) { r = $5 " " $6 " " $7 " " $8 }
     END { if (r != "") print r }' "$lista"
}
# contem <text fragment>: some visible widget's text holds it.
contem() { awk -F'\t' -v v="$1" '$1 == "W" && index($10, v) > 0 { f = 1 } END { exit !f }' "$lista"; }
aprovado_ou_recebido() { contem "APROVADO" || contem "RECEBIDO"; }

# esperar <seconds> <description> <condition command...>: reads the widget list until the condition holds.
esperar() {
  local s="$1" d="$2"
  shift 2
  local fim=$((SECONDS + s))
  while :; do
    listar_widgets
    "$@" && return 0
    [ $SECONDS -ge $fim ] && break
    sleep 0.3
  done
  cp "$lista" "$work/ultima-lista.txt"
  falhar "esperando $d (última lista em $work/ultima-lista.txt)"
}
existe() { [ -n "$(achar "$@")" ]; }
sem() { ! existe "$@"; }

# tocar <name|text|class> <value> [window]: a click in the middle of the widget.
tocar() {
  esperar 20 "$1 '$2'" existe "$@"
  local x y w h
  read -r x y w h <<< "$(achar "$@")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.4
}
# digitar <name|text|class> <value> <text>: taps the field, selects what it holds and types.
digitar() {
  tocar "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 40 "$3"
  sleep 0.2
}
tecla() {
  xdotool key "$@"
  sleep 0.4
}

# foto <name>: the screen into <name>-<size>.png; fails when a widget lies outside the window or the
# window outgrows the screen.
foto() {
  sleep 0.6
  listar_widgets
  local arquivo="$saida/$1-$tamanho.png"
  import -display ":$disp" -window root "$arquivo"
  echo "$arquivo"
  fotos+=("$arquivo")
  local fora
  fora=$(awk -F'\t' '$1 == "FORA" { print $2 }' "$lista")
  if [ -n "$fora" ]; then
    echo "$1: fora da janela: $fora" >&2
    falhas=$((falhas + 1))
  fi
  local jw jh
  read -r jw jh <<< "$(awk -F'\t' '$1 == "W" && $2 == 0 { print $7, $8; exit }' "$lista")"
  if [ "${jw:-0}" -gt "$largura" ] || [ "${jh:-0}" -gt "$altura" ]; then
    echo "$1: janela ${jw}x${jh} maior que a tela $tamanho" >&2
    falhas=$((falhas + 1))
  fi
}
# foto_menu <name>: at 1024 pixels also with the side menu folded (and open again after).
foto_menu() {
  foto "$1"
  if [ "$largura" -le 1024 ] && existe name btnAbrirFecharMenu; then
    tocar name btnAbrirFecharMenu
    foto "$1-menu-recolhido"
    tocar name btnAbrirFecharMenu
  fi
}

# ---------------------------------------------------------------------------------------------- steps
. "$raiz/tools/shell-shots/roteiro-caixa-passos.sh"

# ----------------------------------------------------------------------------------------------- runs

# iniciar <size>: an X server of that size, and ./run.sh --demo-cobrancas on an empty data folder in it,
# up to the program's first widget list.
iniciar() {
  tamanho="$1"
  largura=${tamanho%x*}
  altura=${tamanho#*x}
  work="$(mktemp -d /tmp/roteiro-caixa.XXXXXX)"
  mkdir -p "$work/home" "$work/widgets" "$work/run" "$work/config" "$work/Documentos"
  chmod 700 "$work/run"
  # The PDF chooser opens in the documents folder: one of this run's own.
  echo "XDG_DOCUMENTS_DIR=\"$work/Documentos\"" > "$work/config/user-dirs.dirs"
  Xvfb -displayfd 3 -screen 0 "${tamanho}x24" -nolisten tcp 3> "$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  disp=$(head -n1 "$work/display")
  [ -n "$disp" ] || falhar "o Xvfb não iniciou"
  export DISPLAY=":$disp"
  local build=()
  [ "$sem_build" = 1 ] && build=(KORVESSA_SEM_BUILD=1)
  echo "== $tamanho: ./run.sh --demo-cobrancas em $work"
  env "${build[@]}" KORVESSA_HOME="$work/home" KORVESSA_LISTA_WIDGETS="$work/widgets" KORVESSA_TECLADO_FISICO=S \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}" \
    "$raiz/run.sh" --demo-cobrancas > "$work/run.log" 2>&1 &
  run_pid=$!
  # The first run may build everything: the window is waited for as long as the build runs.
  esperar_janela 7200
}

# Waits up to <segundos> for the program started by ./run.sh ($run_pid) to list its widgets.
esperar_janela() {
  local fim=$((SECONDS + $1))
  while :; do
    kill -0 "$run_pid" 2>/dev/null || falhar "./run.sh terminou antes da janela"
    [ $SECONDS -ge $fim ] && falhar "a janela não apareceu"
    if pgrep -P "$run_pid" -x korvessa-local >/dev/null; then
      : > "$work/widgets/pedido"
      sleep 0.5
      [ -f "$work/widgets/widgets.txt" ] && break
    else
      sleep 1
    fi
  done
}

# The arguments of a one-size walk: --sem-build and one LARGURAxALTURA (default 1024x768), into
# $sem_build and $tamanho_roteiro.
argumentos_um_tamanho() {
  sem_build=0
  tamanho_roteiro=1024x768
  for a in "$@"; do
    case "$a" in
      --sem-build) sem_build=1 ;;
      [0-9]*x[0-9]*) tamanho_roteiro="$a" ;;
      *) echo "uso: $0 [--sem-build] [LARGURAxALTURA]" >&2; exit 2 ;;
    esac
  done
}

principal() {
  for c in Xvfb xdotool import; do
    command -v "$c" >/dev/null || { echo "falta $c (scripts/deps/shell.txt)" >&2; exit 1; }
  done
  sem_build=0
  local tamanhos=()
  for a in "$@"; do
    case "$a" in
      --sem-build) sem_build=1 ;;
      [0-9]*x[0-9]*) tamanhos+=("$a") ;;
      *) echo "uso: $0 [--sem-build] [LARGURAxALTURA ...]" >&2; exit 2 ;;
    esac
  done
  [ ${#tamanhos[@]} -gt 0 ] || tamanhos=(1024x768 1366x768)
  mkdir -p "$saida"
  trap encerrar EXIT
  for t in "${tamanhos[@]}"; do
    iniciar "$t"
    sem_build=1
    roteiro
    encerrar
  done
  echo "${#fotos[@]} imagens em $saida"
  [ "$falhas" -eq 0 ] || { echo "$falhas imagens com widgets fora da janela" >&2; exit 1; }
}

# Sourced (to try a step by hand), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  principal "$@"
fi

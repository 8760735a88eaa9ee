#!/usr/bin/env bash
# The window under Wine on the namespace bench, run by tests/support/netbench.sh inside its
# host namespace: the instruments reached over VXI-11 alone (VORN_NETBENCH_VXI11_ONLY) and
# over HiSLIP alone (VORN_NETBENCH_HISLIP_ONLY), each address typed by hand and then chosen
# from the search's list, each capture byte for byte
# the screen that the raw socket of another instrument (VORN_NETBENCH_RAW) gives. The
# portable ZIP's program, on a Wine prefix and a display of its own; screenshots of it are
# left in SHOTS for a person to look at.
# Usage: window_bench_e2e.sh ZIP VORN-SCPI SHOTS   (VORN-SCPI: the Linux build's, for the reference)
set -u
zip=$(realpath "$1")
scpi=$2
shots=$3
# shellcheck source=../../scripts/lib/testkit.sh
. "$(dirname "$0")/../../scripts/lib/testkit.sh"
mkdir -p "$shots"
locale=en
title="VORN Oscilloscope Screenshot Tool"
vxi11_only=${VORN_NETBENCH_VXI11_ONLY:?the bench has no VXI-11-only instrument}
hislip_only=${VORN_NETBENCH_HISLIP_ONLY:?the bench has no HiSLIP-only instrument}

work=$(mktemp -d)
mkdir "$work/home"
pids=()
wine() {
  env LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$work/home" WINEPREFIX="$work/wine" WINEDEBUG=-all /usr/lib/wine/wine64 "$@"
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=wine_window.sh
. "$(dirname "$0")/wine_window.sh"
open_display
wine wineboot --init >/dev/null 2>&1
wine_fonts "$work/wine"

"$scpi" --tcp "$VORN_NETBENCH_RAW" --block "$work/reference.bmp" ':display:data?' || {
  echo "FAILED: no reference screen from $VORN_NETBENCH_RAW"
  exit 1
}
drive_c=$work/wine/drive_c
mkdir -p "$drive_c/VORN"
unzip -q "$zip" -d "$drive_c/VORN"
portable=$(echo "$drive_c"/VORN/vorn-screenshot-*-win64)
portable_win="C:\\VORN\\$(basename "$portable")"

the_screen() { cmp -s "$(compgen -G "$portable/VORN-*.bmp" | head -1)" "$work/reference.bmp"; }
console_line() { tr -d '\r' <"$work/window.log" | grep -qxF "$1"; }
init_and_capture() {
  click_at $INIT_X $INIT_Y
  sleep 1
  click_at $CAPTURE_X $CAPTURE_Y
}

# The instrument at ONLY, reached over LINK alone (its resource RESOURCE): typed by hand, then
# chosen from the search's list.
reach() {
  local only=$1 link=$2 resource=$3 name=$4
  echo "-- $name typed by hand: its raw port refuses, initialise finds $link"
  type_into $IP_X $IP_Y "$only"
  type_into $PORT_X $PORT_Y 5025
  init_and_capture
  check "the capture lands beside the program" wait_for one_file "$portable/VORN-*.bmp"
  check "byte for byte the instrument's screen" the_screen
  check "the console says which link is in use" \
    console_line "port 5025 refused the connection: the link is $link, $resource"
  import -window root "$shots/$name-typed.png"
  rm -f "$portable"/VORN-*.bmp

  echo "-- $name chosen from the search's list"
  # The search's button sits at the address field's right end; the list is in address order.
  type_into $IP_X $IP_Y 10.77.1.1
  click_at $((IP_X + 58)) $IP_Y
  local place
  place=$(awk -v a="$only" '$1 == a { print NR }' "$VORN_NETBENCH_EXPECT")
  wait_for listed
  sleep 0.5
  import -window root "$shots/$name-list.png"
  xdotool key --delay 100 $(printf 'Down %.0s' $(seq "$place")) Return
  sleep 0.5
  init_and_capture
  check "the capture from the list lands beside the program" wait_for one_file "$portable/VORN-*.bmp"
  check "byte for byte the instrument's screen" the_screen
  check "the link is the one that identified it" console_line "the link is $link, $resource"
  import -window root "$shots/$name-chosen.png"
  rm -f "$portable"/VORN-*.bmp
}

start_window "$portable_win\\vorn-screenshot.exe" window
listed() { [ -n "$(xdotool search --onlyvisible --class vorn-screenshot 2>/dev/null | grep -vx "$window")" ]; }
reach "$vxi11_only" VXI-11 "TCPIP0::$vxi11_only::inst0::INSTR" vxi11
reach "$hislip_only" HiSLIP "TCPIP0::$hislip_only::hislip0::INSTR" hislip
check "closing the window ends the program with status 0" close_window

echo "window on the bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

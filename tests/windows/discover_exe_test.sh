#!/usr/bin/env bash
# vorn-scpi.exe --discover under Wine, run by tests/support/netbench.sh inside the bench's
# host namespace (the instruments to find in VORN_NETBENCH_EXPECT). Wine makes its sockets
# in the wineserver, so this run has a prefix, and so a wineserver, of its own, started
# here inside the namespace, and ended here.
# Usage: discover_exe_test.sh VORN-SCPI.EXE WINE-RUN
set -u
exe=$1
wine=$2
work=$(mktemp -d)
export WINEPREFIX=$work/wine HOME=$work/home
mkdir -p "$HOME"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../scripts/lib/testkit.sh
. "$(dirname "$0")/../../scripts/lib/testkit.sh"

/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 </dev/null || true
wineserver -w 2>/dev/null || true

scpi() { "$wine" "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null; echo $? >"$work/status"; }
explain_failure() {
  echo "  stdout: $(head -c 600 "$work/out")"
  echo "  stderr: $(head -c 600 "$work/err")"
}
status_is() { [ "$(cat "$work/status")" = "$1" ]; }

# The lines vorn-scpi prints for what the bench holds: where, who, found by, the link to it.
while read -r address port methods resource idn; do
  case $methods in
    vxi-11) by=VXI-11 ;;
    mdns) by=mDNS ;;
    *) by=VXI-11+mDNS ;;
  esac
  if [ "$idn" = - ]; then
    names='(no answer to *IDN?)'
  else
    IFS=, read -r maker model serial _ <<<"$idn"
    names="$maker $model $serial"
  fi
  printf '%s:%s  %s  %s  %s\n' "$address" "$port" "$names" "$by" "$resource"
done <"$VORN_NETBENCH_EXPECT" >"$work/expected"

scpi --discover
check "discover exit" status_is 0
same_lines() { tr -d '\r' <"$work/out" | diff -u "$work/expected" -; }
check "every instrument once, by address, with its identity, port, method and resource" same_lines

scpi --discover --json --timeout 2
check "json exit" status_is 0
json_count() { [ "$(tr -d '\r' <"$work/out" | grep -c '"address":')" = "$(wc -l <"$work/expected")" ]; }
check "json lists them all" json_count

# The VXI-11-only instrument captured by its resource string and by its address alone, each
# the same bytes as a capture over the raw socket of another instrument of the bench.
if [ -n "${VORN_NETBENCH_VXI11_ONLY:-}" ] && [ -n "${VORN_NETBENCH_RAW:-}" ]; then
  mkdir "$work/raw" "$work/vxi11" "$work/fallback"
  scpi --tcp "$VORN_NETBENCH_RAW" --capture --name screen --dir 'Z:'"$work/raw"
  check "raw capture exit" status_is 0
  scpi --resource "TCPIP::$VORN_NETBENCH_VXI11_ONLY::INSTR" --capture --name screen --dir 'Z:'"$work/vxi11"
  check "VXI-11 resource capture exit" status_is 0
  check "VXI-11 resource capture bytes" cmp -s "$work/vxi11/screen.bmp" "$work/raw/screen.bmp"
  scpi --tcp "$VORN_NETBENCH_VXI11_ONLY" --capture --name screen --dir 'Z:'"$work/fallback"
  check "address alone: VXI-11 exit" status_is 0
  check "address alone: VXI-11 bytes" cmp -s "$work/fallback/screen.bmp" "$work/raw/screen.bmp"
  check "address alone: the link in use is told" grep -qF "the link is VXI-11, TCPIP0::$VORN_NETBENCH_VXI11_ONLY::inst0::INSTR" "$work/err"
fi

echo "vorn-scpi.exe --discover: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

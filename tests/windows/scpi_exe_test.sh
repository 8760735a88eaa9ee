#!/usr/bin/env bash
# vorn-scpi.exe as a whole program under Wine, against the simulated oscilloscopes that
# scripts/test-windows.sh starts (ports in VORN_SIM_PORT, VORN_SIM_SILENT_PORT,
# VORN_SIM_BAD_PORT, VORN_FREE_PORT; the simulator's BMP in VORN_REFERENCE_BMP;
# VORN_SIM_IPV6=1 when the simulator also listens on ::1; VORN_KIND_PORTS: "kind:port ..."
# of an instrument of each built-in kind; VORN_SIM_HISLIP_PORT: one that speaks HiSLIP alone).
# Usage: scpi_exe_test.sh VORN-SCPI.EXE WINE-RUN
set -u
exe=$1
wine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/testkit.sh
. "$(dirname "$0")/../../scripts/lib/testkit.sh"

scpi() { "$wine" "$exe" "$@" >"$work/out" 2>"$work/err"; echo $? >"$work/status"; }
explain_failure() {
  echo "  stdout: $(head -c 300 "$work/out")"
  echo "  stderr: $(head -c 600 "$work/err")"
}
status_is() { [ "$(cat "$work/status")" = "$1" ]; }
err_has() { grep -qF -- "$1" "$work/err"; }
err_lacks() { ! err_has "$1"; }

sim=127.0.0.1:$VORN_SIM_PORT
scpi --tcp "$sim" '*IDN?'
check "identity" status_is 0
check "identity text" [ "$(tr -d '\r' <"$work/out")" = "VORN,ScopeSim,SIM0001,1.0" ]

# Every built-in kind, with no query given: the kind's own steps, its image's extension.
for entry in ${VORN_KIND_PORTS:-}; do
  kind=${entry%%:*}
  mkdir -p "$work/kinds/$kind"
  scpi --tcp "127.0.0.1:${entry#*:}" --capture --dir 'Z:'"$work/kinds/$kind"
  check "$kind: capture exit" status_is 0
  check "$kind: the console names the kind" err_has "the instrument is of the kind"
  want=.png
  [ "$kind" = siglent ] && want=.bmp
  check "$kind: saved as $want" [ "$(find "$work/kinds/$kind" -name "*$want" | wc -l)" = 1 ]
done

scpi --tcp "$sim" --block 'Z:'"$work/shot.bmp" ':display:data?'
check "block exit" status_is 0
check "block bytes" cmp -s "$work/shot.bmp" "$VORN_REFERENCE_BMP"
no_indicator() { ! grep -qF receiving "$work/err"; }
check "no progress into a file" no_indicator

rm "$work/shot.bmp"
scpi --tcp "$sim" --quiet --block 'Z:'"$work/shot.bmp" ':display:data?'
check "quiet block exit" status_is 0
check "quiet block bytes" cmp -s "$work/shot.bmp" "$VORN_REFERENCE_BMP"

mkdir "$work/shots"
scpi --tcp "$sim" --capture --dir 'Z:'"$work/shots"
check "capture exit" status_is 0
saved=$(ls "$work/shots")
time_stamped() { [[ "$saved" =~ ^VORN-[0-9]{4}(-[0-9]{2}){5}\.bmp$ ]]; }
check "capture name" time_stamped
check "capture bytes" cmp -s "$work/shots/$saved" "$VORN_REFERENCE_BMP"
check "capture prints the path" grep -qF "$saved" "$work/out"

scpi --resource "TCPIP0::127.0.0.1::$VORN_SIM_PORT::SOCKET" --block 'Z:'"$work/res.bmp" ':display:data?'
check "a SOCKET resource" status_is 0
check "a SOCKET resource's block bytes" cmp -s "$work/res.bmp" "$VORN_REFERENCE_BMP"
scpi --resource "TCPIP0::127.0.0.1::inst0" '*IDN?'
check "a string that is no resource is bad usage" status_is 2
check "the reason it is none" err_has "--resource TCPIP0::127.0.0.1::inst0: a resource string is TCPIP[board]::HOST"

scpi --tcp "localhost:$VORN_SIM_PORT" '*IDN?'
check "a host name" status_is 0
check "a host name's identity" [ "$(tr -d '\r' <"$work/out")" = "VORN,ScopeSim,SIM0001,1.0" ]

if [ "${VORN_SIM_IPV6:-0}" = 1 ]; then
  mkdir "$work/v6"
  scpi --tcp "[::1]:$VORN_SIM_PORT" --capture --dir 'Z:'"$work/v6"
  check "IPv6 capture exit" status_is 0
  check "IPv6 capture bytes" cmp -s "$work/v6/$(ls "$work/v6")" "$VORN_REFERENCE_BMP"
else
  echo "SKIP IPv6: this machine has no ::1, so the simulator listens on 127.0.0.1 alone"
fi

scpi --tcp no-such-scope.invalid '*IDN?'
check "unknown name exit" status_is 1
check "unknown name reason" err_has "cannot open the link: the name no-such-scope.invalid was not found"

mkdir "$work/series"
scpi --tcp "$sim" --capture --count 3 --interval 0.2 --name '{maker}_{model}_{serial}_{n}' --dir 'Z:'"$work/series"
check "series exit" status_is 0
series_files() { [ "$(ls "$work/series" | tr '\n' ' ')" = "VORN_ScopeSim_SIM0001_1.bmp VORN_ScopeSim_SIM0001_2.bmp VORN_ScopeSim_SIM0001_3.bmp " ]; }
check "series names from the identity" series_files
for n in 1 2 3; do
  check "series file $n bytes" cmp -s "$work/series/VORN_ScopeSim_SIM0001_$n.bmp" "$VORN_REFERENCE_BMP"
done
check "series prints each path" [ "$(grep -c 'VORN_ScopeSim_SIM0001_[123]\.bmp' "$work/out")" = 3 ]

# Chinese names, from the command line to the file system and back on standard output,
# whatever the code page (this script runs on an English and on a Chinese Windows).
win_work="Z:${work//\//\\}"
mkdir "$work/截图"
(cd "$work" && scpi --tcp "$sim" --capture --dir 截图 --name '示波器_{n}')
check "Chinese folder and name exit" status_is 0
check "Chinese folder and name bytes" cmp -s "$work/截图/示波器_1.bmp" "$VORN_REFERENCE_BMP"
check "the printed path reads back as the same characters" \
  [ "$(tr -d '\r' <"$work/out")" = "$win_work\\截图\\示波器_1.bmp" ]
scpi --tcp "$sim" --capture --count 2 --name '屏幕_{model}_{n}' --dir "$win_work\\截图"
check "Chinese series exit" status_is 0
for n in 1 2; do
  check "Chinese series file $n bytes" cmp -s "$work/截图/屏幕_ScopeSim_$n.bmp" "$VORN_REFERENCE_BMP"
done
scpi --tcp "$sim" --capture --format png --name 屏幕 --dir "$win_work\\截图"
check "Chinese PNG exit" status_is 0
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
check "Chinese PNG pixels" same_pixels "$work/截图/屏幕.png" "$VORN_REFERENCE_BMP"
# Another instrument's screen query: a PNG reply kept as PNG with its texts (as any PNG
# tool shows them), a JPEG saved as it came.
mkdir "$work/other"
scpi --tcp "$sim" --capture --query ':display:data? png' --name other --dir 'Z:'"$work/other"
check "PNG reply exit" status_is 0
check "PNG reply pixels" same_pixels "$work/other/other.png" "$VORN_REFERENCE_BMP"
identify -verbose "$work/other/other.png" >"$work/texts" 2>&1
check "PNG reply names the instrument" grep -qF "Source: VORN,ScopeSim,SIM0001,1.0" "$work/texts"
check "PNG reply names the program" grep -qE "Software: vorn-scpi [0-9.]+" "$work/texts"
check "PNG reply tells its time and UTC offset" \
  grep -qE "Creation Time: [0-9]{4}(-[0-9]{2}){2}T[0-9]{2}(:[0-9]{2}){2}[+-][0-9]{2}:[0-9]{2}" "$work/texts"
scpi --tcp "$sim" --capture --query ':display:data? jpeg' --invert --name other --dir 'Z:'"$work/other"
check "JPEG reply exit" status_is 0
check "JPEG reply not inverted, and said so" err_has "cannot invert a JPEG screen: saved as it came"
jpeg_as_sent() { identify "$work/other/other.jpg" 2>/dev/null | grep -q 'JPEG 96x64'; }
check "JPEG reply saved as .jpg" jpeg_as_sent
scpi --tcp "$sim" --block "$win_work\\截图\\屏幕.bin" ':display:data?'
check "Chinese block file exit" status_is 0
check "Chinese block file bytes" cmp -s "$work/截图/屏幕.bin" "$VORN_REFERENCE_BMP"

scpi --tcp "$sim" --block - ':display:data?'
check "block to standard output exit" status_is 0
check "block to standard output bytes, no CR put before an LF" cmp -s "$work/out" "$VORN_REFERENCE_BMP"

# On a console (Wine makes one of a terminal) the Chinese lines show as they are, whatever
# its code page. tmux, on a server of its own that takes this environment, is the terminal
# and reads its screen back.
on_console() {
  local server=vorn-scpi-$$
  tmux -L "$server" new-session -d -x 200 -y 10 "$(printf '%q ' "$wine" "$exe" "$@"); echo END; sleep 60"
  for _ in $(seq 300); do
    tmux -L "$server" capture-pane -p >"$work/screen" 2>/dev/null
    grep -q '^END' "$work/screen" && break
    sleep 0.1
  done
  tmux -L "$server" kill-server
}
on_console --debug --tcp "$sim" --capture --name 示波器 --dir "$win_work\\不存在"
check "a console shows a Chinese line" grep -qxF 写文件异常 "$work/screen"
check "a console shows a Chinese path" grep -qF "cannot save the screenshot in $win_work\\不存在:" "$work/screen"

scpi --tcp "$sim" --capture --name '../{n}' --dir 'Z:'"$work/series"
check "unusable pattern" status_is 2
scpi --tcp "$sim" --capture --count -1
check "negative count" status_is 2

scpi --tcp "127.0.0.1:$VORN_FREE_PORT" '*IDN?'
check "refused exit" status_is 1
check "refused reason" err_has "refused the connection"

scpi --tcp "127.0.0.1:$VORN_SIM_BAD_PORT" --block - ':display:data?'
check "malformed exit" status_is 1
check "malformed reason" err_has "the reply is neither a block nor an image (starts with 'E')"

scpi --tcp "127.0.0.1:$VORN_SIM_SILENT_PORT" '*IDN?'
check "silent exit" status_is 1
check "silent reason" err_has "no reply from 127.0.0.1:$VORN_SIM_SILENT_PORT within 10 s"

scpi --list-usb
check "empty bus lists nothing" status_is 0
scpi --usb 0 '*IDN?'
check "no instrument" status_is 1
check "no instrument reason" err_has "no instrument at USB index 0"

# An instrument that only the system's VISA library reaches (the stand-in visa64.dll that
# scripts/test-windows.sh puts in system32, answered by the simulator): listed with its
# resource string, captured from the list and by that string.
visa=USB0::0x0957::0x1796::VISA001::INSTR
export VORN_VISA_STANDIN=$VORN_SIM_PORT VORN_VISA_STANDIN_LOG=Z:$work/visa.log
scpi --list-usb
check "VISA instrument listed" [ "$(tr -d '\r' <"$work/out")" = "0 $visa  $visa" ]
mkdir "$work/visa"
scpi --usb 0 --capture --name visa --dir 'Z:'"$work/visa"
check "VISA capture exit" status_is 0
check "VISA capture bytes" cmp -s "$work/visa/visa.bmp" "$VORN_REFERENCE_BMP"
scpi --resource "$visa" --block 'Z:'"$work/visa/by-resource.bmp" ':display:data?'
check "VISA by resource exit" status_is 0
check "VISA by resource bytes" cmp -s "$work/visa/by-resource.bmp" "$VORN_REFERENCE_BMP"
# The stand-in writes its log in text mode, CR LF.
logged() { tr -d '\r' <"$work/visa.log" | grep -qxF "$1"; }
check "the stand-in logs a VISA resource's viOpen" logged "viOpen $visa"

# A HiSLIP resource is opened by our link, not handed to VISA: the stand-in, which knows
# the instrument, sees no viOpen for it.
rm "$work/visa.log"
hislip=TCPIP0::127.0.0.1::hislip0,$VORN_SIM_HISLIP_PORT::INSTR
scpi --resource "$hislip" '*IDN?'
check "HiSLIP identity" status_is 0
check "HiSLIP identity text" [ "$(tr -d '\r' <"$work/out")" = "VORN,ScopeSim,SIM0001,1.0" ]
mkdir "$work/hislip"
scpi --resource "$hislip" --block 'Z:'"$work/hislip/block.bmp" ':display:data?'
check "HiSLIP block exit" status_is 0
check "HiSLIP block bytes" cmp -s "$work/hislip/block.bmp" "$VORN_REFERENCE_BMP"
scpi --resource "$hislip" --capture --name capture --dir 'Z:'"$work/hislip"
check "HiSLIP capture exit" status_is 0
check "HiSLIP capture bytes" cmp -s "$work/hislip/capture.bmp" "$VORN_REFERENCE_BMP"
unknown=TCPIP0::127.0.0.1::hislip3,$VORN_SIM_HISLIP_PORT::INSTR
scpi --resource "$unknown" '*IDN?'
check "unknown HiSLIP sub-address exit" status_is 1
check "unknown HiSLIP sub-address, one line" [ "$(grep -c '' "$work/err")" = 1 ]
check "unknown HiSLIP sub-address reason" \
  grep -qxF "vorn-scpi: cannot open the link: $unknown refused: invalid initialization sequence (HiSLIP fatal error 3), at the sub-address hislip3" \
  <(tr -d '\r' <"$work/err")
no_visa_open() { ! grep -qF viOpen "$work/visa.log" 2>/dev/null; }
check "no HiSLIP resource went to VISA" no_visa_open
unset VORN_VISA_STANDIN VORN_VISA_STANDIN_LOG

scpi
check "bad usage" status_is 2
check "bad usage's reason" err_has "vorn-scpi: give exactly one of --tcp, --usb and --resource"
check "bad usage points to the help" err_has "try vorn-scpi --help"
check "bad usage leaves the help out" err_lacks "usage: vorn-scpi"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

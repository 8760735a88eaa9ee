#!/usr/bin/env bash
# The Windows build: cross-compiles the window, the programs and their tests with MinGW-w64
# against Qt, libusb, libpng and liblzma built for Windows from Debian's source packages (64-bit;
# the Qt-free part also 32-bit, compiled only), makes the portable ZIP and the installer,
# then under Wine runs the 64-bit tests against simulated oscilloscopes of the Linux build
# on loopback and the window end to end as a user would. Leaves no Wine process behind.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/mingw-deps.sh

# The simulators, the reference image and the resource packer come from the Linux build.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vorn-scope-sim vorn-scpi vorn-pearch vorn_respack

echo "== windows-x64 build"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$(nproc)"
echo "== windows-x64 packages"
(cd build/windows-x64 && cpack >/dev/null)
ls -l build/windows-x64/package/*.zip build/windows-x64/package/*.exe
echo "== windows-x86 build (compile only)"
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j "$(nproc)"

# shellcheck source=lib/testkit.sh
. scripts/lib/testkit.sh

work=$(mktemp -d)
pids=()
# Wine's prefix, and the user folders it links to, stay in the temporary folder.
export WINEPREFIX=$work/wine WINEDEBUG=-all HOME=$work/home
mkdir -p "$HOME"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_sim VORN_SIM_PORT
VORN_SIM_IPV6=$(grep -c '\[::1\]' "$work/VORN_SIM_PORT.log" || true)
start_sim VORN_SIM_SILENT_PORT --silent
start_sim VORN_SIM_BAD_PORT --reply $'ERR -113\n'
# A port nobody listens on, held so that nothing else takes it.
start_sim VORN_FREE_PORT --refuse
# An instrument that speaks HiSLIP alone, so that nothing but our HiSLIP link reaches it.
start_sim VORN_SIM_HISLIP_PORT --no-raw --hislip 0
# An instrument of each built-in kind: "kind:port ..." for the executables' checks.
VORN_KIND_PORTS=
for kind in keysight sdump rs-hmo rs-file siglent tek-hardcopy tek-file; do
  var=VORN_KIND_${kind//-/_}
  start_sim "$var" --kind "$kind"
  VORN_KIND_PORTS+="$kind:${!var} "
done
VORN_REFERENCE_BMP=$work/reference.bmp
build/default/src/cli/vorn-scpi --tcp "127.0.0.1:$VORN_SIM_PORT" --block "$VORN_REFERENCE_BMP" ':display:data?'
export VORN_SIM_PORT VORN_SIM_IPV6 VORN_SIM_SILENT_PORT VORN_SIM_BAD_PORT VORN_FREE_PORT VORN_SIM_HISLIP_PORT \
  VORN_REFERENCE_BMP VORN_KIND_PORTS

echo "== windows-x64 tests ($(wine --version 2>/dev/null || echo Wine))"
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# wineboot returns while the new prefix is still being written; a test program started
# then can fail to load kernel32.dll. Wait until every Wine process of the set-up is gone.
wineserver -w 2>/dev/null || true
wine_fonts "$WINEPREFIX"
# A maker's VISA library, played by the tests' stand-in, where Windows keeps it; it knows an
# instrument only in the tests that tell it of one.
cp build/windows-x64/tests/windows/visa64.dll "$WINEPREFIX/drive_c/windows/system32/"
# The clipboard needs a display; Wine finds the virtual one. CTest ends a test when its
# output pipe closes, but the first Wine program of a session lends its standard error to
# the wineserver, wineboot and every service they start, and a program that finds no
# desktop lends it to the explorer.exe /desktop it starts (which quits a second after the
# last window program has gone): all of them outlive the test. So Wine's Notepad, with no
# output, starts the session and holds the desktop for the whole run; the tests start once
# its window is there, and wineserver -k ends it all while the display is still up.
status=0
# shellcheck disable=SC2016 # expanded by the inner shell
xvfb-run -a bash -c '
  /usr/lib/wine/wine64 notepad </dev/null >/dev/null 2>&1 &
  for _ in $(seq 300); do xdotool search --class notepad >/dev/null 2>&1 && break; sleep 0.1; done
  if ! xdotool search --class notepad >/dev/null 2>&1; then
    echo "FAILED: Wine did not start its desktop" >&2
    wineserver -k
    exit 1
  fi
  ctest --preset windows-x64 -j "$(nproc)"
  rc=$?
  wineserver -k 2>/dev/null
  exit $rc' || status=1
wineserver -w 2>/dev/null || true

# In the bench's host namespace, with a wineserver of its own there (Wine makes its
# sockets in the wineserver); skipped, and said so, where namespaces cannot be made.
on_bench() { # WHAT COMMAND...
  local what=$1 bench_status=0
  shift
  echo "== $what on the network bench"
  tests/support/netbench.sh run --sim build/default/tests/support/vorn-scope-sim -- "$@" || bench_status=$?
  case $bench_status in
    0) ;;
    77) echo "$what: skipped" ;;
    *) status=1 ;;
  esac
}
on_bench "vorn-scpi.exe --discover" \
  tests/windows/discover_exe_test.sh build/windows-x64/src/cli/vorn-scpi.exe scripts/wine-run.sh
on_bench "the window and the instruments reached over VXI-11 or HiSLIP alone" \
  tests/windows/window_bench_e2e.sh build/windows-x64/package/vorn-screenshot-*-win64.zip \
  build/default/src/cli/vorn-scpi build/windows-x64/e2e

# On an English Windows, then on a Chinese one with Chinese folder and user names.
for locale in en zh; do
  echo "== the window end to end ($locale): the portable ZIP and the installer"
  tests/windows/window_e2e.sh build/windows-x64/package/vorn-screenshot-*-win64.zip \
    build/windows-x64/package/vorn-screenshot-*-win64.exe \
    build/windows-x64/tests/windows/vorn_clipboard_dump.exe build/windows-x64/e2e "$locale" || status=1
done

echo "== the executables as Windows sees them"
pe_is() { [ "$(build/default/src/pearch/vorn-pearch "$1")" = "$1: $2" ]; }
window=build/windows-x64/src/app/vorn-screenshot.exe
# grep reads to the end (no -q), so that the writer never dies of a closed pipe (pipefail).
gui_program() { x86_64-w64-mingw32-objdump -p "$window" | grep 'Subsystem.*(Windows GUI)' >/dev/null; }
check "the window is a GUI program (no console window from Explorer)" gui_program
described() { strings -el "$window" | grep -x 'VORN oscilloscope screenshot tool' >/dev/null; }
check "the window carries its version information" described
check "64-bit vorn-scpi" pe_is build/windows-x64/src/cli/vorn-scpi.exe "64-bit (x86-64, machine 0x8664)"
check "64-bit window" pe_is "$window" "64-bit (x86-64, machine 0x8664)"
check "32-bit vorn-scpi" pe_is build/windows-x86/src/cli/vorn-scpi.exe "32-bit (x86, machine 0x14c)"
echo "executables: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit "$status"

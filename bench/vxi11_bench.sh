#!/usr/bin/env bash
# The 6 MB screen over our VXI-11 and HiSLIP links, our raw socket and pyvisa-py's VXI-11,
# from the same simulated instrument on the namespace bench (root), in one run:
#
#   sudo bench/vxi11_bench.sh [ROUNDS]
#
# Needs the default build (vorn-scope-sim, bench/vxi11_bench) and python3-pyvisa-py.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-21}
build=build/default
exec tests/support/netbench.sh run --sim "$build/tests/support/vorn-scope-sim" -- bash -c '
  set -e
  raw=$VORN_NETBENCH_RAW
  "$0" "${raw%:*}" "${raw##*:}" "$1" 4880
  /usr/bin/python3 -B bench/pyvisa_screen.py "TCPIP::${raw%:*}::INSTR" "$1"
' "$build/bench/vxi11_bench" "$rounds"

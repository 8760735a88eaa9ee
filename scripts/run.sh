#!/usr/bin/env bash
# Sets up the machine, builds the programs, starts the simulated oscilloscope on
# 127.0.0.1:5025 and opens the capture window. Closing the window stops the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache's objects are shared by every clone (see CMakeLists.txt).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vorn-screenshot vorn-scope-sim vorn-scpi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: opening the window on a virtual display (Xvfb). Stop with Ctrl-C."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

bin=build/default
sim_pid=""
if (exec 3<>/dev/tcp/127.0.0.1/5025) 2>/dev/null; then
  echo "Something already listens on 127.0.0.1:5025; using it as the oscilloscope."
else
  "$bin/tests/support/vorn-scope-sim" --port 5025 &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/5025) 2>/dev/null && break
    sleep 0.1
  done
  echo "Simulated oscilloscope listening on 127.0.0.1:5025 (pid $sim_pid)."
fi

echo "Opening the window. Screenshots and serial.ini go to $bin/src/app/."
echo "In the window: choose Ethernet (以太网), IP 127.0.0.1, port 5025, press Initialise (初始化), then Capture (截屏)."
"$bin/src/app/vorn-screenshot"

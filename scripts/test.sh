#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite twice: once optimised and
# once under AddressSanitizer + UndefinedBehaviorSanitizer; the core, window, capture and
# search tests (where link work runs on other threads) once more under ThreadSanitizer (the tsan
# preset builds only those); the build with no Qt; then each test program once
# with its tests in a random order (scripts/test-shuffled.sh), the Windows build and its
# tests under Wine (scripts/test-windows.sh), the Debian package (scripts/test-package.sh)
# and each fuzz target for a fixed time (scripts/fuzz.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache's objects are shared by every clone (see CMakeLists.txt).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

./scripts/setup.sh

# The libraries for Windows build in the background, at the lowest priority, while the
# Linux suites run (their tests leave a core idle most of the time): Qt's first build
# takes about half an hour. The Windows run waits for them.
deps_log=$(mktemp)
setsid nice -n 19 ./scripts/mingw-deps.sh >"$deps_log" 2>&1 &
deps=$!
trap 'kill -- "-$deps" 2>/dev/null || true; rm -f "$deps_log"' EXIT

status=0
for preset in default sanitize tsan; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done

# vorn-scpi and the core build with no Qt at all.
echo "== no-qt build"
{ cmake --preset no-qt >/dev/null && cmake --build --preset no-qt -j "$(nproc)"; } || status=1

# The shuffled pass, the Windows build under Wine, the package, then fuzzing: a failure
# in one still lets everything else report.
./scripts/test-shuffled.sh || status=1
echo "== the libraries for Windows"
deps_ok=0
wait "$deps" || deps_ok=1
cat "$deps_log"
if [ "$deps_ok" -eq 0 ]; then
  ./scripts/test-windows.sh || status=1
else
  echo "FAILED: the libraries for Windows did not build"
  status=1
fi
./scripts/test-package.sh || status=1
./scripts/fuzz.sh || status=1
exit "$status"

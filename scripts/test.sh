#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite twice: once optimised and
# once under AddressSanitizer + UndefinedBehaviorSanitizer; the core, window and capture
# tests (where link work runs on other threads) once more under ThreadSanitizer (the tsan
# preset builds only those); then each test program once
# with its tests in a random order (scripts/test-shuffled.sh), the Windows build and its
# tests under Wine (scripts/test-windows.sh), the Debian package (scripts/test-package.sh)
# and each fuzz target for a fixed time (scripts/fuzz.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache's objects are shared by every clone (see CMakeLists.txt).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

./scripts/setup.sh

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
./scripts/test-windows.sh || status=1
./scripts/test-package.sh || status=1
./scripts/fuzz.sh || status=1
exit "$status"

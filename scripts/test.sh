#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite twice: once optimised and
# once under AddressSanitizer + UndefinedBehaviorSanitizer; then runs each fuzz target
# for a fixed time (scripts/fuzz.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

status=0
for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done

# Fuzzing last: its failure still lets both test runs above report.
./scripts/fuzz.sh || status=1
exit "$status"
